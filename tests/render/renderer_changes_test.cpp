// What a frame must redraw and what it must survive: edits to shown sprites and textures, items
// Cairo cannot draw, and what a tint change costs.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "base/log.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiTestScene;
using platform::Color32;

constexpr Color32 kRed{255, 0, 0, 255};

class RendererChangesTest : public ::testing::Test {
 protected:
  RendererChangesTest() : ui(t, 300, 200) {}

  ui::Image* Box(const std::string& name, float x, float y, float w, float h, ui::Color colour) {
    GameObject* o = ui.Add(name, ui.canvas(), {0, 0}, {x, y}, {w, h}, {0, 0});
    auto* image = o->AddComponent<ui::Image>();
    image->color = colour;
    return image;
  }
  Color32 At(int x, int yUp) const { return renderer.PixelAt(x, renderer.height() - 1 - yUp); }
  // Whether the surface equals what a fresh renderer draws of the same scene.
  bool SameAsFullRedraw() const {
    Renderer full;
    full.Render();
    for (int y = 0; y < full.height(); ++y)
      if (std::memcmp(renderer.data() + y * renderer.stride(), full.data() + y * full.stride(),
                      static_cast<std::size_t>(full.width()) * 4) != 0)
        return false;
    return true;
  }

  TestEngine t;
  UiTestScene ui;
  Renderer renderer;
};

std::shared_ptr<platform::Texture> Filled(int w, int h, Color32 colour) {
  auto texture = std::make_shared<platform::Texture>(w, h);
  texture->SetPixels(std::vector<Color32>(static_cast<std::size_t>(w) * h, colour));
  return texture;
}

// Edits to what a shown image draws repaint it, though the sprite object stays the same.
TEST_F(RendererChangesTest, EditsToAShownSpriteOrItsTextureRepaintIt) {
  // A 9-slice sprite: a blue border around a red centre, drawn 100 x 60.
  auto texture = Filled(9, 9, {0, 0, 255, 255});
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) texture->SetPixel(x, y, kRed);
  auto sprite = platform::Sprite::Create(texture);
  sprite->border = {3, 3, 3, 3};
  auto* image = Box("Panel", 50, 50, 100, 60, {1, 1, 1, 1});
  image->sprite = sprite;
  image->type = ui::ImageType::Sliced;
  ASSERT_TRUE(renderer.Render());
  const struct {
    const char* what;
    std::function<void()> edit;
  } edits[] = {
      {"border",
       [&] {
         sprite->border = {1, 1, 1, 1};
       }},
      {"one pixel",
       [&] {
         texture->SetPixel(4, 4, {0, 255, 0, 255});
       }},
      {"all pixels",
       [&] {
         texture->SetPixels(std::vector<Color32>(81, {255, 255, 0, 255}));
       }},
      {"border back",
       [&] {
         sprite->border = {3, 3, 3, 3};
       }},
  };
  for (const auto& e : edits) {
    e.edit();
    EXPECT_TRUE(renderer.Render()) << e.what;
    EXPECT_TRUE(SameAsFullRedraw()) << e.what;
    EXPECT_FALSE(renderer.Render()) << e.what;  // and then nothing more
  }
}

