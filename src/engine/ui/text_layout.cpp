/*
 * Turns label text into styled characters, those into placed glyphs, and answers pointer and caret
 * queries on the result. ParseMarkup yields one StyledChar per printed code point; LayoutText
 * shapes them paragraph by paragraph, breaks the paragraphs into lines, then places each line's
 * runs in visual order. Indices are local to a paragraph until ShapedParagraph's offset turns them
 * into label indices, which is what TextLayout stores. Hit tests for links therefore need the same
 * character vector that was laid out. The placed glyphs must stay sorted by index, because the
 * caret functions look them up by binary search.
 */
#include "engine/ui/text_layout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <limits>

#include "base/text.h"
#include "engine/ui/line_breaks.h"
#include "engine/ui/text_itemizer.h"
#include "engine/ui/ui_state.h"

namespace engine::ui {
namespace {

// The current engine's default metrics (null: the MetricFont).
struct DefaultMetrics {
  // Borrowed: SetDefault stores just the address, so the object must outlive its time as the
  // default.
  const TextMetrics* metrics = nullptr;
};

// Accepted and dropped: ApplyTag returns true for these without touching the style, so the tag is
// not printed. Entries must be lower case, since the name is lowered before the search.
constexpr std::array<std::string_view, 25> kSilentTags = {
    "size",      "font",      "sprite",    "material",     "mark",   "align", "voffset",
    "alpha",     "cspace",    "mspace",    "line-height",  "rotate", "style", "s",
    "sup",       "sub",       "nobr",      "indent",       "margin", "pos",   "width",
    "lowercase", "uppercase", "smallcaps", "strikethrough"};

std::string Lower(std::string_view text) {
  std::string out(text);
  // The cast to unsigned char matters for UTF-8 bytes from 0x80 up: where char is signed they are
  // negative, and std::tolower is undefined for such values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Unquote(std::string_view value) {
  // The size test keeps a lone quote from counting as both the opening and the closing one. One
  // matching pair is removed; mismatched quotes stay.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return std::string(value.substr(1, value.size() - 2));
  }
  return std::string(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The open tags at one point of the text. Bold, italic and underline are nesting depths, so in
// <b><b>x</b>y</b> the y is still bold. Colours and links are stacks, so closing one restores the
// enclosing value. The kinds are independent of each other, and tags may overlap without nesting
// properly.
struct StyleStack {
  std::vector<Color> colors;
  int bold = 0, italic = 0, underline = 0;
  std::vector<std::string> links;

  TextStyle Current() const {
    TextStyle style;
    if (!colors.empty()) style.color = colors.back();
    style.bold = bold > 0;
    style.italic = italic > 0;
    style.underline = underline > 0;
    if (!links.empty()) style.link = links.back();
    return style;
  }
};

// Applies one tag (the text between < and >). False when it is not a tag we know.
bool ApplyTag(std::string_view body, StyleStack& stack, std::u32string& lineBreak) {
  if (body.empty()) return false;
  const bool closing = body.front() == '/';
  if (closing) body.remove_prefix(1);
  const auto eq = body.find('=');
  // The name ends at the first '=' or space; npos is the largest value, so the minimum also works
  // when either is absent. For link="a b" the '=' at 4 comes before the space at 7, giving the
  // name link and, unquoted, the value a b.
  const std::string name = Lower(body.substr(0, std::min(eq, body.find(' '))));
  const std::string value = eq == std::string_view::npos ? "" : Unquote(body.substr(eq + 1));
  if (name.empty()) return false;
  // Stops at zero, so a stray closing tag has no effect and does not cancel an opening tag that
  // comes later.
  auto pop = [](int& counter) { counter = std::max(counter - 1, 0); };
  if (name == "b") {
    closing ? pop(stack.bold) : void(++stack.bold);
  } else if (name == "i") {
    closing ? pop(stack.italic) : void(++stack.italic);
  } else if (name == "u") {
    closing ? pop(stack.underline) : void(++stack.underline);
  } else if (name == "color") {
    if (closing) {
      if (!stack.colors.empty()) stack.colors.pop_back();
    } else {
      auto colour = ParseHtmlColor(value);
      // Rejected before anything is pushed: the tag is printed as written and the colour in force
      // stays.
      if (!colour) return false;
      stack.colors.push_back(*colour);
    }
  } else if (name == "link") {
    if (closing) {
      if (!stack.links.empty()) stack.links.pop_back();
    } else {
      stack.links.push_back(value);
    }
  } else if (name == "br") {
    if (closing) return false;
    // Handed back instead of emitted here, because the caller owns the output; the break gets the
    // style current at that point.
    lineBreak.assign(1, U'\n');
  } else if (std::find(kSilentTags.begin(), kSilentTags.end(), name) == kSilentTags.end()) {
    return false;
  }
  return true;
}

}  // namespace

std::u32string DecodeUtf8(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const platform::Text::Utf8Sequence sequence = platform::Text::DecodeUtf8At(text, i);
    out += sequence.codePoint == platform::Text::kInvalidCodePoint ? U'\uFFFD' : sequence.codePoint;
    i += sequence.length;
  }
  return out;
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t cp : text) platform::Text::AppendUtf8(out, cp);
  return out;
}

