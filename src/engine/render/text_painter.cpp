/*
 * Turns a laid-out label into underlines and glyph origins in screen pixels, then either draws
 * them with Cairo or sums their bounds. Walk produces both for PaintText and TextInk, so the two
 * skip the same lines and columns. Layout coordinates are unscaled, with y rising from the bottom
 * of the label's box; Walk scales them and subtracts them from the box's lower screen edge.
 * Without a label or usable fonts nothing is drawn and the ink is empty.
 */
#include "engine/render/text_painter.h"

#include <cairo.h>
#include <harfbuzz/hb.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/cairo_library.h"

namespace engine::render {
namespace {

// What a label draws, in screen pixels: underline rectangles and glyphs, in painting order.
struct Underline {
  ui::Color colour;
  // Holds the whole opacity, since colour comes from Walk with its own alpha set to 1.
  float alpha;
  double x, y, width, height;
};
struct Glyph {
  int face;
  std::uint32_t id;
  ui::Color colour;
  float alpha;
  double x, y;  // origin on the baseline
};

// Walks what PaintText draws for the item; both painting and ink measuring use it, so the ink
// is always that of the glyphs drawn.
template <typename OnUnderline, typename OnGlyph>
void Walk(FontLibrary& fonts, const DrawItem& item, OnUnderline onUnderline, OnGlyph onGlyph) {
  if (!item.label || !fonts.ok()) return;
  const auto laidOut = item.label->CurrentText();
  const std::vector<ui::StyledChar>& chars = laidOut->chars;
  const ui::TextLayout& layout = laidOut->layout;
  // Glyph ids and faces mean something only to the library that shaped them, so those of another
  // source are looked up again below.
  const bool shaped = layout.glyphSource == &fonts;
  const float scale = item.scale;
  // The item's box is in screen pixels: 200 pixels wide at scale 2 is 100 layout units, comparable
  // with the glyph positions.
  const float boxWidth = (item.box.x1 - item.box.x0) / scale;
  const float boxHeight = (item.box.y1 - item.box.y0) / scale;
  const float fontPixels = item.fontSize * scale;
  const float inkHeight = (fonts.ascent() + fonts.descent()) * item.fontSize;
  // Where the baseline of a line sits: the layout's own for shaped runs; for other metrics so
  // that the font's ascent and descent are centred in the line box.
  auto baseline = [&](int line) {
    const ui::TextLine& l = layout.lines[static_cast<std::size_t>(line)];
    if (shaped) return l.baseline;
    // With ascent 0.75, descent 0.25 and size 16, the ink is 16 high. In a line box at y 10 and 20
    // high, the baseline is 10 + 2 + 4 = 16.
    return l.box.y + (l.box.height - inkHeight) / 2 + fonts.descent() * item.fontSize;
  };
  auto colourOf = [&](const ui::StyledChar& c, float& alpha) {
    const ui::Color colour = c.style.color.value_or(item.color);
    // A character's own colour at alpha 0.5 in an item at 0.5 is drawn at 0.25. Without its own
    // colour, item.alpha alone counts.
    alpha = (c.style.color ? colour.a : 1.0f) * item.alpha;
    return ui::Color{colour.r, colour.g, colour.b, 1};
  };
  auto lineShows = [&](int line) {
    if (item.overflow) return true;
    const ui::Rect& box = layout.lines[static_cast<std::size_t>(line)].box;
    // The middle decides, so a line or glyph that is partly outside is drawn whole or not at all.
    const float middle = box.y + box.height / 2;
    return middle >= 0 && middle <= boxHeight;
  };
  auto columnShows = [&](float middle) {
    return item.overflow || item.wordWrap || (middle >= 0 && middle <= boxWidth);
  };

  // Underlines, under whole clusters.
  for (const ui::PlacedGlyph& placed : layout.glyphs) {
    const ui::StyledChar& c = chars[placed.index];
    // Only the glyph that starts its cluster passes, so a cluster of several characters gets one
    // underline.
    if (!c.style.underline || placed.cluster != placed.index || !lineShows(placed.line)) continue;
    const ui::Rect& g = placed.box;
    if (!columnShows(g.x + g.width / 2)) continue;
    float alpha = 0;
    const ui::Color colour = colourOf(c, alpha);
    const double y = item.box.y1 - baseline(placed.line) * scale;
    // The line starts a tenth of the font size below the baseline. Its thickness is 2 pixels at 28
    // pixels of font size and never less than 1.
    onUnderline(Underline{colour, alpha, item.box.x0 + g.x * scale, y + fontPixels * 0.1,
                          g.width * scale, std::max(1.0, fontPixels / 14.0)});
  }

  for (const ui::GlyphRun& run : layout.runs) {
    if (!lineShows(run.line)) continue;
    const double base = item.box.y1 - baseline(run.line) * scale;
    // Glyph heights are relative to the baseline the layout used. Taking that off and adding base
    // moves them to the baseline chosen here; for shaped runs the two are the same.
    const float laidBaseline = layout.lines[static_cast<std::size_t>(run.line)].baseline;
    for (const ui::LaidGlyph& glyph : run.glyphs) {
      if (!columnShows(glyph.pen + glyph.advance / 2)) continue;
      const ui::StyledChar& c = chars[glyph.index];
      float alpha = 0;
      const ui::Color colour = colourOf(c, alpha);
      int face = run.face;
      std::uint32_t id = glyph.id;
      if (!shaped) {
        const FontLibrary::Glyph resolved =
            fonts.Resolve(c.codePoint, c.style.bold, c.style.italic);
        face = resolved.face;
        id = resolved.index;
      }
      // A negative face means there is nothing to draw with, and neither painting nor measuring
      // may look it up.
      if (face < 0) continue;
      onGlyph(Glyph{face, id, colour, alpha, item.box.x0 + glyph.x * scale,
                    base - (glyph.y - laidBaseline) * scale});
    }
  }
}

}  // namespace

void PaintText(cairo_t* cr, FontLibrary& fonts, const DrawItem& item) {
  if (!item.label || !fonts.ok()) return;
  cairo_font_options_t* options = Cairo().font_options_create();
  Cairo().font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  Cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  Cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  Cairo().set_font_options(cr, options);
  Cairo().font_options_destroy(options);
  const float fontPixels = item.fontSize * item.scale;

  // Glyphs of one face and colour go to Cairo together.
  std::vector<cairo_glyph_t> batch;
  // No glyph from Walk has a negative face, so the first one always sets the batch's face, colour
  // and alpha.
  int batchFace = -1;
  ui::Color batchColour;
  float batchAlpha = 0;
  // Draws the pending glyphs with the stored batch state, so it must run before that state changes
  // and once more after the walk, or the last batch would be lost.
  auto flush = [&] {
    if (batch.empty()) return;
    Cairo().set_font_face(cr, fonts.cairoFace(batchFace));
    Cairo().set_font_size(cr, fontPixels);
    Cairo().set_source_rgba(cr, batchColour.r, batchColour.g, batchColour.b, batchAlpha);
    Cairo().show_glyphs(cr, batch.data(), static_cast<int>(batch.size()));
    batch.clear();
  };
  Walk(
      fonts, item,
      [&](const Underline& u) {
        // Painting at once keeps underlines beneath the text, because Walk reports them all before
        // the first glyph.
        Cairo().set_source_rgba(cr, u.colour.r, u.colour.g, u.colour.b, u.alpha);
        Cairo().rectangle(cr, u.x, u.y, u.width, u.height);
        Cairo().fill(cr);
      },
      [&](const Glyph& g) {
        if (g.face != batchFace || !(g.colour == batchColour) || g.alpha != batchAlpha) {
          flush();
          batchFace = g.face;
          batchColour = g.colour;
          batchAlpha = g.alpha;
        }
        batch.push_back(cairo_glyph_t{g.id, g.x, g.y});
      });
  flush();
}

PixelBox TextInk(FontLibrary& fonts, const DrawItem& item) {
  constexpr double kFar = 1e30;
  // Starts inverted, so the first add sets all four sides and a walk that adds nothing is
  // recognised afterwards.
  double x0 = kFar, y0 = kFar, x1 = -kFar, y1 = -kFar;
  auto add = [&](double ax, double ay, double bx, double by) {
    x0 = std::min(x0, ax);
    y0 = std::min(y0, ay);
    x1 = std::max(x1, bx);
    y1 = std::max(y1, by);
  };
  const double fontPixels = item.fontSize * item.scale;
  Walk(
      fonts, item, [&](const Underline& u) { add(u.x, u.y, u.x + u.width, u.y + u.height); },
      [&](const Glyph& g) {
        hb_glyph_extents_t e{};
        // A glyph without an outline, such as a space, adds no ink.
        if (!hb_font_get_glyph_extents(fonts.hbFont(g.face), g.id, &e) || e.width == 0 ||
            e.height == 0)
          return;
        // At 20 pixels and 1000 units per em, a unit is 0.02 pixels, so a bearing of 50 units is 1
        // pixel. HarfBuzz heights are normally negative, which makes y_bearing + height the lower
        // edge.
        const double unit = fontPixels / fonts.unitsPerEm(g.face);
        // Font units have y up; screen rows go down.
        add(g.x + e.x_bearing * unit, g.y - e.y_bearing * unit,
            g.x + (e.x_bearing + e.width) * unit, g.y - (e.y_bearing + e.height) * unit);
      });
  if (x1 < x0 || y1 < y0) return {};
  constexpr double kGrow = 2;
  return {static_cast<float>(std::floor(x0 - kGrow)), static_cast<float>(std::floor(y0 - kGrow)),
          static_cast<float>(std::ceil(x1 + kGrow)), static_cast<float>(std::ceil(y1 + kGrow))};
}

}  // namespace engine::render
