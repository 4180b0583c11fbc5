// Real-font text: shaping and fallbacks, and glyphs drawn where the layout (and the link hit
// test) puts them.

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/text_painter.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiTestScene;

std::vector<ui::StyledChar> Plain(std::u32string_view text, bool bold = false) {
  std::vector<ui::StyledChar> out;
  for (char32_t c : text) out.push_back({c, ui::TextStyle{.bold = bold}});
  return out;
}

TEST(FontTextMetricsTest, ShapesKernsAndFallsBack) {
  FontLibrary& fonts = FontLibrary::Shared();
  ASSERT_TRUE(fonts.ok()) << "no font found through fontconfig";
  FontTextMetrics metrics;
  EXPECT_GT(metrics.LineHeight(20), 20.0f);
  EXPECT_LT(metrics.LineHeight(20), 30.0f);
  // Kerning: "AV" sits tighter than A and V measured alone.
  float pair[2];
  metrics.Advances(Plain(U"AV"), 40, pair);
  EXPECT_LT(pair[0] + pair[1], metrics.Advance(U'A', 40, false) + metrics.Advance(U'V', 40, false));
  // Bold is wider; every character of "office" keeps its own advance (no ligature).
  EXPECT_GT(metrics.Advance(U'm', 40, true), metrics.Advance(U'm', 40, false));
  float office[6];
  metrics.Advances(Plain(U"office"), 40, office);
  for (float a : office) EXPECT_GT(a, 0);
  // The rupee sign and a Devanagari letter have real glyphs; the letter comes from a fallback.
  const auto rupee = fonts.Resolve(U'\u20B9', false, false);
  EXPECT_NE(rupee.index, 0u);
  const auto ka = fonts.Resolve(U'\u0915', false, false);
  EXPECT_NE(ka.index, 0u);
  EXPECT_NE(ka.face, fonts.Resolve(U'a', false, false).face) << fonts.fileOf(ka.face);
  EXPECT_GT(metrics.Advance(U'\u0915', 40, false), 0);
}

// Faces load when a style is first used, and fontconfig starts only for a character the main
// faces lack; the files found without it are the ones fontconfig matches.
TEST(FontLibraryTest, LoadsFacesOnFirstUseAndFontconfigOnlyForFallbacks) {
  if (!std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"))
    GTEST_SKIP() << "DejaVu Sans is not at its Debian path (fonts-dejavu-core)";
  FontLibrary fonts;
  EXPECT_EQ(fonts.loadedFaces(), 0);
  FontTextMetrics metrics(fonts);
  float advances[9];
  metrics.Advances(Plain(U"Lobby 123"), 20, advances);
  EXPECT_GT(advances[0], 0);
  EXPECT_GT(metrics.LineHeight(20), 20.0f);
  EXPECT_EQ(fonts.loadedFaces(), 1);
  EXPECT_GT(metrics.Advance(U'W', 20, true), metrics.Advance(U'W', 20, false));
  EXPECT_EQ(fonts.loadedFaces(), 2);
  EXPECT_FALSE(fonts.fontconfigStarted());

  EXPECT_GT(metrics.Advance(U'\u0915', 20, false), 0);  // Devanagari: from the fallback chain
  EXPECT_TRUE(fonts.fontconfigStarted());

  const struct {
    bool bold, italic;
    const char* pattern;
  } styles[] = {{false, false, "DejaVu Sans"},
                {true, false, "DejaVu Sans:weight=bold"},
                {false, true, "DejaVu Sans:slant=italic"},
                {true, true, "DejaVu Sans:weight=bold:slant=italic"}};
  for (const auto& style : styles) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(style.pattern));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    ASSERT_NE(match, nullptr) << style.pattern;
    FcChar8* file = nullptr;
    ASSERT_EQ(FcPatternGetString(match, FC_FILE, 0, &file), FcResultMatch);
    const FontLibrary::Glyph a = fonts.Resolve(U'a', style.bold, style.italic);
    EXPECT_EQ(fonts.fileOf(a.face), reinterpret_cast<const char*>(file)) << style.pattern;
    FcPatternDestroy(match);
  }
  // The Cairo face is made when the face is first drawn.
  EXPECT_NE(fonts.cairoFace(fonts.Resolve(U'a', false, false).face), nullptr);
}

class TextRenderTest : public ::testing::Test {
 protected:
  TextRenderTest() : ui(t, 600, 200) {}

