#pragma once
// TextInkBox: the screen pixels a label's drawing touches, taken from what PaintText draws (each
// glyph's ink box from its font at its place, underlines), so it follows the painter whatever
// glyphs it draws and wherever they land (past the box, with overflow, in a box too narrow to
// wrap). Grown by a pixel for anti-aliasing and unclipped; empty when nothing is drawn.

#include "engine/render/draw_list.h"
#include "engine/render/font_library.h"

namespace engine::render {

PixelBox TextInkBox(FontLibrary& fonts, const DrawItem& item);

}  // namespace engine::render