std::optional<Color> ParseHtmlColor(std::string_view text) {
  if (!text.empty() && text.front() == '#') {
    std::string_view hex = text.substr(1);
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return {};
    for (char c : hex) {
      if (HexDigit(c) < 0) return {};
    }
    // Three or four digits mean one digit per channel, six or eight mean two. An odd count of 3 or
    // 6 digits' worth of channels leaves alpha at its initial 1.
    const bool shortForm = hex.size() <= 4;
    const std::size_t channels = shortForm ? hex.size() : hex.size() / 2;
    float values[4] = {1, 1, 1, 1};
    for (std::size_t k = 0; k < channels; ++k) {
      // Multiplying by 17 repeats the digit, so #F80 equals #FF8800: F gives 255, 8 gives 136 and
      // 0 gives 0.
      const int v =
          shortForm ? HexDigit(hex[k]) * 17 : HexDigit(hex[2 * k]) * 16 + HexDigit(hex[2 * k + 1]);
      values[k] = static_cast<float>(v) / 255.0f;
    }
    return Color{values[0], values[1], values[2], values[3]};
  }
  static const std::pair<std::string_view, Color> kNames[] = {
      {"red", {1, 0, 0, 1}},           {"green", {0, 1, 0, 1}},
      {"blue", {0, 0, 1, 1}},          {"white", {1, 1, 1, 1}},
      {"black", {0, 0, 0, 1}},         {"yellow", {1, 0.92f, 0.016f, 1}},
      {"orange", {1, 0.5f, 0, 1}},     {"purple", {0.63f, 0.13f, 0.94f, 1}},
      {"grey", {0.5f, 0.5f, 0.5f, 1}}, {"gray", {0.5f, 0.5f, 0.5f, 1}},
      {"cyan", {0, 1, 1, 1}},          {"magenta", {1, 0, 1, 1}},
      {"clear", {0, 0, 0, 0}}};
  // Names match in any letter case. Empty text matches no name and yields no colour.
  const std::string lower = Lower(text);
  for (const auto& [name, colour] : kNames) {
    if (lower == name) return colour;
  }
  return {};
}

std::vector<StyledChar> ParseMarkup(std::string_view text, bool markup) {
  // Decoding first makes the positions below code points, so each step of the loop handles a whole
  // character.
  const std::u32string cps = DecodeUtf8(text);
  std::vector<StyledChar> out;
  StyleStack stack;
  auto emit = [&](char32_t cp) { out.push_back({cp, stack.Current()}); };
  // The first '>' after the current '<', kept while it lies ahead, so that text full of '<'
  // is scanned once rather than once per bracket.
  std::size_t nextClose = 0;
  // Separate from nextClose because npos is a valid cached answer: it means no '>' lies ahead, and
  // the search is not repeated for later brackets.
  bool nextCloseKnown = false;
  for (std::size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    if (markup && c == U'<') {
      if (!nextCloseKnown || (nextClose != std::u32string::npos && nextClose <= i)) {
        nextClose = cps.find(U'>', i + 1);
        nextCloseKnown = true;
      }
      const auto close = nextClose;
      // A '<' inside the brackets makes this one no tag; found without copying the body.
      const auto nextOpen = close == std::u32string::npos ? close : cps.find(U'<', i + 1);
      // npos compares greater than any position, so this also holds when no further '<' exists. In
      // "a < b <i>c" the first '<' meets another one before the '>' and is printed; the second
      // opens the italic tag.
      if (close != std::u32string::npos && nextOpen > close) {
        const std::string body = EncodeUtf8(std::u32string_view(cps).substr(i + 1, close - i - 1));
        std::u32string lineBreak;
        if (ApplyTag(body, stack, lineBreak)) {
          for (char32_t b : lineBreak) emit(b);
          // Leaves i on the '>', and the loop's increment steps past it.
          i = close;
          continue;
        }
      }
    } else if (markup && c == U'&') {
      // Replaced text goes straight to the output and is not scanned again: &lt;b&gt; prints as a
      // literal <b>, and &amp;lt; prints as &lt;. An ampersand that starts none of these entities
      // falls through and prints as itself.
      const std::u32string_view rest = std::u32string_view(cps).substr(i);
      static const std::pair<std::u32string_view, char32_t> kEntities[] = {
          {U"&lt;", U'<'}, {U"&gt;", U'>'}, {U"&amp;", U'&'}};
      bool matched = false;
      for (const auto& [entity, value] : kEntities) {
        if (rest.starts_with(entity)) {
          emit(value);
          i += entity.size() - 1;
          matched = true;
          break;
        }
      }
      if (matched) continue;
    }
    emit(c);
  }
  return out;
}

