#pragma once
// PaintText: draws one label's shaped glyph runs where its TextLayout puts them, each glyph in
// the colour of its cluster's characters, and their underlines. Runs shaped on this font
// library's faces are drawn as shaped (glyph ids, offsets, ligatures and marks); a layout made
// by other metrics (the MetricFont) has one glyph per character, drawn in the face the library
// resolves for it. Without overflow, lines whose middle falls outside the label's box are
// skipped, and so are glyphs whose middle does when the label does not wrap.
//
// TextInk: the screen pixels PaintText touches for the item: the outlines of the glyphs it draws
// and its underlines, grown by two pixels for antialiasing and hinting; empty when it draws
// nothing. Not clipped (the caller clips to the item's clip).

#include "engine/render/draw_list.h"
#include "engine/render/font_library.h"

typedef struct _cairo cairo_t;

namespace engine::render {

void PaintText(cairo_t* cr, FontLibrary& fonts, const DrawItem& item);
PixelBox TextInk(FontLibrary& fonts, const DrawItem& item);

}  // namespace engine::render
