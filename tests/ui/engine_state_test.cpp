// The UI layer keeps its state per engine: a second engine starts from nothing the first left.

#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input.h"
#include "engine/ui/resources.h"
#include "engine/ui/text_layout.h"
#include "support/engine_test_support.h"

namespace engine::ui {
namespace {

class WideFont final : public TextMetrics {
 public:
  float Advance(char32_t, float size, bool) const override { return size; }
  float LineHeight(float size) const override { return size; }
};

TEST(UiEngineStateTest, TwoEnginesShareNoScreenInputEventSystemResourcesOrMetrics) {
  int builds = 0;
  Resources::Register("Test/EngineState", [&](GameObject* parent) {
    ++builds;
    GameObject* o = GameObject::Create("Built");
    o->SetParent(parent);
    return o;
  });
  auto wide = std::make_unique<WideFont>();
  {
    engine::testing::TestEngine first;
    Screen::SetSize(300, 200);
    TextMetrics::SetDefault(wide.get());
    GameObject::Create("Events")->AddComponent<EventSystem>();
    Input::QueueKey(KeyCode::A);  // queued, never taken by a frame
    ASSERT_NE(Resources::Load("Test/EngineState"), nullptr);
    EXPECT_EQ(Resources::Load("Test/EngineState"), Resources::Load("Test/EngineState"));
    EXPECT_EQ(&TextMetrics::Default(), wide.get());
    EXPECT_NE(EventSystem::current(), nullptr);
  }
  wide.reset();  // the first engine's metrics are gone; the second must not see them
  engine::testing::TestEngine second;
  EXPECT_EQ(Screen::width(), 1920);
  EXPECT_EQ(Screen::height(), 1080);
  EXPECT_EQ(TextMetrics::Default().Advance(U'x', 10, false), 5.0f);  // the MetricFont
  EXPECT_EQ(EventSystem::current(), nullptr);
  Input::BeginFrame();
  EXPECT_FALSE(Input::GetKeyDown(KeyCode::A));
  ASSERT_NE(Resources::Load("Test/EngineState"), nullptr);
  EXPECT_EQ(builds, 2);
}

}  // namespace
}  // namespace engine::ui