std::string PrintedText(const std::vector<StyledChar>& chars) {
  std::u32string cps;
  for (const auto& c : chars) cps += c.codePoint;
  return EncodeUtf8(cps);
}

const TextMetrics& TextMetrics::Default() {
  static const MetricFont font;
  const TextMetrics* metrics = UiState<DefaultMetrics>().metrics;
  return metrics ? *metrics : font;
}

void TextMetrics::SetDefault(const TextMetrics* metrics) {
  UiState<DefaultMetrics>().metrics = metrics;
}

void TextMetrics::Advances(const std::vector<StyledChar>& chars, float fontSize, float* out) const {
  // The caller provides room for chars.size() floats in out.
  for (std::size_t i = 0; i < chars.size(); ++i)
    out[i] = Advance(chars[i].codePoint, fontSize, chars[i].style.bold);
}

int TextMetrics::MainFace(bool, bool) const { return 0; }

int TextMetrics::FallbackFace(std::u32string_view, bool, bool) const { return -1; }

bool TextMetrics::FaceHas(int, char32_t) const { return true; }

void TextMetrics::Shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const {
  std::vector<StyledChar> chars;
  chars.reserve(run.end - run.begin);
  for (std::size_t i = run.begin; i < run.end; ++i)
    chars.push_back({run.text[i], TextStyle{.bold = run.bold, .italic = run.italic}});
  std::vector<float> advances(chars.size());
  // Measures through the virtual Advances, so a subclass that overrides it also changes the
  // default shaping.
  if (!chars.empty()) Advances(chars, run.fontSize, advances.data());
  // Glyphs already in out belong to the caller and keep their order; the reversal below covers the
  // appended ones alone. A right-to-left run [3, 6) is appended with clusters 5, 4, 3.
  const std::size_t first = out.size();
  for (std::size_t k = 0; k < chars.size(); ++k)
    out.push_back({chars[k].codePoint, run.begin + k, advances[k], 0, 0});
  if (run.rightToLeft) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
}

float TextMetrics::Baseline(float fontSize) const { return LineHeight(fontSize) * 0.2f; }

namespace {

// Spaces that hang past the end of a wrapped line, and characters that leave no ink.
bool Hangs(char32_t c) {
  // The no-break spaces U+00A0 and U+202F are not listed, so they count in a line's width and can
  // push a word to the next line.
  return c == U' ' || c == U'\t' || c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x205F;
}
// LayoutText emits no drawn glyph for these, though their advance still moves the pen.
bool Blank(char32_t c) { return c < 0x20 || c == 0x7F || Hangs(c); }

bool Empty(const Rect& r) { return r.width <= 0 || r.height <= 0; }

Rect Union(const Rect& a, const Rect& b) {
  // An empty rectangle is the neutral element. Without these tests a default Rect would stretch
  // the union towards its own position.
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const float x1 = std::max(a.xMax(), b.xMax()), y1 = std::max(a.yMax(), b.yMax());
  return {x0, y0, x1 - x0, y1 - y0};
}

// One paragraph itemised and shaped; clusters and advances by character.
struct ShapedParagraph {
  std::size_t offset = 0;  // of its first character in the label's characters
  std::u32string text;
  std::vector<TextRun> runs;
  std::vector<std::vector<ShapedGlyph>> glyphs;  // per run, left to right
  std::vector<std::size_t> clusterOf;            // first character of each character's cluster
  // One entry more than there are characters, the last being the full width, so Width can take
  // size() as its end.
  std::vector<float> widthBefore;                // advances of the clusters before each character
  std::vector<bool> breakBefore;                 // a line may start here

