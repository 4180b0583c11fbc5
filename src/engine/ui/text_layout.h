#pragma once
// Text markup, measurement and layout shared by the two label kinds.
//
// ParseMarkup turns label text into styled characters. With markup on, the tags color, b, i, u
// and link set the style of the characters they enclose; the other recognised tags (size, font,
// sprite, material, mark, align, voffset, alpha, cspace, mspace, line-height, rotate, style, s,
// sup, sub, nobr, indent, margin, pos, width, lowercase, uppercase, smallcaps) are consumed and not
// printed; "br" is a line break. An unknown or malformed tag is printed as written. The entities
// &lt; &gt; &amp; print as < > &. With markup off every character prints as written.
//
// TextMetrics measures glyphs; MetricFont is the deterministic font used by default and in tests:
// every glyph advances half the font size and a line is one font size high. Advances measures a
// whole run at once, so a real font can kern and shape between neighbours (each character gets
// the advance of its glyph; by default the sum of single advances).
//
// LayoutText places the characters inside a box (origin at its lower-left corner, y up): lines
// break at "\n" and, with wrapping on, before the word that would cross the right edge (a word
// longer than the line is broken between characters; a box with no width breaks at every
// opportunity). Wrapped lines are aligned without the spaces they end in. HitTestLink gives the
// link id of the glyph under a point of the box, or "".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ui/ui_types.h"

namespace engine::ui {

struct TextStyle {
  std::optional<Color> color;  // none: the label's own colour
  bool bold = false;
  bool italic = false;
  bool underline = false;
  std::string link;  // link id, "" outside links
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct StyledChar {
  char32_t codePoint;
  TextStyle style;
};

std::vector<StyledChar> ParseMarkup(std::string_view text, bool markup);
// The printed characters as UTF-8.
std::string PrintedText(const std::vector<StyledChar>& chars);
// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a basic colour name (red, green, blue, white, black,
// yellow, orange, purple, grey/gray, cyan, magenta, clear).
std::optional<Color> ParseHtmlColor(std::string_view text);

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual float Advance(char32_t codePoint, float fontSize, bool bold) const = 0;
  virtual float LineHeight(float fontSize) const = 0;
  // out[i] for chars[i], for every character.
  virtual void Advances(const std::vector<StyledChar>& chars, float fontSize, float* out) const;
  // The metrics labels of the current engine use unless given others; starts as the MetricFont.
  static const TextMetrics& Default();
  static void SetDefault(const TextMetrics* metrics);  // null restores the MetricFont
};

class MetricFont final : public TextMetrics {
 public:
  float Advance(char32_t, float fontSize, bool) const override { return fontSize * 0.5f; }
  float LineHeight(float fontSize) const override { return fontSize; }
};

struct PlacedGlyph {
  std::size_t index;  // into the styled characters
  Rect box;           // in box coordinates
  int line;
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;
  std::vector<float> lineWidths;
  float preferredWidth = 0;   // widest line without wrapping
  float preferredHeight = 0;  // line count (as laid out) times the line height
};

struct TextLayoutSettings {
  float fontSize = 14;
  Vector2 boxSize;
  bool wrap = true;
  TextAnchor alignment = TextAnchor::UpperLeft;
};

TextLayout LayoutText(const std::vector<StyledChar>& chars, const TextLayoutSettings& settings,
                      const TextMetrics& metrics);
std::string HitTestLink(const std::vector<StyledChar>& chars, const TextLayout& layout,
                        Vector2 point);

// UTF-8 to code points (invalid bytes become U+FFFD) and back.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace engine::ui
