/*
 * Double-buffers keyboard, text and pointer input for one frame. The Queue methods append to one
 * set of buffers, BeginFrame moves that set into the buffers the getters read, and both sets live
 * in one State obtained through UiState.
 */
#include "engine/ui/input.h"

#include <algorithm>

#include "engine/ui/ui_state.h"

namespace engine::ui {
namespace {

struct State {
  std::vector<KeyCode> queuedKeys, keys;
  std::string queuedText, text;
  std::vector<PointerAction> queuedPointer, pointer;
  Vector2 position;
  bool present = false;
};

State& state() { return UiState<State>(); }

}  // namespace

void Input::QueueKey(KeyCode key) { state().queuedKeys.push_back(key); }
void Input::QueueText(const std::string& utf8) { state().queuedText += utf8; }
void Input::QueuePointer(PointerAction action) { state().queuedPointer.push_back(action); }

bool Input::GetKeyDown(KeyCode key) {
  const auto& keys = state().keys;
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}
const std::vector<KeyCode>& Input::keysDown() { return state().keys; }
const std::string& Input::inputString() { return state().text; }
const std::vector<PointerAction>& Input::pointerActions() { return state().pointer; }
Vector2 Input::pointerPosition() { return state().position; }
bool Input::pointerPresent() { return state().present; }
bool Input::pointerPressedThisFrame() {
  const auto& actions = state().pointer;
  return std::any_of(actions.begin(), actions.end(),
                     [](const PointerAction& a) { return a.kind == PointerAction::Kind::Down; });
}

void Input::BeginFrame() {
  State& s = state();
  // Replaces last frame's keys even when nothing was queued. A moved-from container need not be
  // empty, so each queue is cleared before new input is appended.
  s.keys = std::move(s.queuedKeys);
  s.queuedKeys.clear();
  s.text = std::move(s.queuedText);
  s.queuedText.clear();
  s.pointer = std::move(s.queuedPointer);
  s.queuedPointer.clear();
  // Without pointer actions the last position stays, and present stays true until Reset.
  if (!s.pointer.empty()) {
    s.position = s.pointer.back().position;
    s.present = true;
  }
}

void Input::Reset() { state() = State{}; }

}  // namespace engine::ui