  ui::RichText* Label(const std::string& text, float x, float y, float w, float h) {
    GameObject* o = ui.Add("Label", ui.canvas(), {0, 0}, {x, y}, {w, h}, {0, 0});
    auto* label = o->AddComponent<ui::RichText>();
    label->text = text;
    label->fontSize = 32;
    label->metrics = &metrics;
    label->color = {1, 1, 1, 1};
    return label;
  }
  // Ink (any channel lit) at a canvas point (y up).
  bool InkAt(int x, int yUp) const {
    const auto c = renderer.PixelAt(x, renderer.height() - 1 - yUp);
    return c.r > 40 || c.g > 40 || c.b > 40;
  }
  int InkIn(ui::Rect r) const {
    int n = 0;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
      for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x) n += InkAt(x, y);
    return n;
  }

  TestEngine t;
  UiTestScene ui;
  FontTextMetrics metrics;
  Renderer renderer;
};

TEST_F(TextRenderTest, InkStaysInsideTheLayoutRectangle) {
  auto* label = Label("Hello, Mervalo ₹50", 100, 60, 400, 60);
  label->alignment = ui::TextAnchor::MiddleCenter;
  renderer.Render();
  const int inside = InkIn({100, 60, 400, 60});
  EXPECT_GT(inside, 500);
  EXPECT_EQ(InkIn({0, 0, 600, 200}), inside);
  // The ink spans the laid-out line: the first and last glyph boxes hold ink.
  const ui::TextLayout layout = label->CurrentLayout();
  ASSERT_FALSE(layout.glyphs.empty());
  auto box = [&](const ui::PlacedGlyph& g) {
    return ui::Rect{100 + g.box.x, 60 + g.box.y, g.box.width, g.box.height};
  };
  EXPECT_GT(InkIn(box(layout.glyphs.front())), 10);
  EXPECT_GT(InkIn(box(layout.glyphs.back())), 10);
  // Wrapped into a narrow box, the text takes more lines and still stays inside.
  label->text = "one two three four five six";
  label->GetComponent<ui::RectTransform>()->anchoredPosition = {100, 10};
  label->GetComponent<ui::RectTransform>()->sizeDelta = {150, 180};
  label->alignment = ui::TextAnchor::UpperLeft;
  renderer.Render();
  EXPECT_GT(label->CurrentLayout().lineWidths.size(), 2u);
  EXPECT_EQ(InkIn({0, 0, 600, 200}), InkIn({100, 10, 150, 180}));
}

