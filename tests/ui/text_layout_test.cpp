#include "engine/ui/text_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::ui {
namespace {

TEST(TextMarkupTest, TagsStyleTheirCharactersAndAreNotPrinted) {
  auto chars = ParseMarkup(
      "a<link=\"terms\"><color=#FFD24A><u>*T&amp;C</u></color></link> <b><i>x</i></b>", true);
  EXPECT_EQ(PrintedText(chars), "a*T&C x");
  EXPECT_EQ(chars[0].style, TextStyle{});
  const TextStyle& linked = chars[1].style;
  EXPECT_EQ(linked.link, "terms");
  EXPECT_TRUE(linked.underline);
  ASSERT_TRUE(linked.color.has_value());
  EXPECT_FLOAT_EQ(linked.color->g, 0xD2 / 255.0f);
  EXPECT_EQ(chars[5].style, TextStyle{});  // the space after the link
  EXPECT_TRUE(chars[6].style.bold && chars[6].style.italic);
}

TEST(TextMarkupTest, OtherTagsEntitiesAndLiterals) {
  struct Case {
    const char* text;
    bool markup;
    const char* printed;
  };
  const Case cases[] = {
      {"<size=20>big</size><sprite=3><align=center>", true, "big"},
      {"&lt;b&gt; is bold &amp; &quot;", true, "<b> is bold & &quot;"},
      {"<unknown>x</unknown> a<b", true, "<unknown>x</unknown> a<b"},
      {"<color=nothing>x</color>", true, "<color=nothing>x"},
      {"one<br>two", true, "one\ntwo"},
      {"<b>raw</b> &lt;", false, "<b>raw</b> &lt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(PrintedText(ParseMarkup(c.text, c.markup)), c.printed);
}

TEST(TextMarkupTest, HtmlColours) {
  EXPECT_EQ(ParseHtmlColor("#F00"), (Color{1, 0, 0, 1}));
  EXPECT_EQ(ParseHtmlColor("#00FF0080")->a, 128 / 255.0f);
  EXPECT_EQ(ParseHtmlColor("Red"), (Color{1, 0, 0, 1}));
  EXPECT_FALSE(ParseHtmlColor("#12345"));
  EXPECT_FALSE(ParseHtmlColor("#GG0000"));
  EXPECT_FALSE(ParseHtmlColor("FF0000"));
}

TEST(TextLayoutTest, WrapsBeforeTheWordThatCrossesTheEdgeAndAligns) {
  // Font size 10: every glyph 5 wide, lines 10 high. Box 60 x 40 holds 12 glyphs a line.
  auto chars = ParseMarkup("hello world again", false);
  TextLayoutSettings settings{10, {60, 40}, true, TextAnchor::MiddleCenter};
  auto layout = LayoutText(chars, settings, MetricFont());
  ASSERT_EQ(layout.lineWidths.size(), 2u);
  EXPECT_FLOAT_EQ(layout.lineWidths[0], 55);  // "hello world"
  EXPECT_FLOAT_EQ(layout.lineWidths[1], 25);  // "again"
  EXPECT_FLOAT_EQ(layout.preferredWidth, 85);
  EXPECT_FLOAT_EQ(layout.preferredHeight, 20);
  // Middle-centre: the block of two lines spans y 10..30; line 2 is centred.
  EXPECT_EQ(layout.glyphs.front().box, (Rect{2.5f, 20, 5, 10}));
  EXPECT_EQ(layout.glyphs[11].box, (Rect{17.5f, 10, 5, 10}));

  settings.wrap = false;
  settings.alignment = TextAnchor::UpperLeft;
  layout = LayoutText(ParseMarkup("abcdefghijklmnop", false), settings, MetricFont());
  EXPECT_EQ(layout.lineWidths.size(), 1u);
  settings.wrap = true;
  layout = LayoutText(ParseMarkup("abcdefghijklmnop", false), settings, MetricFont());
  EXPECT_EQ(layout.lineWidths, (std::vector<float>{60, 20}));  // a long word breaks anywhere
}

TEST(TextLayoutTest, LinkHitTestingAcrossTwoLines) {
  // "Agree to <terms words> and <privacy>" wrapped in a 50-wide box (10 glyphs a line).
  auto chars =
      ParseMarkup("Agree <link=\"terms\">to T&amp;C</link> or <link=privacy>Privacy</link>", true);
  EXPECT_EQ(PrintedText(chars), "Agree to T&C or Privacy");
  TextLayoutSettings settings{10, {50, 30}, true, TextAnchor::UpperLeft};
  auto layout = LayoutText(chars, settings, MetricFont());
  ASSERT_EQ(layout.lineWidths.size(), 3u);                    // "Agree to", "T&C or", "Privacy"
  EXPECT_EQ(HitTestLink(chars, layout, {32, 25}), "terms");   // "to" on line 1
  EXPECT_EQ(HitTestLink(chars, layout, {7, 15}), "terms");    // "T&C" on line 2
  EXPECT_EQ(HitTestLink(chars, layout, {22, 15}), "");        // "or"
  EXPECT_EQ(HitTestLink(chars, layout, {2, 25}), "");         // "Agree"
  EXPECT_EQ(HitTestLink(chars, layout, {12, 5}), "privacy");  // line 3
  EXPECT_EQ(HitTestLink(chars, layout, {45, 5}), "");         // right of the last line
}

// The characters of each line as shown, left to right.
std::vector<std::u32string> Shown(const std::vector<StyledChar>& chars, const TextLayout& layout) {
  std::vector<std::u32string> lines(layout.lines.size());
  std::vector<PlacedGlyph> glyphs = layout.glyphs;
  std::stable_sort(glyphs.begin(), glyphs.end(), [](const PlacedGlyph& a, const PlacedGlyph& b) {
    return a.line != b.line ? a.line < b.line : a.box.x < b.box.x;
  });
  for (const PlacedGlyph& g : glyphs) lines[g.line] += chars[g.index].codePoint;
  return lines;
}

TEST(TextLayoutTest, MixedDirectionsShowAsTheBidiAlgorithmOrdersThem) {
  const struct {
    std::string text;
    std::u32string shown;
  } cases[] = {
      {"Player שלום wins", U"Player םולש wins"},    // a Hebrew name keeps its own order
      {"Player مرحبا wins", U"Player ابحرم wins"},  // so does an Arabic one
      {"Player अमित wins ₹500", U"Player अमित wins ₹500"},
      {"שלום 123", U"123 םולש"},              // numbers read left to right inside
      {"abc (שלום) def", U"abc (םולש) def"},  // brackets follow the paragraph
      {"שלום עולם", U"םלוע םולש"},            // a right-to-left phrase, space inside
      {"Player \u2067שלום 7\u2069 wins", U"Player \u20677 םולש\u2069 wins"},  // an isolate
  };
  for (const auto& c : cases) {
    const auto chars = ParseMarkup(c.text, false);
    const auto layout =
        LayoutText(chars, {10, {1000, 20}, false, TextAnchor::UpperLeft}, MetricFont());
    EXPECT_EQ(Shown(chars, layout), std::vector<std::u32string>{c.shown}) << c.text;
  }
}

// Metrics whose combining marks are glyphs of their own (each advancing, like a spacing vowel
// sign) in the cluster of the letter before them; counts the runs it shapes.
class ClusterFont final : public TextMetrics {
 public:
  float Advance(char32_t, float fontSize, bool) const override { return fontSize * 0.5f; }
  float LineHeight(float fontSize) const override { return fontSize; }
  void Shape(const ShapeRequest& run, std::vector<ShapedGlyph>& out) const override {
    ++shaped;
    const std::size_t first = out.size();
    std::size_t cluster = run.begin;
    for (std::size_t i = run.begin; i < run.end; ++i) {
      if (!(run.text[i] >= 0x300 && run.text[i] < 0x370) || i == run.begin) cluster = i;
      out.push_back({run.text[i], cluster, run.fontSize * 0.5f, 0, 0});
    }
    if (run.rightToLeft) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  }
  mutable int shaped = 0;
};

TEST(TextLayoutTest, LinesBreakAtLineBreakOpportunitiesAndNeverInsideAClusterOrBeforeSpaces) {
  const struct {
    std::u32string text;
    float width;
    std::vector<std::u32string> lines;
  } cases[] = {
      {U"one well-known game", 55, {U"one well-", U"known game"}},  // after a hyphen
      {U"abc     def", 30, {U"abc", U"def"}},                       // spaces hang at the end
      {U"abcde\u0301f", 25, {U"abcd", U"e\u0301f"}},                // a letter keeps its mark
      {U"ab\u0301\u0301cdef", 10, {U"a", U"b\u0301\u0301", U"cd", U"ef"}},  // wider than a line
      {U"win ₹500 today", 35, {U"win", U"₹500", U"today"}},  // no break inside "₹500"
      {U"ab cd", 0, {U"a", U"b", U"c", U"d"}},               // a box of no width breaks everywhere
      {U"ab cd", -50, {U"a", U"b", U"c", U"d"}},             // and so does one of less
      {U"ab\uFFFFcd ef", 30, {U"ab\uFFFFcd", U"ef"}},        // the line breaker's end mark
  };
  const ClusterFont font;
  for (const auto& c : cases) {
    const auto chars = ParseMarkup(EncodeUtf8(c.text), false);
    const auto layout = LayoutText(chars, {10, {c.width, 100}, true, TextAnchor::UpperLeft}, font);
    EXPECT_EQ(Shown(chars, layout), c.lines) << EncodeUtf8(c.text);
    for (float w : layout.lineWidths) EXPECT_LE(w, std::max(c.width, 20.0f)) << EncodeUtf8(c.text);
  }
}

TEST(TextLayoutTest, CaretsAndHitsLandOnClusterBoundaries) {
  const ClusterFont font;
  // "ab́c": b and its mark are one cluster 10 wide, at x 5..15.
  auto chars = ParseMarkup(
      "ab\xCC\x81"
      "c",
      false);
  auto layout = LayoutText(chars, {10, {100, 10}, false, TextAnchor::UpperLeft}, font);
  const struct {
    std::size_t index;
    float x;
  } carets[] = {{0, 0}, {1, 5}, {2, 5}, {3, 15}, {4, 20}};
  for (const auto& c : carets) EXPECT_FLOAT_EQ(CaretAt(layout, c.index).x, c.x) << c.index;
  EXPECT_EQ(HitTestCharacter(layout, {12, 5}), 1u);  // on the mark: its cluster's letter
  EXPECT_EQ(CaretIndexAt(layout, {9, 5}), 1u);
  EXPECT_EQ(CaretIndexAt(layout, {11, 5}), 3u);
  EXPECT_EQ(CaretIndexAt(layout, {99, 5}), 4u);

  // Right to left: the first letter is at the right, the caret before it at its right edge.
  chars = ParseMarkup("שלום", false);
  layout = LayoutText(chars, {10, {100, 10}, false, TextAnchor::UpperLeft}, font);
  EXPECT_EQ(layout.glyphs[0].box, (Rect{15, 0, 5, 10}));
  EXPECT_FLOAT_EQ(CaretAt(layout, 0).x, 20);
  EXPECT_FLOAT_EQ(CaretAt(layout, 4).x, 0);
  EXPECT_EQ(CaretIndexAt(layout, {1, 5}), 4u);
  EXPECT_EQ(HitTestCharacter(layout, {17, 5}), 0u);
  // Lines: the caret after a wrapped line's last character is on that line.
  chars = ParseMarkup("ab cd", false);
  layout = LayoutText(chars, {10, {12, 20}, true, TextAnchor::UpperLeft}, font);
  EXPECT_EQ(CaretAt(layout, 2).line, 0);
  EXPECT_EQ(CaretAt(layout, 3).line, 1);
  EXPECT_EQ(CaretIndexAt(layout, {11, 1}), 5u);
}

TEST(TextLayoutTest, GlyphRunsAndInkFollowTheLines) {
  // Runs hold the glyphs at their pen positions; the ink covers glyphs and underlines only.
  const auto chars = ParseMarkup("ab <u>cd</u>", true);
  const auto layout =
      LayoutText(chars, {10, {100, 20}, false, TextAnchor::UpperLeft}, MetricFont());
  ASSERT_EQ(layout.runs.size(), 1u);
  std::vector<float> pens;
  for (const LaidGlyph& g : layout.runs[0].glyphs) pens.push_back(g.pen);
  EXPECT_EQ(pens, (std::vector<float>{0, 5, 15, 20}));  // the space draws nothing
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_FLOAT_EQ(layout.lines[0].baseline, 12);
  EXPECT_EQ(layout.ink, layout.lines[0].ink);
  EXPECT_FLOAT_EQ(layout.ink.x, 0);
  EXPECT_FLOAT_EQ(layout.ink.xMax(), 25);
  EXPECT_FLOAT_EQ(layout.ink.y, 10);
  EXPECT_FLOAT_EQ(layout.ink.yMax(), 20);
  EXPECT_EQ(LayoutText(ParseMarkup("   ", false), {10, {100, 20}, true, TextAnchor::UpperLeft},
                       MetricFont())
                .ink,
            Rect{});
}

TEST(TextLabelTest, AnUnchangedLabelIsNotShapedAgain) {
  engine::testing::TestEngine t;
  engine::testing::UiTestScene ui(t, 400, 200);
  GameObject* object = ui.Add("Label", ui.canvas(), {0, 0}, {0, 0}, {100, 40}, {0, 0});
  auto* label = object->AddComponent<Text>();
  const ClusterFont font;
  label->metrics = &font;
  label->text = "Win big";
  label->fontSize = 10;
  const int once = [&] {
    label->CurrentLayout();
    return font.shaped;
  }();
  EXPECT_GT(once, 0);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(label->CurrentLayout().lineWidths.size(), 1u);
    label->preferredHeight();
  }
  EXPECT_EQ(label->preferredWidth(), 35);
  const int settled = font.shaped;
  label->CurrentLayout();
  label->preferredWidth();
  EXPECT_EQ(font.shaped, settled);
  // What decides the glyphs changes: laid out again.
  const struct {
    std::function<void()> change;
    const char* what;
  } changes[] = {
      {[&] { label->text = "Win bigger"; }, "text"},
      {[&] { label->fontSize = 12; }, "size"},
      {[&] { label->fontStyle = FontStyle::Bold; }, "style"},
      {[&] {
         object->GetComponent<RectTransform>()->sizeDelta = {30, 40};
       },
       "box"},
      {[&] { label->alignment = TextAnchor::MiddleRight; }, "alignment"},
  };
  for (const auto& c : changes) {
    const auto before = label->CurrentLayout().glyphs;
    const int count = font.shaped;
    c.change();
    label->CurrentLayout();
    EXPECT_GT(font.shaped, count) << c.what;
  }
  EXPECT_GT(label->CurrentLayout().lineWidths.size(), 1u);  // the 30-wide box wraps
}

// A wrapped line does not count the spaces it ends in when aligned, and a box without width
// wraps at every opportunity rather than running on past it.
TEST(TextLayoutTest, WrappedLinesAlignWithoutTrailingSpacesAndNarrowBoxesWrap) {
  // Glyphs 5 wide. "ab" then four spaces (which never break a line) then "cd" in a 30-wide box:
  // line 1 is "ab" and its spaces, 30 wide, but aligns as the 10 of "ab".
  const auto chars = ParseMarkup("ab    cd", false);
  const struct {
    TextAnchor alignment;
    float firstX;  // of "a"
  } aligned[] = {{TextAnchor::UpperLeft, 0},
                 {TextAnchor::UpperCenter, 10},
                 {TextAnchor::UpperRight, 20},
                 {TextAnchor::MiddleCenter, 10}};
  for (const auto& c : aligned) {
    const auto layout =
        LayoutText(chars, TextLayoutSettings{10, {30, 40}, true, c.alignment}, MetricFont());
    ASSERT_EQ(layout.lineWidths.size(), 2u);
    EXPECT_FLOAT_EQ(layout.glyphs.front().box.x, c.firstX) << static_cast<int>(c.alignment);
    EXPECT_FLOAT_EQ(layout.glyphs.back().box.xMax(), c.firstX + 10);  // "cd" likewise
  }
  // Without wrapping the spaces are part of the line as typed.
  const auto unwrapped = LayoutText(
      chars, TextLayoutSettings{10, {60, 40}, false, TextAnchor::UpperRight}, MetricFont());
  EXPECT_FLOAT_EQ(unwrapped.glyphs.front().box.x, 20);

  for (float width : {0.0f, -50.0f}) {
    const auto layout =
        LayoutText(ParseMarkup("ab cd", false),
                   TextLayoutSettings{10, {width, 40}, true, TextAnchor::UpperLeft}, MetricFont());
    // Each glyph on a line of its own, all starting at the box's left edge.
    EXPECT_EQ(layout.lineWidths.size(), 4u) << width;
    for (const auto& g : layout.glyphs) EXPECT_LE(g.box.x, 5) << width;
  }
}

// With the metric font a glyph is half the size wide and a line one size high.
TEST(TextBestFitTest, ALabelShrinksUntilItsWholeTextFitsItsBox) {
  engine::testing::TestEngine t;
  engine::testing::UiTestScene ui(t);
  GameObject* object = ui.Add("Status", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {100, 40});
  auto* label = object->AddComponent<Text>();
  label->fontSize = 20;
  label->minFontSize = 8;
  const std::string kLong(200, 'x');
  struct Case {
    const char* text;
    bool bestFit;
    float size;
  };
  for (const Case& c : {
           Case{"ten chars.", true, 20},                        // one line of 100: fits as it is
           Case{"ten chars. ten chars.", true, 20},             // two lines of 20 in 40: fits
           Case{"ten chars. ten chars. ten chars.", true, 13},  // 3 lines: 13 is the first fit
           Case{"ten chars. ten chars. ten chars.", false, 20},
           Case{kLong.c_str(), true, 8},  // fits at no size: the floor
       }) {
    SCOPED_TRACE(c.text);
    label->text = c.text;
    label->bestFit = c.bestFit;
    EXPECT_EQ(label->EffectiveFontSize(), c.size);
    const TextLayout layout = label->CurrentLayout();
    if (c.bestFit && c.size > 8) {
      EXPECT_LE(layout.preferredHeight, 40);
      for (float width : layout.lineWidths) EXPECT_LE(width, 100);
    }
  }
}

}  // namespace
}  // namespace engine::ui