  std::size_t size() const { return text.size(); }
  // The position after the last character counts as a start, which also keeps clusterOf from being
  // read out of range.
  bool clusterStart(std::size_t i) const { return i == size() || clusterOf[i] == i; }
  float Width(std::size_t begin, std::size_t end) const {
    // A cluster's whole advance sits on its first character, so the result is meaningful between
    // cluster boundaries. For a cluster of characters 4 and 5 that is 10 wide, Width(4, 5) is 10
    // and Width(5, 6) is 0.
    return widthBefore[end] - widthBefore[begin];
  }
};

ShapedParagraph ShapeParagraph(const std::vector<StyledChar>& chars, std::size_t begin,
                               std::size_t end, float size, const TextMetrics& metrics) {
  ShapedParagraph p;
  p.offset = begin;
  const std::size_t n = end - begin;
  p.text.resize(n);
  for (std::size_t i = 0; i < n; ++i) p.text[i] = chars[begin + i].codePoint;
  p.runs = ItemizeParagraph(p.text, chars.data() + begin, metrics);
  p.glyphs.resize(p.runs.size());
  std::vector<float> advance(n, 0);
  std::vector<bool> starts(n, false);
  for (std::size_t r = 0; r < p.runs.size(); ++r) {
    const TextRun& run = p.runs[r];
    metrics.Shape({p.text, run.begin, run.end, run.face, run.bold, run.italic, run.level % 2 == 1,
                   run.script, size},
                  p.glyphs[r]);
    // Marks the run's start even if no glyph names it, so a cluster cannot reach across two runs.
    starts[run.begin] = true;
    for (ShapedGlyph& g : p.glyphs[r]) {
      // Keeps the index inside the run, since it addresses starts and advance below. This needs a
      // run of at least one character.
      g.cluster = std::clamp(g.cluster, run.begin, run.end - 1);
      starts[g.cluster] = true;
      // Several glyphs may share a cluster, a base and its mark for example; their advances add
      // up.
      advance[g.cluster] += g.advance;
    }
  }
  p.clusterOf.resize(n);
  p.widthBefore.assign(n + 1, 0);
  std::size_t cluster = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // A character that starts nothing joins the cluster before it: starts of 1, 0, 0, 1 give
    // clusterOf 0, 0, 0, 3.
    if (starts[i]) cluster = i;
    p.clusterOf[i] = cluster;
    p.widthBefore[i + 1] = p.widthBefore[i] + advance[i];
  }
  p.breakBefore = LineBreakOpportunities(p.text);
  return p;
}

// Points into LayoutText's paragraph vector, which must not grow once lines exist.
struct Line {
  const ShapedParagraph* paragraph;
  std::size_t begin, end;  // in the paragraph
};

// Greedy breaking: a line ends at the last opportunity before the cluster that crosses the
// edge, or before that cluster when the line has no opportunity. Spaces never cross the edge
// (they hang), and a wrapped line leaves its hanging spaces out.
void BreakLines(const ShapedParagraph& p, bool wrap, float width, std::vector<Line>& lines) {
  const std::size_t n = p.size();
  std::size_t begin = 0;
  std::size_t opportunity = 0;  // 0: none on this line yet
  // Ends the line at cut and starts the next one there. The trimmed spaces lie between the two
  // lines and belong to neither.
  auto emit = [&](std::size_t cut) {
    std::size_t end = cut;
    while (end > begin && Hangs(p.text[end - 1])) --end;
    lines.push_back({&p, begin, end});
    begin = cut;
    opportunity = 0;
  };
  if (wrap) {
    for (std::size_t i = 0; i < n;) {
      std::size_t next = i + 1;
      while (next < n && !p.clusterStart(next)) ++next;
      if (!Hangs(p.text[i])) {
        // Repeats because what remains after a cut may still be too wide. Requiring i > begin
        // gives each line at least one cluster, however narrow the box. With unit advances and a
        // width of 4, "aa bbbbb" is cut at 3 when the second b crosses the edge, then at 7 inside
        // the long word, giving [0, 2), [3, 7) and [7, 8). The small tolerance absorbs rounding in
        // the summed widths.
        while (i > begin && p.Width(begin, next) > width + 0.001f)
          emit(opportunity > begin ? opportunity : i);
      }
      // Recorded after the width test, so an opportunity serves the clusters that follow it. Since
      // next is at least 1, 0 is free to mean none.
      if (next < n && p.breakBefore[next]) opportunity = next;
      i = next;
    }
  }
  // Runs for an empty paragraph too, which thus keeps a line of its own. Nothing is trimmed here,
  // so spaces at the paragraph's end count in its last line's width.
  lines.push_back({&p, begin, n});
}

}  // namespace

