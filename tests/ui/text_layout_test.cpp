#include "engine/ui/text_layout.h"

#include <gtest/gtest.h>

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
