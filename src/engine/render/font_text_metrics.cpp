/*
 * Turns characters and text runs into widths, glyph positions and ink boxes, taking faces from a
 * FontLibrary and shaping from HarfBuzz. Font units are divided by the face's units per em and
 * multiplied by the font size on the way out. Shape and Advances refill the one shared buffer_, so
 * each copies its results out before returning. FaceHas and GlyphInk answer from fixed-size tables
 * that they fill on demand.
 */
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

constexpr int kSlotBits = 12;
std::size_t Slot(std::uint64_t key) {
  // The product wraps at 64 bits and its top 12 bits give an index from 0 to 4095. The low bits
  // would ignore the face, which sits from bit 32 up.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits));
}

}  // namespace

FontTextMetrics::FontTextMetrics(FontLibrary& fonts)
    : fonts_(fonts), buffer_(hb_buffer_create()), extents_(kSlots), coverage_(kSlots) {
  static_assert(kSlots == std::size_t{1} << kSlotBits);
}

FontTextMetrics::~FontTextMetrics() { hb_buffer_destroy(buffer_); }

float FontTextMetrics::Advance(char32_t codePoint, float fontSize, bool bold) const {
  if (!fonts_.ok()) return 0;
  const FontLibrary::Glyph glyph = fonts_.Resolve(codePoint, bold, false);
  const hb_position_t units = hb_font_get_glyph_h_advance(fonts_.hbFont(glyph.face), glyph.index);
  return static_cast<float>(units) * fontSize / static_cast<float>(fonts_.unitsPerEm(glyph.face));
}

float FontTextMetrics::LineHeight(float fontSize) const { return fonts_.lineHeight() * fontSize; }

float FontTextMetrics::Baseline(float fontSize) const {
  const float ink = (fonts_.ascent() + fonts_.descent()) * fontSize;
  // Half the spare height goes below the descent, so this is the baseline's height above the
  // line's bottom. Line height 1.2, ascent 0.9 and descent 0.2 at size 10 give (12 - 11) / 2 + 2 =
  // 2.5.
  return (LineHeight(fontSize) - ink) / 2 + fonts_.descent() * fontSize;
}

int FontTextMetrics::MainFace(bool bold, bool italic) const {
  return fonts_.ok() ? fonts_.StyleFace(bold, italic) : 0;
}

int FontTextMetrics::FallbackFace(std::u32string_view missing, bool, bool) const {
  if (!fonts_.ok()) return -1;
  return fonts_.Covering(missing);
}

bool FontTextMetrics::FaceHas(int face, char32_t codePoint) const {
  if (face < 0 || !fonts_.ok()) return false;
  const std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | codePoint;
  Coverage& slot = coverage_[Slot(key)];
  // An unused slot's key of all ones cannot match, because a face that is not negative leaves the
  // top bit 0.
  if (slot.key != key) slot = {key, fonts_.GlyphIndex(face, codePoint) != 0};
  return slot.has;
}

void FontTextMetrics::Shape(const ui::ShapeRequest& run, std::vector<ui::ShapedGlyph>& out) const {
  if (!fonts_.ok() || run.end <= run.begin) return;
  hb_buffer_clear_contents(buffer_);
  // The whole text goes in with the run as a range, so HarfBuzz sees the neighbouring characters
  // as context and clusters count from the start of the text.
  hb_buffer_add_codepoints(buffer_, reinterpret_cast<const hb_codepoint_t*>(run.text.data()),
                           static_cast<int>(run.text.size()), static_cast<unsigned>(run.begin),
                           static_cast<int>(run.end - run.begin));
  hb_buffer_set_direction(buffer_, run.rightToLeft ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (run.script != 0) hb_buffer_set_script(buffer_, static_cast<hb_script_t>(run.script));
  // Fills in only what is still unset, so it follows the explicit direction and script.
  hb_buffer_guess_segment_properties(buffer_);
  hb_shape(fonts_.hbFont(run.face), buffer_, nullptr, 0);
  unsigned count = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
  const float unit = run.fontSize / static_cast<float>(fonts_.unitsPerEm(run.face));
  out.reserve(out.size() + count);
  for (unsigned g = 0; g < count; ++g) {
    out.push_back({info[g].codepoint, info[g].cluster, static_cast<float>(pos[g].x_advance) * unit,
                   static_cast<float>(pos[g].x_offset) * unit,
                   static_cast<float>(pos[g].y_offset) * unit});
  }
}

ui::Rect FontTextMetrics::GlyphInk(int face, std::uint32_t glyph, float fontSize) const {
  if (!fonts_.ok() || face < 0) return {};
  const std::uint64_t key = (static_cast<std::uint64_t>(face) << 32) | glyph;
  Extents& slot = extents_[Slot(key)];
  if (slot.key != key) {
    hb_glyph_extents_t e{};
    // Stored before the lookup, so a glyph without extents is remembered as an empty rectangle
    // while it holds the slot.
    slot = {key, 0, 0, 0, 0};
    if (hb_font_get_glyph_extents(fonts_.hbFont(face), glyph, &e)) {
      slot.x0 = static_cast<float>(e.x_bearing);
      // The height is negative when y points up: bearing 1400 and height -1500 give y0 = -100 and
      // y1 = 1400.
      slot.y0 = static_cast<float>(e.y_bearing + e.height);
      slot.x1 = static_cast<float>(e.x_bearing + e.width);
      slot.y1 = static_cast<float>(e.y_bearing);
    }
  }
  const float unit = fontSize / static_cast<float>(fonts_.unitsPerEm(face));
  return {slot.x0 * unit, slot.y0 * unit, (slot.x1 - slot.x0) * unit, (slot.y1 - slot.y0) * unit};
}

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
    // A line break is a run of its own: a, b, break, c, d in one face and style give the ranges
    // 0-2, 2-3 and 3-5, ends excluded.
    while (end < n && faces[end] == faces[begin] &&
           chars[end].style.bold == chars[begin].style.bold &&
           chars[end].style.italic == chars[begin].style.italic && chars[end].codePoint != U'\n' &&
           chars[end - 1].codePoint != U'\n')
      ++end;
    hb_buffer_clear_contents(buffer_);
    hb_buffer_add_codepoints(buffer_, text.data(), static_cast<int>(n),
                             static_cast<unsigned>(begin), static_cast<int>(end - begin));
    hb_buffer_guess_segment_properties(buffer_);
    // Comes after the guess, which can pick right to left from the script.
    hb_buffer_set_direction(buffer_, HB_DIRECTION_LTR);
    hb_font_t* font = fonts_.hbFont(faces[begin]);
    hb_shape(font, buffer_, kFeatures, sizeof kFeatures / sizeof kFeatures[0]);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer_, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer_, &count);
    const float unit = fontSize / static_cast<float>(fonts_.unitsPerEm(faces[begin]));
    for (unsigned g = 0; g < count; ++g) {
      // When characters merge into one cluster, such as a letter and its combining mark, the first
      // gets the whole width and the others keep 0. Several glyphs of one cluster add up.
      const std::size_t cluster = info[g].cluster;
      if (cluster >= begin && cluster < end)
        out[cluster] += static_cast<float>(pos[g].x_advance) * unit;
    }
    begin = end;
  }
}

}  // namespace engine::render
