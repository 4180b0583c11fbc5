#pragma once
// PaintText: draws one label's glyphs where TextLayout places them, with the label's font
// library faces (the fallback chain included), each run's colour, bold and italic faces and
// underlines. Without overflow, glyphs whose centre falls outside the label's box are skipped.

#include "engine/render/draw_list.h"
#include "engine/render/font_library.h"

typedef struct _cairo cairo_t;

namespace engine::render {

void PaintText(cairo_t* cr, FontLibrary& fonts, const DrawItem& item);

}  // namespace engine::render
