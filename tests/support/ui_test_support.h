#pragma once
// UI test helpers. UiTestScene makes a screen-overlay canvas (with a GraphicRaycaster) and an
// EventSystem on a TestEngine, and builds UI objects in one call. UiDriver acts as a person
// would: it taps objects (by name or pointer) or screen points with a press and a release on
// separate frames, moves the pointer, types text one character a frame and presses keys, each
// followed by frames of the engine.
//
//   engine::testing::TestEngine t;
//   engine::testing::UiTestScene ui(t);
//   auto* button = ui.Add("Ok", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {200, 80});
//   button->AddComponent<engine::ui::Image>();
//   button->AddComponent<engine::ui::Button>()->onClick.AddListener([&] { ++clicks; });
//   engine::testing::UiDriver(t).Tap("Ok");

#include <string>

#include "engine/game_object.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "support/engine_test_support.h"

namespace engine::testing {

class UiTestScene {
 public:
  // Sets the screen to width x height pixels and resets the input queues.
  explicit UiTestScene(TestEngine& engine, int width = 1920, int height = 1080);

  GameObject* canvas() const { return canvas_; }
  // A new object with a RectTransform under `parent`: both anchors at `anchor`, the pivot at
  // `pivot`, the given position and size.
  GameObject* Add(const std::string& name, GameObject* parent, ui::Vector2 anchor,
                  ui::Vector2 position, ui::Vector2 size, ui::Vector2 pivot = {0.5f, 0.5f});
  // A new object stretched over its parent.
  GameObject* AddStretched(const std::string& name, GameObject* parent);

 private:
  TestEngine& engine_;
  GameObject* canvas_;
};

class UiDriver {
 public:
  explicit UiDriver(TestEngine& engine) : engine_(engine) {}

  // The centre of an object's rectangle in screen pixels.
  static ui::Vector2 ScreenCenterOf(const GameObject& object);
  // The first active object with this name; fails the test when there is none.
  static GameObject* Find(const std::string& name);

  void MoveTo(ui::Vector2 screenPoint);
  void PressAt(ui::Vector2 screenPoint);
  void ReleaseAt(ui::Vector2 screenPoint);
  void TapAt(ui::Vector2 screenPoint);
  void Tap(const GameObject& object);
  void Tap(const std::string& objectName);
  void Type(const std::string& utf8);
  void PressKey(ui::KeyCode key);

 private:
  TestEngine& engine_;
};

}  // namespace engine::testing