TextLayout LayoutText(const std::vector<StyledChar>& chars, const TextLayoutSettings& settings,
                      const TextMetrics& metrics) {
  TextLayout layout;
  layout.glyphSource = metrics.GlyphSource();
  const float size = settings.fontSize;
  const bool wrap = settings.wrap;  // a box of no width wraps at every opportunity

  std::vector<ShapedParagraph> paragraphs;
  // The <= lets empty text, or text ending in a line break, produce a final empty paragraph: "a\n"
  // gives [0, 1) and [2, 2).
  for (std::size_t i = 0; i <= chars.size();) {
    std::size_t end = i;
    while (end < chars.size() && chars[end].codePoint != U'\n') ++end;
    paragraphs.push_back(ShapeParagraph(chars, i, end, size, metrics));
    i = end + 1;
  }
  std::vector<Line> lines;
  // Starts after all paragraphs are built, because each Line keeps a pointer to its paragraph.
  for (const ShapedParagraph& p : paragraphs) {
    layout.preferredWidth = std::max(layout.preferredWidth, p.Width(0, p.size()));
    BreakLines(p, wrap, settings.boxSize.x, lines);
  }

  const float lineHeight = metrics.LineHeight(size);
  const float baselineOffset = metrics.Baseline(size);
  const float total = lineHeight * static_cast<float>(lines.size());
  const float fromTop = VerticalFractionFromTop(settings.alignment);
  // With y up, this is the top edge of the first line. A box 100 high with 40 of text and a
  // fraction of 0.5 gives 70. Text taller than its box makes the slack negative and spills out by
  // the same fraction.
  const float top = settings.boxSize.y - (settings.boxSize.y - total) * fromTop;
  std::vector<PlacedGlyph> placed;
  layout.glyphs.reserve(chars.size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const Line& line = lines[n];
    const ShapedParagraph& p = *line.paragraph;
    const int lineNumber = static_cast<int>(n);
    const float width = p.Width(line.begin, line.end);
    const float x0 = (settings.boxSize.x - width) * HorizontalFraction(settings.alignment);
    const float y = top - lineHeight * static_cast<float>(n + 1);
    TextLine out{p.offset + line.begin, p.offset + line.end, Rect{x0, y, width, lineHeight},
                 y + baselineOffset, Rect{}};

    // The parts of runs on this line, shown in the order of their levels.
    std::vector<std::size_t> pieces;
    std::vector<int> levels;
    // Runs are in logical order, so their ends rise and the first one reaching into this line can
    // be found by bisection.
    const auto firstRun = std::partition_point(
        p.runs.begin(), p.runs.end(), [&](const TextRun& r) { return r.end <= line.begin; });
    for (auto r = firstRun; r != p.runs.end() && r->begin < line.end; ++r) {
      pieces.push_back(static_cast<std::size_t>(r - p.runs.begin()));
      levels.push_back(r->level);
    }
    float pen = x0;
    placed.clear();
    constexpr float kFar = std::numeric_limits<float>::max();
    Vector2 inkMin{kFar, kFar}, inkMax{-kFar, -kFar};
    // VisualOrder answers with positions in levels; pieces turns them back into run indices.
    for (std::size_t k : VisualOrder(levels)) {
      const TextRun& run = p.runs[pieces[k]];
      const bool rtl = run.level % 2 == 1;
      GlyphRun glyphRun{run.face, run.bold, run.italic, rtl, lineNumber, {}};
      // The run's glyphs on this line: clusters rise left to right, or fall when it reads
      // right to left.
      const std::vector<ShapedGlyph>& glyphs = p.glyphs[pieces[k]];
      // True for glyphs left of this line's part of the run. For a right-to-left run [0, 6) and
      // the line [2, 4), the clusters 5 and 4 are skipped, 3 and 2 are placed, and 1 ends the
      // loop. The bisection relies on Shape returning clusters in that monotonic order.
      auto before = [&](const ShapedGlyph& g) {
        return rtl ? g.cluster >= line.end : g.cluster < line.begin;
      };
      auto g = static_cast<std::size_t>(std::partition_point(glyphs.begin(), glyphs.end(), before) -
                                        glyphs.begin());
      while (g < glyphs.size()) {
        const std::size_t cluster = glyphs[g].cluster;
        if (cluster < line.begin || cluster >= line.end) break;
        std::size_t last = g;
        while (last < glyphs.size() && glyphs[last].cluster == cluster) ++last;
        std::size_t clusterEnd = cluster + 1;
        while (clusterEnd < p.size() && !p.clusterStart(clusterEnd)) ++clusterEnd;
        const float start = pen;
        const bool blank = clusterEnd == cluster + 1 && Blank(p.text[cluster]);
        for (; g < last; ++g) {
          const ShapedGlyph& s = glyphs[g];
          // Offsets shift where the glyph is drawn but not the pen, so a raised mark does not move
          // the glyphs after it.
          const LaidGlyph laid{s.id, p.offset + cluster, pen + s.xOffset, out.baseline + s.yOffset,
                               pen,  s.advance};
          pen += s.advance;
          // Comes after the pen has moved, so a space takes up room without being drawn or adding
          // glyph ink.
          if (blank) continue;
          glyphRun.glyphs.push_back(laid);
          const Rect ink = metrics.GlyphInk(run.face, s.id, size);
          if (!Empty(ink)) {
            inkMin.x = std::min(inkMin.x, laid.x + ink.x);
            inkMin.y = std::min(inkMin.y, laid.y + ink.y);
            inkMax.x = std::max(inkMax.x, laid.x + ink.xMax());
            inkMax.y = std::max(inkMax.y, laid.y + ink.yMax());
          }
        }
        // The minimum and absolute value keep the box's width from going negative if the advances
        // sum to less than zero.
        const Rect box{std::min(start, pen), y, std::abs(pen - start), lineHeight};
        for (std::size_t c = cluster; c < clusterEnd; ++c)
          placed.push_back({p.offset + c, box, lineNumber, p.offset + cluster, rtl});
        // The first character decides for the whole cluster. Blank clusters are included, so the
        // underline's ink runs on beneath spaces. At size 14 the bar is 1 thick, with its top 1.4
        // below the baseline.
        if (chars[p.offset + cluster].style.underline) {
          const float thickness = size / 14;
          out.ink = Union(
              out.ink, Rect{box.x, out.baseline - size * 0.1f - thickness, box.width, thickness});
        }
      }
      // A run with nothing but blanks on this line adds no GlyphRun.
      if (!glyphRun.glyphs.empty()) layout.runs.push_back(std::move(glyphRun));
    }
    // Without ink the initial extremes are still inverted, the test fails, and the line's ink
    // remains whatever its underlines gave.
    if (inkMin.x < inkMax.x && inkMin.y < inkMax.y)
      out.ink = Union(out.ink, Rect{inkMin.x, inkMin.y, inkMax.x - inkMin.x, inkMax.y - inkMin.y});
    auto logical = [](const PlacedGlyph& a, const PlacedGlyph& b) { return a.index < b.index; };
    // Boxes were added in visual order, which differs from logical order once right-to-left text
    // appears. Sorting per line is enough to order the whole list, because lines follow each other
    // logically.
    if (!std::is_sorted(placed.begin(), placed.end(), logical))
      std::sort(placed.begin(), placed.end(), logical);
    layout.glyphs.insert(layout.glyphs.end(), placed.begin(), placed.end());
    layout.ink = Union(layout.ink, out.ink);
    layout.lines.push_back(out);
    layout.lineWidths.push_back(width);
  }
  layout.preferredHeight = total;
  return layout;
}

