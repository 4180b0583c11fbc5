/*
 * Turns a frame's input into handler calls on UI objects. Each enabled system has an input hook,
 * but Process runs only for the current one. Hover is brought up to date before a press or release
 * is handled, and a press leaves behind the target, time and click eligibility that the release
 * reads. Selection, hover and press targets are kept in Refs because a handler may destroy objects
 * between events; data_ is the view of that state passed to pointer handlers.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_state.h"

namespace engine::ui {
namespace {

// Enabled event systems of an engine, in the order they were enabled; the last one is current.
struct EnabledSystems {
  std::vector<Ref<EventSystem>> list;
};
std::vector<Ref<EventSystem>>& Enabled() { return UiState<EnabledSystems>().list; }

bool IsAncestorOrSelf(const GameObject* ancestor, const GameObject* object) {
  for (const GameObject* o = object; o; o = o->parent()) {
    if (o == ancestor) return true;
  }
  return false;
}

// A sorting canvas takes pointers when it, or a canvas above it, has an enabled raycaster.
bool HasRaycaster(const Canvas& canvas) {
  for (const GameObject* o = &canvas.gameObject(); o; o = o->parent()) {
    // A raycaster counts only on an object that also has a Canvas.
    if (!o->GetComponent<Canvas>()) continue;
    if (auto* raycaster = o->GetComponent<GraphicRaycaster>(); raycaster && raycaster->enabled())
      return true;
  }
  return false;
}

}  // namespace

// Drops dead entries from the back of the list, so the system enabled before a destroyed one takes
// over.
EventSystem* EventSystem::current() {
  auto& enabled = Enabled();
  while (!enabled.empty() && !enabled.back()) enabled.pop_back();
  return enabled.empty() ? nullptr : enabled.back().get();
}

void EventSystem::OnEnable() {
  // Removing an earlier entry first keeps the list free of duplicates and moves a re-enabled
  // system to the end, where it becomes current.
  std::erase(Enabled(), Ref<EventSystem>(this));
  Enabled().emplace_back(this);
  Ref<EventSystem> self(this);
  hook_ = Engine::Current().AddInputHook([self] {
    if (EventSystem* system = self.get(); system && system == current()) system->Process();
  });
}

void EventSystem::OnDisable() {
  hook_.Reset();
  std::erase(Enabled(), Ref<EventSystem>(this));
}

void EventSystem::SetSelectedGameObject(GameObject* object) {
  // OnDeselect and OnSelect run while the flag is set, so a handler that tries to change the
  // selection is refused instead of nesting a second change inside the first.
  if (selecting_) {
    platform::Log::Error("[EventSystem] Attempting to select while already selecting an object.");
    return;
  }
  if (selected_.get() == object) return;
  selecting_ = true;
  GameObject* previous = selected_.get();
  ExecuteEvent<DeselectHandler>(previous, [](DeselectHandler& h) { h.OnDeselect(); });
  // Assigned between the two events: OnDeselect still sees the old selection, OnSelect already
  // sees the new one.
  selected_ = object;
  ExecuteEvent<SelectHandler>(object, [](SelectHandler& h) { h.OnSelect(); });
  selecting_ = false;
}

std::vector<Graphic*> EventSystem::RaycastAll(Vector2 screenPoint) {
  const WorldRectPass pass;  // nothing moves while the graphics are tested
  const std::vector<Canvas*> canvases = SortingCanvases();
  std::vector<Graphic*> hits;
  // Front first: the canvas drawn last is tested first.
  for (auto c = canvases.rbegin(); c != canvases.rend(); ++c) {
    Canvas* canvas = *c;
    if (!HasRaycaster(*canvas)) continue;
    const float scale = canvas->scaleFactor();
    // Graphics are tested in canvas units: at scale 2, pixel (960, 540) becomes (480, 270).
    const Vector2 point{screenPoint.x / scale, screenPoint.y / scale};
    auto graphics = canvas->gameObject().GetComponentsInChildren<Graphic>();
    for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
      Graphic* graphic = *it;
      if (!graphic->isActiveAndEnabled() || !graphic->raycastTarget) continue;
      // The child search also reaches graphics that belong to nested sorting canvases. They are
      // tested in their own canvas's turn, so skipping them here keeps the front-to-back order and
      // avoids listing them twice.
      if (SortingCanvasOf(graphic->gameObject()) != canvas) continue;
      if (!GroupsAllowRaycasts(graphic->gameObject())) continue;
      if (graphic->Raycast(point)) hits.push_back(graphic);
    }
  }
  return hits;
}

std::vector<GameObject*> EventSystem::hovered() const {
  std::vector<GameObject*> out;
  for (const auto& ref : hovered_) {
    if (GameObject* o = ref.get()) out.push_back(o);
  }
  return out;
}

void EventSystem::Process() {
  Canvas::ForceUpdateCanvases();
  for (const PointerAction& action : Input::pointerActions()) HandlePointer(action);
  if (Input::pointerPresent()) {
    const auto hits = RaycastAll(Input::pointerPosition());
    UpdateHover(hits.empty() ? nullptr : &hits.front()->gameObject());
  }
  SendKeyboard();
}

void EventSystem::HandlePointer(const PointerAction& action) {
  data_.position = action.position;
  const auto hits = RaycastAll(action.position);
  const Graphic* front = hits.empty() ? nullptr : hits.front();
  GameObject* hit = front ? &front->gameObject() : nullptr;
  data_.hitObject = hit;
  // Comes before Press and Release, so an object gets its enter event ahead of pointer down.
  UpdateHover(hit);
  if (action.kind == PointerAction::Kind::Down) Press(front);
  if (action.kind == PointerAction::Kind::Up) Release(front);
}

void EventSystem::UpdateHover(GameObject* target) {
  GameObject* previous = pointerEnter_.get();
  // Two nulls do not return early: the old target may have been destroyed while its ancestors are
  // still in hovered_ and are owed an exit.
  if (target == previous && target) return;
  // The nearest common ancestor of the old and new targets stays hovered.
  GameObject* common = nullptr;
  if (target && previous) {
    // Moving from A/B/C to A/B/D finds B: C exits, D enters, and A and B hear nothing. If the new
    // target is an ancestor of the old one, it is itself the common object and nothing enters.
    for (GameObject* o = previous; o && !common; o = o->parent()) {
      if (IsAncestorOrSelf(o, target)) common = o;
    }
  }
  data_.pointerEnter = target;
  std::vector<Ref<GameObject>> exiting;
  std::vector<Ref<GameObject>> kept;
  for (const auto& ref : hovered_) {
    GameObject* o = ref.get();
    if (!o) continue;
    if (common && IsAncestorOrSelf(o, common)) {
      kept.push_back(ref);
    } else {
      exiting.push_back(ref);
    }
  }
  for (const auto& ref : exiting) {
    ExecuteEvent<PointerExitHandler>(ref.get(),
                                     [&](PointerExitHandler& h) { h.OnPointerExit(data_); });
  }
  std::vector<GameObject*> entering;
  for (GameObject* o = target; o && o != common; o = o->parent()) entering.push_back(o);
  // Rebuilt deepest object first, after the exits and before the enters, so exit handlers see the
  // old hover list and enter handlers the new one.
  hovered_.clear();
  for (GameObject* o : entering) hovered_.emplace_back(o);
  for (const auto& ref : kept) hovered_.push_back(ref);
  pointerEnter_ = target;
  for (GameObject* o : entering) {
    Ref<GameObject> alive(o);
    if (!alive) continue;
    ExecuteEvent<PointerEnterHandler>(o, [&](PointerEnterHandler& h) { h.OnPointerEnter(data_); });
  }
}

void EventSystem::Press(const Graphic* hitGraphic) {
  GameObject* hit = hitGraphic ? &hitGraphic->gameObject() : nullptr;
  const double now = Engine::Current().realtimeSinceStartup();
  data_.pressPosition = data_.position;
  pressedAt_ = now;
  // With the default 0.3 s, a graphic shown at 10.0 ignores a press at 10.2 and takes one at 10.4.
  // Clearing the pressed object also leaves the release with no receiver for pointer up or click.
  if (hitGraphic && now - hitGraphic->shownAt() < pressSettleSeconds) {
    // What lies under the pointer has only just appeared: the press belongs to the screen before.
    data_.eligibleForClick = false;
    data_.pointerPress = data_.rawPointerPress = nullptr;
    pointerPress_.reset();
    rawPointerPress_.reset();
    return;
  }
  data_.eligibleForClick = true;
  rawPointerPress_ = hit;
  data_.rawPointerPress = hit;
  Ref<GameObject> hitRef(hit);
  // A press on empty space finds no handler, so it clears any selection.
  if (FindEventHandler<SelectHandler>(hit) != selected_.get()) SetSelectedGameObject(nullptr);
  // Deselect handlers may have destroyed the hit object, so it is read again through the Ref.
  hit = hitRef.get();
  GameObject* pressed = FindEventHandler<PointerDownHandler>(hit);
  if (pressed) {
    data_.pointerPress = pressed;
    ExecuteEvent<PointerDownHandler>(pressed,
                                     [&](PointerDownHandler& h) { h.OnPointerDown(data_); });
  } else {
    // An object that handles clicks but not pointer down is still remembered, so that the release
    // can click it.
    pressed = FindEventHandler<PointerClickHandler>(hit);
  }
  pointerPress_ = pressed;
  data_.pointerPress = pressed;
}

void EventSystem::Release(const Graphic* hitGraphic) {
  GameObject* hit = hitGraphic ? &hitGraphic->gameObject() : nullptr;
  // Shown after the press began: another screen than the one the press began on.
  if (hitGraphic && hitGraphic->shownAt() > pressedAt_) data_.eligibleForClick = false;
  GameObject* pressed = pointerPress_.get();
  data_.pointerPress = pressed;
  // Goes to the object pressed, wherever the pointer is now, so a press dragged off its target
  // still ends with pointer up.
  ExecuteEvent<PointerUpHandler>(pressed, [&](PointerUpHandler& h) { h.OnPointerUp(data_); });
  GameObject* clickHandler = FindEventHandler<PointerClickHandler>(hit);
  // The nearest click handler under the release must be the pressed object itself. If a child took
  // pointer down and only its parent handles clicks, the two differ and no click is sent.
  if (pressed && pressed == clickHandler && data_.eligibleForClick) {
    ExecuteEvent<PointerClickHandler>(pressed,
                                      [&](PointerClickHandler& h) { h.OnPointerClick(data_); });
  }
  // Resetting the press state means a further release without a new press sends nothing.
  data_.eligibleForClick = false;
  data_.pointerPress = nullptr;
  data_.rawPointerPress = nullptr;
  pointerPress_.reset();
  rawPointerPress_.reset();
}

void EventSystem::SendKeyboard() {
  GameObject* selected = selected_.get();
  if (!selected) return;
  if (!Input::inputString().empty()) {
    const std::string text = Input::inputString();
    ExecuteEvent<KeyboardHandler>(selected, [&](KeyboardHandler& h) { h.OnTextInput(text); });
  }
  for (KeyCode key : Input::keysDown()) {
    // Read again for each key because a handler may move the selection: the remaining keys then go
    // to the new object, or nowhere if the selection was cleared.
    selected = selected_.get();
    ExecuteEvent<KeyboardHandler>(selected, [&](KeyboardHandler& h) { h.OnKeyDown(key); });
  }
}

}  // namespace engine::ui
