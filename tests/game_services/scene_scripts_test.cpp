/*
 * Runs components inside a test engine and checks the traces they leave: log entries, calls
 * recorded by a fake animation player, and the sprite and enabled state of an image. Each test
 * creates its own engine before any object, then adds components and changes object state. Effects
 * of waking or switching are checked at once, while those that belong to starting need a Step
 * first.
 */
#include <gtest/gtest.h>

#include "base/log.h"
#include "engine/component_registry.h"
#include "engine/ui/graphic.h"
#include "game_services/ActivationTracer.h"
#include "game_services/CardManager.h"
#include "game_services/DragonAnim.h"
#include "support/engine_test_support.h"
#include "support/ui_fake_skeleton_animation.h"

namespace {

using engine::GameObject;
using platform::LogLevel;

TEST(ActivationTracerTest, LogsSwitchingOnAndOffWithTheCallStack) {
  engine::testing::TestEngine t;
  platform::CapturingLogSink log;
  GameObject* object = GameObject::Create("Panel");
  object->AddComponent<ActivationTracer>();
  EXPECT_EQ(log.Texts(LogLevel::Info),
            std::vector<std::string>{"[ActivationTracer] OnEnable - Panel (activeSelf=True)"});
  object->SetActive(false);
  const auto warnings = log.Texts(LogLevel::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // the text begins with this prefix. The stack itself differs between builds and is not compared.
  EXPECT_EQ(warnings[0].rfind(
                "[ActivationTracer] OnDisable - Panel (activeSelf=False)\nStackTrace:\n", 0),
            0u);
  // The prefix alone is 68 characters, so more than 70 needs text after it.
  EXPECT_GT(warnings[0].size(), 70u);  // a stack follows
  EXPECT_NE(engine::ComponentRegistry::Global().Find("ActivationTracer"), nullptr);
}

TEST(DragonAnimTest, LoopsTheAnimationOnTrackZeroWhenItStarts) {
  engine::testing::TestEngine t;
  GameObject* object = GameObject::Create("Dragon");
  auto* player = object->AddComponent<testsupport::FakeSkeletonAnimation>();
  object->AddComponent<DragonAnim>()->skeletonAnimation = player;
  // Adding the component must not play yet, because the player is assigned only after AddComponent
  // returns.
  EXPECT_TRUE(player->calls.empty());
  t.Step();
  // A second frame shows that the animation is set once at start and not again in each frame.
  t.Step();
  using Call = testsupport::FakeSkeletonAnimation::Call;
  EXPECT_EQ(player->calls, std::vector<Call>{(Call{0, "animation", true})});

  platform::CapturingLogSink log;
  // No player is assigned here: the start must log a warning instead of using the null pointer.
  GameObject::Create("Lonely")->AddComponent<DragonAnim>();
  t.Step();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "[DragonAnim]"));
  GameObject::Create("Empty")->AddComponent<demo>();
  t.Step();
}

SpriteRef NamedSprite(const char* name) {
  auto sprite = platform::Sprite::Create(std::make_shared<platform::Texture>(1, 1));
  sprite->name = name;
  return sprite;
}

TEST(CardManagerComponentTest, WakeNormalisesTheDeckAndShowPutsSpritesOnImages) {
  engine::testing::TestEngine t;
  GameObject* object = GameObject::Create("Cards");
  // An inactive object does not wake its components, which leaves time to fill the deck before
  // SetActive(true).
  object->SetActive(false);
  auto* cards = object->AddComponent<CardManager>();
  cards->fullDeckSprites = {{CardSuit::Spades, CardRank::Queen, NamedSprite("Spades_Queen")},
                            {CardSuit::Hearts, CardRank::Two, NamedSprite("Hearts_Two")}};
  object->SetActive(true);  // wakes
  ASSERT_EQ(cards->fullDeckSprites.size(), 52u);
  // Each suit takes 13 slots: Spades starts at 3 * 13 = 39, and the Queen is 11 places after the
  // first rank, giving slot 50 although she was listed first.
  EXPECT_EQ(cards->fullDeckSprites[39 + 11].sprite->name, "Spades_Queen");

  GameObject* imageObject = GameObject::Create("Card");
  auto* image = imageObject->AddComponent<engine::ui::Image>();
  // Disabled beforehand, so that finding it enabled later proves ShowCard did it.
  image->SetEnabled(false);
  // The number counts ranks from one, so 12 is the Queen whose offset in the deck is 11.
  EXPECT_TRUE(cards->ShowCard(image, 12));
  EXPECT_EQ(image->sprite->name, "Spades_Queen");
  EXPECT_TRUE(image->enabled());
  EXPECT_TRUE(cards->ShowCard(image, std::string("h"), std::string("2")));
  EXPECT_EQ(image->sprite->name, "Hearts_Two");
  // A slot without a sprite, a bad name, no image: false and the image untouched.
  EXPECT_FALSE(cards->ShowCard(image, CardSuit::Clubs, CardRank::King));
  EXPECT_FALSE(cards->ShowCard(image, std::string("x"), std::string("2")));
  EXPECT_FALSE(cards->ShowCard(image, 14));
  EXPECT_FALSE(cards->ShowCard(nullptr, 12));
  EXPECT_EQ(image->sprite->name, "Hearts_Two");
  EXPECT_TRUE(image->enabled());

  cards->ShowBack(image);  // no back sprite: cleared and disabled
  EXPECT_EQ(image->sprite, nullptr);
  EXPECT_FALSE(image->enabled());
  cards->cardBackSprite = NamedSprite("Back");
  cards->ShowBack(image);
  EXPECT_EQ(image->sprite->name, "Back");
  EXPECT_TRUE(image->enabled());
  cards->ShowBack(nullptr);
}

}  // namespace
