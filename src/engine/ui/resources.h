#pragma once
// Resources: objects built into the app, loaded by path (for example the toast's message template
// "ToastNotificationMessage/DefaultMessageModelSmall"). A resource is registered with a function
// that builds its object tree; Load builds it once per engine under a hidden, inactive holder
// kept across scene loads, and answers that object (copy it with Instantiate to use it), or
// nullptr for an unknown path. Main thread only.

#include <functional>
#include <string>
#include <string_view>

#include "engine/game_object.h"

namespace engine::ui {

class Resources {
 public:
  // The builder makes the resource's root under `parent` (an inactive holder), so nothing of it
  // wakes, and returns it.
  static void Register(std::string path, std::function<GameObject*(GameObject* parent)> build);
  static GameObject* Load(std::string_view path);
};

}  // namespace engine::ui
