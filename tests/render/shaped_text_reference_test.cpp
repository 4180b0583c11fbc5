// Shaped text against HarfBuzz's own renderer: a word drawn by the renderer has the ink hb-view
// draws for the same font file, size and text (joined Arabic, Indic conjuncts and vowel signs,
// right-to-left order), within anti-aliasing and hinting differences.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/linux/png_decoder.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiTestScene;

// Grey levels, rows top first.
struct Grey {
  int width = 0, height = 0;
  std::vector<int> level;
  int at(int x, int y) const {
    return x < 0 || y < 0 || x >= width || y >= height ? 0 : level[y * width + x];
  }
};

struct InkBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

InkBox InkOf(const Grey& g, int threshold = 48) {
  InkBox box{g.width, g.height, -1, -1};
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (g.at(x, y) > threshold) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}

// The share of the ink that differs, with the two ink boxes aligned (the best of the offsets
// within a pixel of that, for sub-pixel placement): the sum of grey differences over the sum of
// grey levels of both.
double Difference(const Grey& a, const Grey& b) {
  const InkBox ia = InkOf(a), ib = InkOf(b);
  double best = 1e9;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      double diff = 0, ink = 0;
      for (int y = -2; y < std::max(ia.height(), ib.height()) + 2; ++y)
        for (int x = -2; x < std::max(ia.width(), ib.width()) + 2; ++x) {
          const int va = a.at(ia.x0 + x, ia.y0 + y);
          const int vb = b.at(ib.x0 + x + dx, ib.y0 + y + dy);
          diff += std::abs(va - vb);
          ink += va + vb;
        }
      best = std::min(best, ink > 0 ? diff / ink : 1.0);
    }
  return best;
}

// What hb-view draws (white on black, no margin), or an empty picture when it could not run.
Grey HbView(const std::string& font, float size, const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string stem = "hb_view_" + std::to_string(::getpid());
  const std::string png = (dir / (stem + ".png")).string();
  const std::string textFile = (dir / (stem + ".txt")).string();
  std::ofstream(textFile) << text;
  const std::string command = "hb-view --font-file='" + font +
                              "' --font-size=" + std::to_string(static_cast<int>(size)) +
                              " --margin=0 --background=000000 --foreground=FFFFFF"
                              " --output-format=png --output-file='" +
                              png + "' --text-file='" + textFile + "' 2>/dev/null";
  Grey out;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(png, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    platform::DecodedImage image;
    if (platform::DecodePng(bytes, image)) {
      out.width = image.width;
      out.height = image.height;
      out.level.resize(static_cast<std::size_t>(image.width) * image.height);
      for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
          out.level[y * image.width + x] = image.pixels[(image.height - 1 - y) * image.width + x].r;
    }
  }
  std::filesystem::remove(png);
  std::filesystem::remove(textFile);
  return out;
}

class ShapedTextReferenceTest : public ::testing::Test {
 protected:
  ShapedTextReferenceTest() : ui(t, 700, 160) {}

  Grey Draw(const std::string& text, float size) {
    if (!label) {
      GameObject* o = ui.Add("Word", ui.canvas(), {0, 0}, {20, 20}, {660, 120}, {0, 0});
      label = o->AddComponent<ui::Text>();
    }
    label->text = text;
    label->fontSize = size;
    label->metrics = &metrics;
    label->color = {1, 1, 1, 1};
    label->alignment = ui::TextAnchor::MiddleCenter;
    renderer.Render();
    Grey out{renderer.width(), renderer.height(), {}};
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x) {
        const auto c = renderer.PixelAt(x, y);
        out.level.push_back(std::max({c.r, c.g, c.b}));
      }
    return out;
  }

  TestEngine t;
  UiTestScene ui;
  FontTextMetrics metrics;
  Renderer renderer;
  ui::Text* label = nullptr;
};

TEST_F(ShapedTextReferenceTest, WordsHaveTheInkHbViewDraws) {
  if (std::system("command -v hb-view >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "hb-view is not installed (libharfbuzz-bin)";
  const struct {
    const char* script;
    std::u32string firstLetter;
    std::string text;
  } words[] = {
      {"Devanagari", U"\u0938", "स्वागत"},  // a conjunct and a vowel sign
      {"Devanagari", U"\u091C", "जीतें"},    // vowel signs and a nasal mark
      {"Tamil", U"\u0BB5", "வணக்கம்"},      {"Arabic", U"\u0645", "مرحبا"},  // joined, right to left
      {"Hebrew", U"\u05E9", "שלום"},                                       // right to left
  };
  const float size = 48;
  FontLibrary& fonts = FontLibrary::Shared();
  for (const auto& word : words) {
    if (fonts.Resolve(word.firstLetter[0], false, false).index == 0)
      GTEST_SKIP() << "no installed font has " << word.script << " (fonts-noto-core)";
  }
  for (const auto& word : words) {
    SCOPED_TRACE(word.script);
    const Grey drawn = Draw(word.text, size);
    // The word is one run in one font: the one hb-view is given.
    const ui::TextLayout& layout = label->CurrentLayout();
    ASSERT_EQ(layout.runs.size(), 1u);
    const std::string& file = fonts.fileOf(layout.runs[0].face);
    const Grey reference = HbView(file, size, word.text);
    ASSERT_GT(reference.width, 0) << "hb-view did not draw " << file;
    const InkBox a = InkOf(drawn), b = InkOf(reference);
    ASSERT_GE(a.x1, 0) << "nothing drawn";
    EXPECT_NEAR(a.width(), b.width(), 2) << file;
    EXPECT_NEAR(a.height(), b.height(), 2) << file;
    const double difference = Difference(drawn, reference);
    EXPECT_LT(difference, 0.12) << file;
    std::printf("%s %s: ink %dx%d, hb-view %dx%d, difference %.3f\n", word.script,
                word.text.c_str(), a.width(), a.height(), b.width(), b.height(), difference);
  }
}

}  // namespace
}  // namespace engine::render
