#pragma once
// CairoLibrary: the cairo entry points the renderer, the text painter and the font library draw
// with, from the library loaded when the first drawing needs it rather than linked: a headless
// run, which measures text but draws nothing, never maps cairo, pixman or the X client libraries
// cairo pulls in. Cairo() answers the resolved table, or throws std::runtime_error naming what is
// missing when the library or one of its functions cannot be found; the library stays loaded for
// the process. Main thread only.

#include <cairo-ft.h>
#include <cairo.h>

namespace engine::render {

// clang-format off
#define MERVALO_CAIRO_FUNCTIONS(X)                                                              \
  X(create) X(destroy) X(save) X(restore) X(clip) X(fill) X(paint) X(paint_with_alpha)          \
  X(rectangle) X(set_operator) X(set_source) X(set_source_rgba) X(set_font_face)                \
  X(set_font_size) X(set_font_options) X(show_glyphs) X(image_surface_create)                   \
  X(image_surface_get_data) X(image_surface_get_width) X(image_surface_get_height)              \
  X(image_surface_get_stride) X(surface_create_for_rectangle) X(surface_destroy)                \
  X(surface_flush) X(surface_mark_dirty) X(surface_write_to_png) X(pattern_create_for_surface)  \
  X(pattern_destroy) X(pattern_set_extend) X(pattern_set_filter) X(pattern_set_matrix)          \
  X(matrix_init) X(matrix_init_translate) X(matrix_translate) X(matrix_scale) X(font_options_create)           \
  X(font_options_destroy) X(font_options_set_antialias) X(font_options_set_hint_metrics)        \
  X(font_options_set_hint_style) X(font_face_destroy) X(font_face_set_user_data)                \
  X(ft_font_face_create_for_ft_face) X(status) X(status_to_string) X(surface_status) X(set_source_surface)             \
  X(surface_set_device_offset)
// clang-format on

struct CairoLibrary {
#define MERVALO_CAIRO_MEMBER(name) decltype(&cairo_##name) name = nullptr;
  MERVALO_CAIRO_FUNCTIONS(MERVALO_CAIRO_MEMBER)
#undef MERVALO_CAIRO_MEMBER
};

const CairoLibrary& Cairo();

}  // namespace engine::render
