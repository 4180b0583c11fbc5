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
// TextMetrics measures and shapes: a run of one face, style, script and direction becomes glyphs
// in visual order with their advances, offsets and clusters (the first character each glyph
// stands for). MetricFont is the deterministic font used by default and in tests: every
// character is a glyph of its own that advances half the font size, and a line is one font size
// high. Real fonts shape with HarfBuzz (engine/render/font_text_metrics.h).
//
// LayoutText lays the characters out as a browser does: each paragraph (text between "\n") gets
// the Unicode bidirectional algorithm (left-to-right paragraphs) and is itemised into runs of one
// direction, script, face and style, each shaped whole; lines break, with wrapping on, at the
// last UAX #14 opportunity before the cluster that would cross the right edge (a word longer
// than the line breaks between clusters, never inside one; a box of no width breaks at every
// opportunity), and spaces at a wrapped line's end hang past it: they neither count in its width
// nor move its alignment. Each line's runs are then put in visual order. The result holds the
// glyphs to draw (GlyphRun), a box per character (its whole cluster's box: what hit tests, carets
// and link areas use) and the ink each line covers. HitTestLink gives the link id of the character
// under a point of the box, or "".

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

// A shaped glyph in font pixels: the advance to the next pen position, its offset from its own
// pen position (y up), and the first character of its cluster.
struct ShapedGlyph {
  std::uint32_t id = 0;
  std::size_t cluster = 0;
  float advance = 0, xOffset = 0, yOffset = 0;
};

// One run to shape: characters [begin, end) of `text` (the whole paragraph, for context).
struct ShapeRequest {
  std::u32string_view text;
  std::size_t begin = 0, end = 0;
  int face = 0;
  bool bold = false, italic = false, rightToLeft = false;
  std::uint32_t script = 0;  // HarfBuzz's script tag; 0: unknown
  float fontSize = 14;
};

class TextMetrics {
 public:
  virtual ~TextMetrics() = default;
  virtual float Advance(char32_t codePoint, float fontSize, bool bold) const = 0;
  virtual float LineHeight(float fontSize) const = 0;
  // out[i] for chars[i], for every character.
  virtual void Advances(const std::vector<StyledChar>& chars, float fontSize, float* out) const;

  // Faces: the main one of a style, and one for characters it lacks (the first fallback that
  // has them all, else the one that has most; -1: none). By default face 0 has everything.
  virtual int MainFace(bool bold, bool italic) const;
  virtual int FallbackFace(std::u32string_view missing, bool bold, bool italic) const;
  virtual bool FaceHas(int face, char32_t codePoint) const;
  // Appends the run's glyphs, left to right. By default each character is one glyph (its id the
  // code point) advancing as Advances measures it.
  virtual void Shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const;
  // The baseline's height above the bottom of a line box.
  virtual float Baseline(float fontSize) const;
  // A glyph's ink relative to its pen position (y up), in font pixels; by default the box from
  // the baseline's descent to the ascent over its advance.
  virtual Rect GlyphInk(int face, std::uint32_t glyph, float fontSize) const;
  // What faces and glyph ids refer to; null when they are no font's (then ids are code points).
  virtual const void* GlyphSource() const { return nullptr; }
  // The metrics labels of the current engine use unless given others; starts as the MetricFont.
  static const TextMetrics& Default();
  static void SetDefault(const TextMetrics* metrics);  // null restores the MetricFont
};

class MetricFont final : public TextMetrics {
 public:
  float Advance(char32_t, float fontSize, bool) const override { return fontSize * 0.5f; }
  float LineHeight(float fontSize) const override { return fontSize; }
};

// A laid-out character: its cluster's box (every character of a cluster has the same one).
struct PlacedGlyph {
  std::size_t index;  // into the styled characters
  Rect box;           // in box coordinates
  int line;
  std::size_t cluster = 0;   // its cluster's first character
  bool rightToLeft = false;  // the cluster reads right to left
};

// A glyph where it is drawn: (x, y) is its origin on the baseline in box coordinates (y up),
// offsets applied; pen is where the pen stood, advance how far it went.
struct LaidGlyph {
  std::uint32_t id = 0;
  std::size_t index = 0;  // its cluster's first character
  float x = 0, y = 0, pen = 0, advance = 0;
};

// Glyphs of one face and style on one line, in visual order.
struct GlyphRun {
  int face = 0;
  bool bold = false, italic = false, rightToLeft = false;
  int line = 0;
  std::vector<LaidGlyph> glyphs;
};

struct TextLine {
  std::size_t begin = 0, end = 0;  // characters, without the spaces that hang at a wrap
  Rect box;                        // the line box: the line's width by the line height
  float baseline = 0;              // y of the baseline
  Rect ink;                        // what its glyphs and underlines cover (empty: nothing)
};

struct TextLayout {
  std::vector<PlacedGlyph> glyphs;  // by character, in logical order
  std::vector<GlyphRun> runs;
  std::vector<TextLine> lines;
  std::vector<float> lineWidths;
  float preferredWidth = 0;   // widest line without wrapping
  float preferredHeight = 0;  // line count (as laid out) times the line height
  // The union of the lines' ink, from the glyphs' outlines (antialiasing may touch one more
  // pixel around it); empty when nothing shows.
  Rect ink;
  const void* glyphSource = nullptr;  // the metrics' GlyphSource()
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
// The first character of the cluster under a point, or npos.
std::size_t HitTestCharacter(const TextLayout& layout, Vector2 point);
// Where a caret stands for the insertion point before character `index` (text.size(): after the
// last), moved back to the start of the cluster it falls in: x on its line, and the line.
struct CaretPlace {
  float x = 0;
  int line = 0;
};
CaretPlace CaretAt(const TextLayout& layout, std::size_t index);
// The insertion point nearest a point: a cluster boundary on the line under it.
std::size_t CaretIndexAt(const TextLayout& layout, Vector2 point);

// UTF-8 to code points (invalid bytes become U+FFFD) and back.
std::u32string DecodeUtf8(std::string_view text);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace engine::ui