TEST_F(TextRenderTest, RunsKeepTheirColourAndUnderline) {
  auto* label = Label("<color=#FF0000>red</color> <u>under</u>", 20, 40, 560, 100);
  renderer.Render();
  const ui::TextLayout layout = label->CurrentLayout();
  const auto chars = label->StyledText();
  int red = 0, white = 0;
  for (const auto& g : layout.glyphs) {
    for (int y = static_cast<int>(40 + g.box.y); y < 40 + g.box.yMax(); ++y)
      for (int x = static_cast<int>(20 + g.box.x); x < 20 + g.box.xMax(); ++x) {
        const auto c = renderer.PixelAt(x, renderer.height() - 1 - y);
        if (c.r > 200 && c.g < 60) red += g.index < 3;
        if (c.r > 200 && c.g > 200) white += g.index > 3;
      }
  }
  EXPECT_GT(red, 50);
  EXPECT_GT(white, 50);
  // The underline is one unbroken row of ink under the whole "under" run.
  const auto& first = layout.glyphs[4].box;
  const auto& last = layout.glyphs.back().box;
  bool found = false;
  for (int y = static_cast<int>(40 + first.y); y < 40 + first.y + first.height / 2 && !found; ++y) {
    bool row = true;
    for (int x = static_cast<int>(20 + first.x) + 1; x < 20 + last.xMax() - 1; ++x)
      row = row && InkAt(x, y);
    found = row;
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(chars[4].style.underline, true);
}

TEST_F(TextRenderTest, TheTappedLinkIsTheOneDrawnUnderThePoint) {
  auto* label =
      Label("Read <link=terms>Terms</link> and <link=privacy>Privacy</link>", 20, 60, 560, 60);
  renderer.Render();
  const auto chars = label->StyledText();
  const ui::TextLayout layout = label->CurrentLayout();
  std::map<std::string, int> tapped;
  for (const auto& g : layout.glyphs) {
    // A lit pixel inside this glyph's box, found on the picture, not from the layout's numbers.
    for (int y = static_cast<int>(60 + g.box.y); y < 60 + g.box.yMax(); ++y)
      for (int x = static_cast<int>(20 + g.box.x); x < 20 + g.box.xMax(); ++x) {
        if (!InkAt(x, y)) continue;
        const std::string link = label->FindLinkAt({x + 0.5f, y + 0.5f});
        EXPECT_EQ(link, chars[g.index].style.link) << "glyph " << g.index;
        ++tapped[link];
        goto next;
      }
  next:;
  }
  EXPECT_EQ(tapped["terms"], 5);
  EXPECT_EQ(tapped["privacy"], 7);
}

TEST_F(TextRenderTest, WithoutOverflowLinesOutsideTheBoxAreNotDrawn) {
  auto* label = Label("first\nsecond\nthird", 20, 60, 300, 40);
  label->overflow = false;
  renderer.Render();
  EXPECT_EQ(InkIn({0, 0, 600, 60}), 0);
  label->overflow = true;
  renderer.Render();
  EXPECT_GT(InkIn({0, 0, 600, 60}), 100);
}

// The x extent of characters [begin, end) as laid out.
std::pair<float, float> Span(const ui::TextLayout& layout, std::size_t begin, std::size_t end) {
  float x0 = 1e9f, x1 = -1e9f;
  for (const auto& g : layout.glyphs) {
    if (g.index < begin || g.index >= end) continue;
    x0 = std::min(x0, g.box.x);
    x1 = std::max(x1, g.box.xMax());
  }
  return {x0, x1};
}

TEST_F(TextRenderTest, AMixedLineOrdersAsABrowserDoesAndEachScriptHasItsFont) {
  auto* label = Label("Player अमित wins ₹500", 10, 60, 580, 60);
  renderer.Render();
  const ui::TextLayout& layout = label->CurrentLayout();
  ASSERT_EQ(layout.lines.size(), 1u);
  // Left to right: "Player", the Devanagari name, "wins", "₹500", each drawn where it is laid.
  const std::pair<std::size_t, std::size_t> words[] = {{0, 6}, {7, 11}, {12, 16}, {17, 21}};
  float right = -1;
  for (const auto& [begin, end] : words) {
    const auto [x0, x1] = Span(layout, begin, end);
    EXPECT_GE(x0, right - 0.5f) << begin;
    EXPECT_GT(InkIn({10 + x0, 60, x1 - x0, 60}), 20) << begin;
    right = x1;
  }
  FontLibrary& fonts = FontLibrary::Shared();
  for (const ui::GlyphRun& run : layout.runs) {
    const bool devanagari = label->StyledText()[run.glyphs[0].index].codePoint >= 0x900 &&
                            label->StyledText()[run.glyphs[0].index].codePoint < 0x980;
    EXPECT_EQ(fonts.GlyphIndex(run.face, U'\u0905') != 0, devanagari) << fonts.fileOf(run.face);
  }

  // A right-to-left name inside a left-to-right line keeps its own order.
  for (const char* text : {"Player שלום wins", "Player مرحبا wins"}) {
    label->text = text;
    renderer.Render();
    const ui::TextLayout& mixed = label->CurrentLayout();
    const auto [p0, p1] = Span(mixed, 0, 6);
    const auto [w0, w1] = Span(mixed, mixed.glyphs.size() - 4, mixed.glyphs.size());
    float previous = 1e9f;
    for (std::size_t i = 7; i < mixed.glyphs.size() - 5; ++i) {
      const auto [x0, x1] = Span(mixed, i, i + 1);
      EXPECT_LE(x1, previous + 0.5f) << text << " " << i;  // each letter left of the one before
      EXPECT_GE(x0, p1) << text;
      EXPECT_LE(x1, w0) << text;
      previous = x0;
    }
  }
}

TEST_F(TextRenderTest, TheLayoutsInkHoldsWhatIsDrawn) {
  // The ink rectangle (for repainting) holds every lit pixel, and little more.
  for (const char* text : {"Ágŷ <u>j</u>", "स्वागत है", "مرحبا بك", "Wrapped text, on lines"}) {
    auto* label = Label(text, 100, 40, 200, 120);
    renderer.Render();
    const ui::Rect ink = label->CurrentLayout().ink;
    const ui::Rect grown{100 + ink.x - 1, 40 + ink.y - 1, ink.width + 2, ink.height + 2};
    const int all = InkIn({0, 0, 600, 200});
    EXPECT_GT(all, 50) << text;
    EXPECT_EQ(InkIn(grown), all) << text;
    const ui::Rect shrunk{100 + ink.x + 2, 40 + ink.y + 2, ink.width - 4, ink.height - 4};
    EXPECT_LT(InkIn(shrunk), all) << text;
    engine::Destroy(&label->gameObject());
    t.Step();
  }
}

TEST_F(TextRenderTest, TextInkHoldsEveryPixelDrawnWithAnyMetrics) {
  // Every touched pixel lies inside TextInk, whose edges are within a few pixels of the ink:
  // shaped runs, the metric font's layouts drawn in the library's faces, underlines, marks
  // above and below, wrapped and overflowing lines.
  const ui::MetricFont metricFont;
  const struct {
    const char* text;
    const ui::TextMetrics* metrics;
    bool overflow;
  } cases[] = {
      {"Ágŷ <u>j</u> WW", &metrics, false},
      {"Ágŷ <u>j</u> WW", &metricFont, false},
      {"स्वागत है, जीतें", &metrics, false},
      {"مرحبا بك שלום", &metricFont, false},
      {"<b>Wrapped</b> <i>text</i>, on lines", &metrics, true},
  };
  for (const auto& c : cases) {
    Renderer fresh;
    auto* label = Label(c.text, 100, 120, 200, 40);  // one line high: the rest overflows or hides
    label->metrics = c.metrics;
    label->overflow = c.overflow;
    fresh.Render();
    const DrawItem* item = nullptr;
    for (const DrawItem& i : fresh.drawList().items)
      if (i.kind == DrawItem::Kind::Text) item = &i;
    ASSERT_NE(item, nullptr);
    // Compared on the screen (the lines that overflow run past its bottom).
    const PixelBox ink = TextInk(FontLibrary::Shared(), *item)
                             .Intersect({0, 0, static_cast<float>(fresh.width()),
                                         static_cast<float>(fresh.height())});
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (int y = 0; y < fresh.height(); ++y)
      for (int x = 0; x < fresh.width(); ++x) {
        const auto p = fresh.PixelAt(x, y);
        if (p.r == 0 && p.g == 0 && p.b == 0) continue;
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    ASSERT_GE(x1, 0) << c.text;
    EXPECT_LE(ink.x0, x0) << c.text;
    EXPECT_LE(ink.y0, y0) << c.text;
    EXPECT_GE(ink.x1, x1 + 1) << c.text;
    EXPECT_GE(ink.y1, y1 + 1) << c.text;
    EXPECT_GE(ink.x0, x0 - 4) << c.text;
    EXPECT_GE(ink.y0, y0 - 4) << c.text;
    EXPECT_LE(ink.x1, x1 + 5) << c.text;
    EXPECT_LE(ink.y1, y1 + 5) << c.text;
    engine::Destroy(&label->gameObject());
    t.Step();
  }
}

TEST(ShapedLineBreakTest, WrappedLinesStartAtClustersAndFitTheirBox) {
  // HarfBuzz's clusters (a conjunct, a letter with its vowel signs) stay whole on one line, at
  // every width; a line wider than its box is one cluster alone.
  FontTextMetrics metrics;
  const auto chars = ui::ParseMarkup(
      "स्वागत है दोस्तों, आज की जीतें ₹500 की! வணக்கம் நண்பர்களே مرحبا بك في الطاولة "
      "अतिविशिष्टसंयुक्ताक्षरवाला",
      false);
  for (float width = 30; width <= 330; width += 25) {
    const auto layout =
        ui::LayoutText(chars, {24, {width, 2000}, true, ui::TextAnchor::UpperLeft}, metrics);
    ASSERT_GT(layout.lines.size(), 1u);
    for (std::size_t n = 0; n < layout.lines.size(); ++n) {
      const ui::TextLine& line = layout.lines[n];
      std::size_t clusters = 0;
      for (const auto& g : layout.glyphs) {
        if (static_cast<std::size_t>(g.line) != n) continue;
        EXPECT_GE(g.cluster, line.begin) << width << " line " << n;
        clusters += g.cluster == g.index;
      }
      if (clusters > 1) {
        EXPECT_LE(line.box.width, width + 0.01f) << width << " line " << n;
      }
    }
  }
}

}  // namespace
}  // namespace engine::render
