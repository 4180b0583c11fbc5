// The built-in toast template's icons: each a white shape on clear pixels with its mark cut out,
// drawn for every icon the template names, so a shown icon is never a blank square.

#include "login/ToastIcons.h"

#include <gtest/gtest.h>

#include "engine/game_object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/resources.h"
#include "login/ToastNotificationMessage.h"
#include "support/engine_test_support.h"

namespace {

struct Coverage {
  int clear = 0, solid = 0, partial = 0;
};

Coverage Measure(const platform::Texture& texture) {
  Coverage c;
  for (int y = 0; y < texture.Height(); ++y)
    for (int x = 0; x < texture.Width(); ++x) {
      const platform::Color32 p = texture.GetPixel(x, y);
      EXPECT_EQ(p.r, 255);  // white throughout: the image's colour tints it
      if (p.a == 0) {
        ++c.clear;
      } else if (p.a == 255) {
        ++c.solid;
      } else {
        ++c.partial;
      }
    }
  return c;
}

TEST(ToastIconsTest, EachIconIsAShapeWithItsMarkCutOut) {
  for (const char* name : {"Info", "Success", "Warning", "Error"}) {
    SCOPED_TRACE(name);
    const auto sprite = ToastIcons::Draw(name, 48);
    ASSERT_NE(sprite, nullptr);
    const platform::Texture& texture = *sprite->GetTexture();
    ASSERT_EQ(texture.Width(), 48);
    const Coverage c = Measure(texture);
    EXPECT_EQ(texture.GetPixel(0, 47).a, 0);  // a corner stays clear
    EXPECT_GT(c.solid, 48 * 48 / 4);          // the shape
    EXPECT_GT(c.partial, 48);                 // anti-aliased edges
    // The mark: clear pixels inside the shape's middle.
    int cut = 0;
    for (int y = 12; y < 36; ++y)
      for (int x = 12; x < 36; ++x)
        if (texture.GetPixel(x, y).a == 0) ++cut;
    EXPECT_GT(cut, 24) << "no mark";
  }
  EXPECT_EQ(ToastIcons::Draw("Unknown", 48), nullptr);
  EXPECT_EQ(ToastIcons::Draw("Info", 0), nullptr);
}

TEST(ToastIconsTest, TheTemplatesIconsAllHaveArt) {
  engine::testing::TestEngine t;
  engine::GameObject* model =
      engine::ui::Resources::Load(ToastNotificationMessage::kDefaultTemplatePath);
  ASSERT_NE(model, nullptr);
  engine::GameObject* icons = model->FindChild("Icons");
  ASSERT_NE(icons, nullptr);
  ASSERT_EQ(icons->childCount(), 4);
  for (engine::GameObject* icon : icons->children()) {
    SCOPED_TRACE(icon->name());
    auto* image = icon->GetComponent<engine::ui::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->sprite, nullptr);
  }
}

}  // namespace
