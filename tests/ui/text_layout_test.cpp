#include "engine/ui/text_layout.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace engine::ui
