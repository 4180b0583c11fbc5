/*
 * Copies one yes-or-no state, whether a code module has loaded, onto the play button and the
 * notice each time it is applied.
 */
#include "login/MervaloLobbyGamesGate.h"

#include "bootstrap/MervaloHotUpdateLoader.h"
#include "engine/component_registry.h"

namespace Mervalo::Client::UI {

bool MervaloLobbyGamesGate::GamesAvailable() {
  return RemoteContent::MervaloHotUpdateLoader::HasLoadedThisSession();
}

void MervaloLobbyGamesGate::Apply() {
  const bool available = GamesAvailable();
  // Writes only on a difference, since this runs every frame.
  if (auto* button = playButton.get(); button && button->interactable != available)
    button->interactable = available;
  // The notice must be the opposite of availability, so equal values mean it is wrong.
  if (auto* notice = unavailableNotice.get(); notice && notice->activeSelf() == available)
    notice->SetActive(!available);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  using G = MervaloLobbyGamesGate;
  engine::ComponentRegistry::Global()
      .Register<G>(std::string(G::kTypeName))
      .Field("playButton", &G::playButton)
      .Field("unavailableNotice", &G::unavailableNotice);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::UI