Rect TextMetrics::GlyphInk(int, std::uint32_t glyph, float fontSize) const {
  // Treats the glyph id as a code point, which holds for the default Shape; metrics with glyph ids
  // of their own need an override.
  if (Blank(glyph)) return {};
  return {0, -Baseline(fontSize), Advance(glyph, fontSize, false), LineHeight(fontSize)};
}

std::string HitTestLink(const std::vector<StyledChar>& chars, const TextLayout& layout,
                        Vector2 point) {
  for (const auto& glyph : layout.glyphs) {
    // A hit without a link does not end the search, so another box over the same point can still
    // supply one.
    if (glyph.box.Contains(point) && !chars[glyph.index].style.link.empty()) {
      return chars[glyph.index].style.link;
    }
  }
  return "";
}

std::size_t HitTestCharacter(const TextLayout& layout, Vector2 point) {
  for (const auto& glyph : layout.glyphs) {
    if (glyph.box.Contains(point)) return glyph.cluster;
  }
  return std::string::npos;
}

namespace {

// The laid-out character at `index`, or null (a character left out: a line break or a
// hanging space).
const PlacedGlyph* Find(const TextLayout& layout, std::size_t index) {
  // Needs layout.glyphs sorted by index, as LayoutText leaves them.
  auto it = std::lower_bound(layout.glyphs.begin(), layout.glyphs.end(), index,
                             [](const PlacedGlyph& g, std::size_t i) { return g.index < i; });
  return it != layout.glyphs.end() && it->index == index ? &*it : nullptr;
}

// The edge where reading enters the cluster, and below it the edge where reading leaves: right
// then left for right-to-left text.
float Leading(const PlacedGlyph& g) { return g.rightToLeft ? g.box.xMax() : g.box.x; }
float Trailing(const PlacedGlyph& g) { return g.rightToLeft ? g.box.x : g.box.xMax(); }

}  // namespace