// An item Cairo cannot draw is left out alone, named once in the log; what comes after it in
// the frame (and later frames) draws.
TEST(RendererRefusalTest, AnUndrawableSpriteIsRefusedAloneAndLoggedOnce) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* what;
    platform::PixelRect rect;
    platform::SpriteBorder border;
    ui::ImageType type;
    int textureWidth = 8;
  } cases[] = {
      {"rect NaN", {nan, 0, 8, 8}, {}, ui::ImageType::Simple},
      {"rect infinite", {0, 0, inf, 8}, {}, ui::ImageType::Simple},
      {"rect 1e30 wide", {0, 0, 1e30f, 8}, {}, ui::ImageType::Simple},
      {"border 1e30", {0, 0, 8, 8}, {1e30f, 0, 0, 0}, ui::ImageType::Sliced},
      {"border NaN", {0, 0, 8, 8}, {2, nan, 2, 2}, ui::ImageType::Sliced},
      // Wider than any surface Cairo makes.
      {"rect 40000 wide", {0, 0, 40000, 1}, {}, ui::ImageType::Simple, 40000},
  };
  FontTextMetrics metrics;
  for (const auto& c : cases) {
    TestEngine engine;
    UiTestScene scene(engine, 300, 200);
    platform::CapturingLogSink log;
    auto sprite = std::make_shared<platform::Sprite>(
        Filled(c.textureWidth, c.textureWidth == 8 ? 8 : 1, {0, 255, 0, 255}), c.rect, 0.5f, 0.5f,
        100);
    sprite->border = c.border;
    GameObject* bad = scene.Add("BadCard", scene.canvas(), {0, 0}, {0, 0}, {100, 100}, {0, 0});
    auto* image = bad->AddComponent<ui::Image>();
    image->sprite = sprite;
    image->type = c.type;
    GameObject* after = scene.Add("After", scene.canvas(), {0, 0}, {150, 0}, {50, 50}, {0, 0});
    after->AddComponent<ui::Image>()->color = {1, 0, 0, 1};
    GameObject* label = scene.Add("Label", scene.canvas(), {0, 0}, {150, 100}, {150, 60}, {0, 0});
    auto* text = label->AddComponent<ui::Text>();
    text->text = "Teen Patti";
    text->fontSize = 30;
    text->metrics = &metrics;
    Renderer r;
    ASSERT_TRUE(r.Render()) << c.what;
    EXPECT_EQ(r.PixelAt(175, 175), kRed) << c.what;
    int ink = 0;
    for (int y = 40; y < 100; ++y)
      for (int x = 150; x < 300; ++x) ink += r.PixelAt(x, y).r > 100;
    EXPECT_GT(ink, 50) << c.what << ": the label after it is drawn";
    const auto warnings = log.Texts(platform::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u) << c.what;
    EXPECT_NE(warnings[0].find("'BadCard'"), std::string::npos) << warnings[0];
    // Later frames draw what changes, and say nothing more of the same object.
    after->GetComponent<ui::Image>()->color = {0, 0, 1, 1};
    ASSERT_TRUE(r.Render());
    EXPECT_EQ(r.PixelAt(175, 175), (Color32{0, 0, 255, 255})) << c.what;
    r.Invalidate();
    r.Render();
    EXPECT_EQ(log.Texts(platform::LogLevel::Warning).size(), 1u) << c.what;
    // Mended, it draws.
    image->sprite = platform::Sprite::Create(Filled(8, 8, {0, 255, 0, 255}));
    image->type = ui::ImageType::Simple;
    ASSERT_TRUE(r.Render());
    EXPECT_EQ(r.PixelAt(50, 150), (Color32{0, 255, 0, 255})) << c.what;
  }
}

// A sprite from a large sheet converts its own pixels, once per tint, not the sheet's.
TEST_F(RendererChangesTest, ATintChangeConvertsOnlyTheSpritesOwnPixels) {
  auto sheet = Filled(2048, 2048, {255, 255, 255, 255});
  auto card = std::make_shared<platform::Sprite>(sheet, platform::PixelRect{512, 256, 64, 96}, 0.5f,
                                                 0.5f, 100);
  auto* image = Box("Card", 10, 10, 64, 96, {1, 1, 1, 1});
  image->sprite = card;
  renderer.Render();
  EXPECT_EQ(renderer.convertedPixels(), 64u * 96u);
  EXPECT_EQ(At(40, 50), (Color32{255, 255, 255, 255}));
  for (int step = 1; step <= 3; ++step) {
    const float v = 1 - 0.25f * static_cast<float>(step);
    image->color = {v, v, v, 1};
    renderer.Render();
    EXPECT_EQ(renderer.convertedPixels(), (step + 1) * 64u * 96u);
    EXPECT_NEAR(At(40, 50).r, 255 * v, 1);
  }
  image->color = {1, 1, 1, 0.5f};  // alpha alone converts nothing
  const auto before = renderer.convertedPixels();
  renderer.Render();
  EXPECT_EQ(renderer.convertedPixels() - before, 64u * 96u);  // white again (the grey went)
  image->color = {1, 1, 1, 0.25f};
  renderer.Render();
  EXPECT_EQ(renderer.convertedPixels() - before, 64u * 96u);
}

}  // namespace
}  // namespace engine::render
