#include "engine/render/font_text_metrics.h"

#include <harfbuzz/hb.h>

#include <vector>

namespace engine::render {
namespace {

// Ligatures would give two characters one glyph; kerning stays.
const hb_feature_t kFeatures[] = {
    {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
    {HB_TAG('d', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
};

}  // namespace

FontTextMetrics::FontTextMetrics(FontLibrary& fonts) : fonts_(fonts), buffer_(hb_buffer_create()) {}

FontTextMetrics::~FontTextMetrics() { hb_buffer_destroy(buffer_); }

float FontTextMetrics::Advance(char32_t codePoint, float fontSize, bool bold) const {
  if (!fonts_.ok()) return 0;
  const FontLibrary::Glyph glyph = fonts_.Resolve(codePoint, bold, false);
  const hb_position_t units = hb_font_get_glyph_h_advance(fonts_.hbFont(glyph.face), glyph.index);
  return static_cast<float>(units) * fontSize / static_cast<float>(fonts_.unitsPerEm(glyph.face));
}

float FontTextMetrics::LineHeight(float fontSize) const { return fonts_.lineHeight() * fontSize; }

void FontTextMetrics::Advances(const std::vector<ui::StyledChar>& chars, float fontSize,
                               float* out) const {
  const std::size_t n = chars.size();
  if (!fonts_.ok()) {
    for (std::size_t i = 0; i < n; ++i) out[i] = 0;
    return;
  }
  std::vector<int> faces(n);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& c = chars[i];
    faces[i] = fonts_.Resolve(c.codePoint, c.style.bold, c.style.italic).face;
    out[i] = 0;
  }
  std::vector<hb_codepoint_t> text(n);
  for (std::size_t i = 0; i < n; ++i) text[i] = chars[i].codePoint;
  std::size_t begin = 0;
  while (begin < n) {
    // One run: the same face and style, up to a line break.
    std::size_t end = begin + 1;
    while (end < n && faces[end] == faces[begin] &&
           chars[end].style.bold == chars[begin].style.bold &&
           chars[end].style.italic == chars[begin].style.italic && chars[end].codePoint != U'\n' &&
           chars[end - 1].codePoint != U'\n')
      ++end;
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_codepoints(buffer_, text.data(), static_cast<int>(n),
                             static_cast<unsigned>(begin), static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buffer_);
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_font_t* font = fonts_.hbFont(faces[begin]);
    hb_shape(font, buffer_, kFeatures, sizeof kFeatures / sizeof kFeatures[0]);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
    const float unit = fontSize / static_cast<float>(fonts_.unitsPerEm(faces[begin]));
    for (unsigned g = 0; g < count; ++g) {
      const std::size_t cluster = info[g].cluster;
      if (cluster >= begin && cluster < end)
        out[cluster] += static_cast<float>(pos[g].x_advance) * unit;
    }
    begin = end;
  }
}

}  // namespace engine::render
