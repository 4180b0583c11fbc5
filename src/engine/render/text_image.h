#pragma once
// TextImage: one label drawn by PaintText into a surface of its own, which the renderer then
// composites (at a whole-pixel offset, so pixel for pixel) wherever a repaint needs it. What a
// label shows therefore never depends on the region being repainted around it (Cairo bounds
// glyphs to their metric boxes only when a clip cuts through them), and its ink, the pixels the
// drawing actually covers, is known exactly: glyphs that land past the box (overflow, italics,
// marks, a box too narrow to wrap) are covered by a repaint of the label.
//
// The surface spans TextInk (the glyphs' boxes from the font, and the underlines), grown by a
// margin for hinting and anti-aliasing, within the label's clip grown the same way.

#include "engine/render/draw_list.h"
#include "engine/render/font_library.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace engine::render {

class TextImage {
 public:
  TextImage(FontLibrary& fonts, const DrawItem& item);
  ~TextImage();
  TextImage(const TextImage&) = delete;
  TextImage& operator=(const TextImage&) = delete;

  // Screen pixels with ink, unclipped; empty when the label draws nothing.
  PixelBox ink() const { return ink_; }
  // Composites the drawing at its place (the context's clip applies).
  void Paint(cairo_t* cr) const;

 private:
  cairo_surface_t* surface_ = nullptr;
  int x_ = 0, y_ = 0;  // screen position of the surface's top-left pixel
  PixelBox ink_;
};

}  // namespace engine::render