CaretPlace CaretAt(const TextLayout& layout, std::size_t index) {
  if (layout.lines.empty()) return {};
  std::size_t n = 0;
  while (n + 1 < layout.lines.size() && layout.lines[n + 1].begin <= index) ++n;
  const TextLine& line = layout.lines[n];
  const int lineNumber = static_cast<int>(n);
  // The line chosen is the last one starting at or before index, so an insertion point right at a
  // wrap stands at the start of the next line. An index among hanging spaces is past line.end and
  // falls through to the end of the line before them.
  if (index < line.end) {
    if (const PlacedGlyph* g = Find(layout, index)) {
      const PlacedGlyph* start = Find(layout, g->cluster);
      return {Leading(start ? *start : *g), lineNumber};
    }
  }
  // After the line's last character.
  for (std::size_t i = std::min(index, line.end); i > line.begin; --i) {
    // Walks back past characters with no box until one gives an edge to stand on.
    if (const PlacedGlyph* g = Find(layout, i - 1)) return {Trailing(*g), lineNumber};
  }
  // An empty line still has a box placed by the alignment, and the caret takes its left edge.
  return {line.box.x, lineNumber};
}

std::size_t CaretIndexAt(const TextLayout& layout, Vector2 point) {
  if (layout.lines.empty()) return 0;
  // The line under the point, or the nearest one.
  std::size_t n = 0;
  float best = std::numeric_limits<float>::max();
  for (std::size_t k = 0; k < layout.lines.size(); ++k) {
    const Rect& box = layout.lines[k].box;
    const float distance = point.y < box.y ? box.y - point.y : std::max(point.y - box.yMax(), 0.f);
    // The strict comparison keeps the earlier line on a tie. Points above the text land on the
    // first line, points below it on the last.
    if (distance < best) {
      best = distance;
      n = k;
    }
  }
  const TextLine& line = layout.lines[n];
  std::size_t bestIndex = line.begin;
  best = std::numeric_limits<float>::max();
  auto consider = [&](float x, std::size_t index) {
    if (std::abs(point.x - x) < best) {
      best = std::abs(point.x - x);
      bestIndex = index;
    }
  };
  for (std::size_t i = line.begin; i < line.end; ++i) {
    const PlacedGlyph* g = Find(layout, i);
    // Skips the inside of a cluster, so the caret cannot land between its characters.
    if (!g || g->cluster != i) continue;
    std::size_t end = i + 1;
    while (end < line.end && Find(layout, end) && Find(layout, end)->cluster == i) ++end;
    // Each cluster offers both edges. For a left-to-right cluster of characters 4 and 5 spanning x
    // 10 to 20, a point at 13 gives 4 and one at 17 gives 6. Where directions meet, one index can
    // have two positions, and offering both lets either be clicked.
    consider(Leading(*g), i);
    consider(Trailing(*g), end);
  }
  return bestIndex;
}

}  // namespace engine::ui
