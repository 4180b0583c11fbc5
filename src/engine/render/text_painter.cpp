#include "engine/render/text_painter.h"

#include <cairo.h>

#include <algorithm>
#include <vector>

#include "engine/render/cairo_library.h"

namespace engine::render {
namespace {

struct Ink {
  int face = -1;
  ui::Color color;
  float alpha = 0;
  bool operator==(const Ink&) const = default;
};

void Flush(cairo_t* cr, FontLibrary& fonts, const Ink& ink, float size,
           std::vector<cairo_glyph_t>& glyphs) {
  if (glyphs.empty() || ink.face < 0) {
    glyphs.clear();
    return;
  }
  Cairo().set_font_face(cr, fonts.cairoFace(ink.face));
  Cairo().set_font_size(cr, size);
  Cairo().set_source_rgba(cr, ink.color.r, ink.color.g, ink.color.b, ink.alpha);
  Cairo().show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  glyphs.clear();
}

}  // namespace

void PaintText(cairo_t* cr, FontLibrary& fonts, const DrawItem& item) {
  if (!item.label || !fonts.ok()) return;
  const auto laidOut = item.label->CurrentText();
  const std::vector<ui::StyledChar>& chars = laidOut->chars;
  const ui::TextLayout& layout = laidOut->layout;
  const bool shaped = layout.glyphSource == &fonts;
  const float scale = item.scale;
  const float boxWidth = (item.box.x1 - item.box.x0) / scale;
  const float boxHeight = (item.box.y1 - item.box.y0) / scale;
  const float fontPixels = item.fontSize * scale;
  const float inkHeight = (fonts.ascent() + fonts.descent()) * item.fontSize;
  // Where the baseline of a line sits: the layout's own for shaped runs; for other metrics so
  // that the font's ascent and descent are centred in the line box.
  auto baseline = [&](int line) {
    const ui::TextLine& l = layout.lines[static_cast<std::size_t>(line)];
    if (shaped) return l.baseline;
    return l.box.y + (l.box.height - inkHeight) / 2 + fonts.descent() * item.fontSize;
  };
  auto colourOf = [&](const ui::StyledChar& c, float& alpha) {
    const ui::Color colour = c.style.color.value_or(item.color);
    alpha = (c.style.color ? colour.a : 1.0f) * item.alpha;
    return colour;
  };
  auto lineShows = [&](int line) {
    if (item.overflow) return true;
    const ui::Rect& box = layout.lines[static_cast<std::size_t>(line)].box;
    const float centre = box.y + box.height / 2;
    return centre >= 0 && centre <= boxHeight;
  };

  cairo_font_options_t* options = Cairo().font_options_create();
  Cairo().font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  Cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  Cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  Cairo().set_font_options(cr, options);
  Cairo().font_options_destroy(options);

  // Underlines, under whole clusters.
  for (const ui::PlacedGlyph& placed : layout.glyphs) {
    const ui::StyledChar& c = chars[placed.index];
    if (!c.style.underline || placed.cluster != placed.index || !lineShows(placed.line)) continue;
    const ui::Rect& g = placed.box;
    if (!item.overflow && !item.wordWrap) {
      const float centre = g.x + g.width / 2;
      if (centre < 0 || centre > boxWidth) continue;
    }
    float alpha = 0;
    const ui::Color colour = colourOf(c, alpha);
    const double x = item.box.x0 + g.x * scale;
    const double y = item.box.y1 - baseline(placed.line) * scale;
    const double thickness = std::max(1.0, fontPixels / 14.0);
    Cairo().set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
    Cairo().rectangle(cr, x, y + fontPixels * 0.1, g.width * scale, thickness);
    Cairo().fill(cr);
  }

  std::vector<cairo_glyph_t> batch;
  Ink current;
  for (const ui::GlyphRun& run : layout.runs) {
    if (!lineShows(run.line)) continue;
    const double base = item.box.y1 - baseline(run.line) * scale;
    const float laidBaseline = layout.lines[static_cast<std::size_t>(run.line)].baseline;
    for (const ui::LaidGlyph& glyph : run.glyphs) {
      if (!item.overflow && !item.wordWrap) {
        const float centre = glyph.pen + glyph.advance / 2;
        if (centre < 0 || centre > boxWidth) continue;
      }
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
      const Ink ink{face, {colour.r, colour.g, colour.b, 1}, alpha};
      if (!(ink == current)) {
        Flush(cr, fonts, current, fontPixels, batch);
        current = ink;
      }
      batch.push_back(cairo_glyph_t{id, item.box.x0 + glyph.x * scale,
                                    base - (glyph.y - laidBaseline) * scale});
    }
  }
  Flush(cr, fonts, current, fontPixels, batch);
}

}  // namespace engine::render
