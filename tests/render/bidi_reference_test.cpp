// Line order against ICU's bidirectional algorithm (the one browsers use): for mixed Latin,
// Hebrew, Arabic, Devanagari, numbers, brackets, punctuation and isolates in a left-to-right
// paragraph, the characters as laid out read left to right in ICU's visual order.

#include <gtest/gtest.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cstdint>

#include "engine/ui/text_layout.h"

namespace engine::ui {
namespace {

// Logical indices in the order shown, left to right.
std::vector<int> OursShown(const std::u32string& text) {
  std::vector<StyledChar> chars;
  for (char32_t c : text) chars.push_back({c, {}});
  const TextLayout layout =
      LayoutText(chars, {10, {100000, 20}, false, TextAnchor::UpperLeft}, MetricFont());
  std::vector<PlacedGlyph> glyphs = layout.glyphs;
  std::sort(glyphs.begin(), glyphs.end(),
            [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.box.x < b.box.x; });
  std::vector<int> out;
  for (const PlacedGlyph& g : glyphs) out.push_back(static_cast<int>(g.index));
  return out;
}

// ICU's visual order for a left-to-right paragraph (every character here is one UTF-16 unit).
std::vector<int> IcuShown(const std::u32string& text) {
  std::u16string units;
  for (char32_t c : text) units += static_cast<char16_t>(c);
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(units.size()), 0, &status);
  ubidi_setPara(bidi, reinterpret_cast<const UChar*>(units.data()),
                static_cast<int32_t>(units.size()), UBIDI_LTR, nullptr, &status);
  std::vector<int> map(units.size());
  ubidi_getVisualMap(bidi, map.data(), &status);
  ubidi_close(bidi);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return map;
}

std::string Utf8(const std::u32string& text) { return EncodeUtf8(text); }

TEST(BidiReferenceTest, MixedLinesReadInIcusOrder) {
  const std::u32string named[] = {
      U"Player अमित wins ₹500",
      U"Player שלום wins ₹500",
      U"Player مرحبا wins 7 chips",
      U"שלום 123 עולם",
      U"abc (שלום) def",
      U"مرحبا, Player! ٣٤٥",
      U"Player \u2067שלום 7\u2069 wins",
      U"a - b שלום-עולם 1.5%",
  };
  for (const auto& text : named) EXPECT_EQ(OursShown(text), IcuShown(text)) << Utf8(text);

  // Random lines from the same kinds of characters.
  const std::u32string alphabet = U"aZkशनשלعم059٣ ()[]-,.!%+₹#/\u2067\u2066\u2069";
  std::uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  int differ = 0;
  for (int n = 0; n < 400; ++n) {
    std::u32string text;
    const std::size_t length = 1 + next() % 16;
    for (std::size_t k = 0; k < length; ++k) text += alphabet[next() % alphabet.size()];
    if (OursShown(text) != IcuShown(text)) {
      ++differ;
      ADD_FAILURE() << "\"" << Utf8(text) << "\"";
    }
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace engine::ui
