/*
 * Builds small UI scenes on a test engine and plays a user's input into them. The driver's actions
 * queue input and then step the engine, so the effects of an action can be checked as soon as its
 * call returns. Taps on objects are turned into screen points first, so they go through
 * hit-testing and land on whatever is in front there.
 */
#include "support/ui_test_support.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/text_layout.h"

namespace engine::testing {

UiTestScene::UiTestScene(TestEngine& engine, int width, int height) : engine_(engine) {
  ui::Screen::SetSize(width, height);
  ui::Input::Reset();
  // Controls under test take presses at once; the settle time has tests of its own.
  GameObject::Create("EventSystem")->AddComponent<ui::EventSystem>()->pressSettleSeconds = 0;
  canvas_ = GameObject::Create("Canvas");
  canvas_->AddComponent<ui::RectTransform>();
  canvas_->AddComponent<ui::Canvas>();
  canvas_->AddComponent<ui::GraphicRaycaster>();
}

GameObject* UiTestScene::Add(const std::string& name, GameObject* parent, ui::Vector2 anchor,
                             ui::Vector2 position, ui::Vector2 size, ui::Vector2 pivot) {
  GameObject* object = GameObject::Create(name);
  object->SetParent(parent);
  auto* rect = object->AddComponent<ui::RectTransform>();
  rect->SetAnchors(anchor);
  rect->pivot = pivot;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return object;
}

GameObject* UiTestScene::AddStretched(const std::string& name, GameObject* parent) {
  // The zeros only fill Add's parameters; Stretch then sets the rectangle.
  GameObject* object = Add(name, parent, {0, 0}, {0, 0}, {0, 0});
  object->GetComponent<ui::RectTransform>()->Stretch();
  return object;
}

ui::Vector2 UiDriver::ScreenCenterOf(const GameObject& object) {
  auto* rect = object.GetComponent<ui::RectTransform>();
  if (!rect) {
    // The failure does not stop the test: the caller gets the point (0, 0) and goes on.
    ADD_FAILURE() << "object '" << object.name() << "' has no RectTransform";
    return {};
  }
  return ui::CanvasToScreen(*rect, rect->WorldRect().center());
}

GameObject* UiDriver::Find(const std::string& name) {
  // Inactive objects are left out, and with duplicate names the first one listed wins.
  for (GameObject* object : Engine::Current().AllObjects(false)) {
    if (object->name() == name) return object;
  }
  // A non-fatal failure, so callers still have to cope with the null pointer.
  ADD_FAILURE() << "no active object named '" << name << "'";
  return nullptr;
}

void UiDriver::MoveTo(ui::Vector2 screenPoint) {
  ui::Input::QueuePointer({ui::PointerAction::Kind::Move, screenPoint});
  engine_.Step();
}

void UiDriver::PressAt(ui::Vector2 screenPoint) {
  // The move comes first in the same frame, so the pointer is already at the point when the press
  // is handled.
  ui::Input::QueuePointer({ui::PointerAction::Kind::Move, screenPoint});
  ui::Input::QueuePointer({ui::PointerAction::Kind::Down, screenPoint});
  engine_.Step();
}

void UiDriver::ReleaseAt(ui::Vector2 screenPoint) {
  ui::Input::QueuePointer({ui::PointerAction::Kind::Up, screenPoint});
  engine_.Step();
}

void UiDriver::TapAt(ui::Vector2 screenPoint) {
  PressAt(screenPoint);
  ReleaseAt(screenPoint);
}

void UiDriver::Tap(const GameObject& object) { TapAt(ScreenCenterOf(object)); }

void UiDriver::Tap(const std::string& objectName) {
  // When the name is not found, Find has already failed the test and no tap is sent.
  if (GameObject* object = Find(objectName)) Tap(*object);
}

void UiDriver::Type(const std::string& utf8) {
  // Split by code point, not by byte: "héllo" is six bytes but takes five frames.
  for (char32_t c : ui::DecodeUtf8(utf8)) {
    ui::Input::QueueText(ui::EncodeUtf8(std::u32string(1, c)));
    engine_.Step();
  }
}

void UiDriver::PressKey(ui::KeyCode key) {
  ui::Input::QueueKey(key);
  engine_.Step();
}

}  // namespace engine::testing
