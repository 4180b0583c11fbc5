#pragma once
// UiEvent<Args...>: the event of a UI control (a button's click, a field's value change).
// Scene listeners are part of the control's settings: a target component and the name of a
// message it answers (Component::OnMessage); they are copied with the control by Instantiate and
// their targets remapped into the copy. Run-time listeners are functions added in code; they are
// not copied, and RemoveAllListeners removes only them. Invoke runs the scene listeners first,
// then the run-time ones in order of adding, each from a snapshot taken when Invoke begins.

#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "engine/game_object.h"
#include "engine/ref.h"

namespace engine::ui {

struct SceneListener {
  Ref<Component> target;
  std::string method;
};

template <class... Args>
class UiEvent {
 public:
  UiEvent() = default;
  UiEvent(const UiEvent& other) : sceneListeners(other.sceneListeners) {}
  UiEvent& operator=(const UiEvent& other) {
    sceneListeners = other.sceneListeners;
    return *this;
  }

  std::vector<SceneListener> sceneListeners;

  typename Event<Args...>::Id AddListener(std::function<void(Args...)> listener) {
    return runtime_.Add(std::move(listener));
  }
  bool RemoveListener(typename Event<Args...>::Id id) { return runtime_.Remove(id); }
  void RemoveAllListeners() { runtime_.Clear(); }
  std::size_t RuntimeListenerCount() const { return runtime_.Count(); }

  void Invoke(Args... args) const {
    const auto listeners = sceneListeners;
    for (const auto& listener : listeners) {
      if (Component* target = listener.target.get()) target->ReceiveMessage(listener.method);
    }
    runtime_.Invoke(args...);
  }

  void RemapReferences(const ReferenceMap& map) {
    for (auto& listener : sceneListeners) listener.target = map.Remap(listener.target);
  }

 private:
  Event<Args...> runtime_;
};

}  // namespace engine::ui
