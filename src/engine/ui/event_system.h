#pragma once
// The UI event system: pointer hit testing, pointer events, selection and keyboard input.
//
// Handlers are interfaces a component implements; an event goes to every active, enabled
// component of the receiving object that implements it.
// Each frame, in the engine's input-events step, the current EventSystem (the one enabled last
// among those still enabled)
// takes Input's queue for this frame, lays out every canvas, then for each pointer action in
// order: hit-tests front to back (canvases in descending sortingOrder, then later siblings in
// front; only canvases with a GraphicRaycaster, graphics under canvas groups that block
// raycasts), and sends
// - exit and enter when the object under the pointer changes: exit to the old object and its
//   ancestors below the common ancestor, then enter to the new object and its ancestors below it;
// - on a press: a press on a graphic shown less than pressSettleSeconds ago (a screen that just
//   appeared, say under the second tap of a double tap) is ignored, as is its release; otherwise,
//   if the nearest selectable above the hit object is not the selected object, the
//   selection is cleared first (deselect); then pointer down goes to the nearest object at or above
//   the hit that handles it (a Selectable then selects itself);
// - on a release: pointer up to the pressed object, then click when the release lands on the same
//   object that handles clicks and on a graphic already shown when the press began (a press
//   counts only on the screen it began on).
// Hover is then recomputed at the pointer's position (things may have moved under it), and the
// frame's typed text and keys go to the selected object's keyboard handlers.

#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/ui/input.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_types.h"

namespace engine::ui {

class Graphic;

struct PointerEventData {
  Vector2 position;       // screen pixels
  Vector2 pressPosition;  // where the current press went down
  GameObject* pointerEnter = nullptr;
  GameObject* pointerPress = nullptr;
  GameObject* rawPointerPress = nullptr;
  GameObject* hitObject = nullptr;  // the front graphic's object under the pointer
  bool eligibleForClick = false;
};

class PointerEnterHandler {
 public:
  virtual ~PointerEnterHandler() = default;
  virtual void OnPointerEnter(const PointerEventData& data) = 0;
};
class PointerExitHandler {
 public:
  virtual ~PointerExitHandler() = default;
  virtual void OnPointerExit(const PointerEventData& data) = 0;
};
class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void OnPointerDown(const PointerEventData& data) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void OnPointerUp(const PointerEventData& data) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void OnPointerClick(const PointerEventData& data) = 0;
};
class SelectHandler {
 public:
  virtual ~SelectHandler() = default;
  virtual void OnSelect() = 0;
};
class DeselectHandler {
 public:
  virtual ~DeselectHandler() = default;
  virtual void OnDeselect() = 0;
};
class KeyboardHandler {
 public:
  virtual ~KeyboardHandler() = default;
  virtual void OnTextInput(const std::string& utf8) = 0;
  virtual void OnKeyDown(KeyCode key) = 0;
};

class EventSystem final : public UiComponent<EventSystem> {
 public:
  EventSystem() = default;
  EventSystem(const EventSystem& other) : UiComponent<EventSystem>(other) {}
  std::string_view TypeName() const override { return "engine.ui.EventSystem"; }

  static EventSystem* current();

  // Seconds a newly shown graphic ignores presses (engine clock).
  double pressSettleSeconds = 0.3;

  GameObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(GameObject* object);

  // Graphics under a screen point, front first.
  static std::vector<Graphic*> RaycastAll(Vector2 screenPoint);
  // The objects the pointer is over (the hit object and its ancestors).
  std::vector<GameObject*> hovered() const;

  // One frame of input (the engine's input hook runs this).
  void Process();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void HandlePointer(const PointerAction& action);
  void UpdateHover(GameObject* target);
  void Press(const Graphic* hitGraphic);
  void Release(const Graphic* hitGraphic);
  void SendKeyboard();

  Ref<GameObject> selected_;
  bool selecting_ = false;
  std::vector<Ref<GameObject>> hovered_;
  Ref<GameObject> pointerEnter_;
  Ref<GameObject> pointerPress_;
  Ref<GameObject> rawPointerPress_;
  PointerEventData data_;
  double pressedAt_ = 0;
  HookRegistration hook_;
};

// The nearest object at or above `start` with an enabled handler of type H, or nullptr.
template <class H>
GameObject* FindEventHandler(GameObject* start) {
  for (GameObject* o = start; o; o = o->parent()) {
    for (const auto& c : o->components()) {
      if (c->IsAlive() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return o;
    }
  }
  return nullptr;
}

// Runs `call` on every enabled handler of type H on `object`; false when there was none.
template <class H, class F>
bool ExecuteEvent(GameObject* object, F&& call) {
  if (!object) return false;
  std::vector<Ref<Component>> targets;
  for (const auto& c : object->components()) {
    if (c->IsAlive() && c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) {
      targets.emplace_back(c.get());
    }
  }
  for (const auto& target : targets) {
    if (Component* c = target.get(); c && c->isActiveAndEnabled()) call(*dynamic_cast<H*>(c));
  }
  return !targets.empty();
}

}  // namespace engine::ui
