#pragma once
// MervaloLobbyGamesGate: the lobby's word on its games. The games live in the downloadable code
// module; a boot that could not load it (a blocked boot passed by Retry) still opens the lobby.
// Each frame while it is enabled the gate looks whether a module was loaded in this process:
// without one the play button is not interactable and the notice (which says the games are
// unavailable and how to get them) shows; with one the button is interactable and the notice
// hidden. Either reference may be missing. Main thread only.

#include <string_view>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/selectable.h"

namespace Mervalo::Client::UI {

class MervaloLobbyGamesGate final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.UI.MervaloLobbyGamesGate";
  std::string_view TypeName() const override { return kTypeName; }

  engine::Ref<engine::ui::Button> playButton;
  engine::Ref<engine::GameObject> unavailableNotice;

  // Whether the games can be played now (a code module is loaded).
  static bool GamesAvailable();

 protected:
  void OnEnable() override { Apply(); }
  void Update() override { Apply(); }

 private:
  void Apply();
};

}  // namespace Mervalo::Client::UI
