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
  const auto chars = item.label->StyledText();
  const ui::TextLayout layout = item.label->CurrentLayout();
  const float scale = item.scale;
  const float boxWidth = (item.box.x1 - item.box.x0) / scale;
  const float boxHeight = (item.box.y1 - item.box.y0) / scale;
  const float fontPixels = item.fontSize * scale;
  const float inkHeight = (fonts.ascent() + fonts.descent()) * item.fontSize;

  cairo_font_options_t* options = Cairo().font_options_create();
  Cairo().font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  Cairo().font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
  Cairo().font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  Cairo().set_font_options(cr, options);
  Cairo().font_options_destroy(options);

  std::vector<cairo_glyph_t> run;
  Ink current;
  for (const ui::PlacedGlyph& placed : layout.glyphs) {
    const ui::StyledChar& c = chars[placed.index];
    const ui::Rect& g = placed.box;
    if (!item.overflow) {
      const ui::Vector2 centre = g.center();
      if (centre.y < 0 || centre.y > boxHeight) continue;
      if (!item.wordWrap && (centre.x < 0 || centre.x > boxWidth)) continue;
    }
    const ui::Color colour = c.style.color.value_or(item.color);
    const float alpha = (c.style.color ? colour.a : 1.0f) * item.alpha;
    // The baseline sits so the font's ascent and descent are centred in the line box.
    const float baseline = g.y + (g.height - inkHeight) / 2 + fonts.descent() * item.fontSize;
    const double x = item.box.x0 + g.x * scale;
    const double y = item.box.y1 - baseline * scale;
    if (c.style.underline) {
      Flush(cr, fonts, current, fontPixels, run);
      const double thickness = std::max(1.0, fontPixels / 14.0);
      Cairo().set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
      Cairo().rectangle(cr, x, y + fontPixels * 0.1, g.width * scale, thickness);
      Cairo().fill(cr);
    }
    if (c.codePoint == U' ' || c.codePoint == U'\n' || c.codePoint == U'\t') continue;
    const FontLibrary::Glyph glyph = fonts.Resolve(c.codePoint, c.style.bold, c.style.italic);
    const Ink ink{glyph.face, {colour.r, colour.g, colour.b, 1}, alpha};
    if (!(ink == current)) {
      Flush(cr, fonts, current, fontPixels, run);
      current = ink;
    }
    run.push_back(cairo_glyph_t{glyph.index, x, y});
  }
  Flush(cr, fonts, current, fontPixels, run);
}

}  // namespace engine::render
