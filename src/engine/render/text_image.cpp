/*
 * Draws a label once into its own surface, then scans the pixels to find the exact ink. The
 * constructor does all the work; Paint just composites the result. When the area is empty, or
 * Cairo cannot make the surface, the ink stays empty and Paint does nothing.
 */
#include "engine/render/text_image.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/render/cairo_library.h"
#include "engine/render/text_painter.h"

namespace engine::render {
namespace {

PixelBox Grown(const PixelBox& b, float margin) {
  // Rounds outward to whole pixels, so the box converts to integer surface sizes without losing an
  // edge.
  return {std::floor(b.x0 - margin), std::floor(b.y0 - margin), std::ceil(b.x1 + margin),
          std::ceil(b.y1 + margin)};
}

}  // namespace

TextImage::TextImage(FontLibrary& fonts, const DrawItem& item) {
  // A font size of 18 at scale 1 gives 4 + ceil(4.5) = 9 pixels.
  const float margin = 4 + std::ceil(item.fontSize * item.scale / 4);
  const PixelBox area = Grown(TextInk(fonts, item), margin).Intersect(Grown(item.clip, margin));
  if (area.empty()) return;
  x_ = static_cast<int>(area.x0);
  y_ = static_cast<int>(area.y0);
  const int w = static_cast<int>(area.x1) - x_, h = static_cast<int>(area.y1) - y_;
  surface_ = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (Cairo().surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    Cairo().surface_destroy(surface_);
    surface_ = nullptr;
    return;
  }
  // Drawn in screen coordinates, so each glyph lands on the same sub-pixel phase as on screen.
  Cairo().surface_set_device_offset(surface_, -x_, -y_);
  cairo_t* cr = Cairo().create(surface_);
  PaintText(cr, fonts, item);
  Cairo().destroy(cr);
  // The offset served the drawing alone. Left in place, it would shift the surface again when
  // Paint positions it at x_, y_.
  Cairo().surface_set_device_offset(surface_, 0, 0);
  Cairo().surface_flush(surface_);
  // The ink: every pixel the drawing touched.
  const unsigned char* data = Cairo().image_surface_get_data(surface_);
  const int stride = Cairo().image_surface_get_stride(surface_);
  // The bounds start inverted, so a surface without ink fails the final test and leaves ink_
  // empty.
  int x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
    int first = 0;
    while (first < w && row[first] == 0) ++first;
    // Skipping blank rows also guarantees that the backward scan below meets a non-zero pixel. Ink
    // in columns 3 to 6 gives first 3 and last 7, one past the end.
    if (first == w) continue;
    int last = w;
    while (row[last - 1] == 0) --last;
    x0 = std::min(x0, first);
    x1 = std::max(x1, last);
    y0 = std::min(y0, y);
    y1 = y + 1;
  }
  if (x1 > x0 && y1 > y0)
    ink_ = {static_cast<float>(x_ + x0), static_cast<float>(y_ + y0), static_cast<float>(x_ + x1),
            static_cast<float>(y_ + y1)};
}

TextImage::~TextImage() {
  if (surface_) Cairo().surface_destroy(surface_);
}

void TextImage::Paint(cairo_t* cr) const {
  if (!surface_ || ink_.empty()) return;
  Cairo().set_source_surface(cr, surface_, x_, y_);
  Cairo().paint(cr);
}

}  // namespace engine::render
