#include "engine/render/text_ink.h"

#include <cairo.h>

#include <cmath>

#include "engine/render/cairo_library.h"
#include "engine/render/text_painter.h"

namespace engine::render {

PixelBox TextInkBox(FontLibrary& fonts, const DrawItem& item) {
  // The painter draws into a recording surface; Cairo sums the ink of what was recorded.
  cairo_surface_t* recording = Cairo().recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, nullptr);
  cairo_t* cr = Cairo().create(recording);
  PaintText(cr, fonts, item);
  Cairo().destroy(cr);
  double x = 0, y = 0, w = 0, h = 0;
  Cairo().recording_surface_ink_extents(recording, &x, &y, &w, &h);
  Cairo().surface_destroy(recording);
  if (!(w > 0 && h > 0)) return {};
  return {static_cast<float>(std::floor(x) - 1), static_cast<float>(std::floor(y) - 1),
          static_cast<float>(std::ceil(x + w) + 1), static_cast<float>(std::ceil(y + h) + 1)};
}

}  // namespace engine::render
