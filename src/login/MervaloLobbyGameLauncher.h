#pragma once
// MervaloLobbyGameLauncher: the lobby's play button. A click opens `sceneName` (a scene of the
// code module's content, from the catalog) through the content service, so it goes through the
// loading screen and the cache whichever module is loaded. Once the lobby really shows (the
// scene's login flow has entered it; a saved session still being restored does not count) it
// greets the player with `greeting` as a toast, once; an empty greeting says nothing.
// Main thread only.

#include <string>

#include "engine/component.h"
#include "engine/ui/selectable.h"

namespace Mervalo::Client::UI {

class MervaloLobbyGameLauncher final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.UI.MervaloLobbyGameLauncher";
  std::string_view TypeName() const override { return kTypeName; }

  std::string sceneName = "MervaloGame";
  engine::Ref<engine::ui::Button> button;
  std::string greeting;

 protected:
  void Start() override;
  void Update() override;

 private:
  void Open();
  bool greeted_ = false;
};

}  // namespace Mervalo::Client::UI
