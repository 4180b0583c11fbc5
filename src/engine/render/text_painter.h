#pragma once
// PaintText: draws one label's shaped glyph runs where its TextLayout puts them, each glyph in
// the colour of its cluster's characters, and their underlines. Runs shaped on this font
// library's faces are drawn as shaped (glyph ids, offsets, ligatures and marks); a layout made
// by other metrics (the MetricFont) has one glyph per character, drawn in the face the library
// resolves for it. Without overflow, glyphs whose centre falls outside the label's box are
// skipped.

#include "engine/render/draw_list.h"
#include "engine/render/font_library.h"

typedef struct _cairo cairo_t;

namespace engine::render {

void PaintText(cairo_t* cr, FontLibrary& fonts, const DrawItem& item);

}  // namespace engine::render
