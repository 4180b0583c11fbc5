#pragma once
// UiState<T>(): the UI layer's state of kind T for the current engine (screen size, input queue,
// enabled event systems, loaded resources, default text metrics), so two engines, one after the
// other in one process, share none of it. Without a current engine a process-wide T stands in.

#include "engine/engine.h"

namespace engine::ui {

template <class T>
T& UiState() {
  if (Engine* engine = Engine::TryCurrent()) return engine->Extension<T>();
  static T fallback;
  return fallback;
}

}  // namespace engine::ui
