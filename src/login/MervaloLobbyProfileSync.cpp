/*
 * Derives one character from the player's name and keeps a label in step with it through a
 * subscription held only while the view is enabled.
 */
#include "login/MervaloLobbyProfileSync.h"

#include <string>

#include "backend/MervaloGameDataStore.h"
#include "engine/component_registry.h"

namespace Mervalo::Client::UI {

MervaloLobbyProfileSync::MervaloLobbyProfileSync() {
  OnMessage("RefreshHeader", &MervaloLobbyProfileSync::RefreshHeader);
}

void MervaloLobbyProfileSync::RefreshHeader() {
  if (!initialLabel) return;
  const std::string name = MervaloGameDataStore::DisplayName();
  std::string initial = "?";
  // Only ASCII letters and digits count and the first one ends the search: "~max" gives "M", while
  // a name without any keeps "?".
  for (char c : name)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      initial = std::string(1, c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
      break;
    }
  initialLabel->text = initial;
}

void MervaloLobbyProfileSync::OnEnable() {
  engine::Ref<MervaloLobbyProfileSync> self(this);
  subscription_ = MervaloGameDataStore::ProfileChanged.Add([self] {
    if (auto* view = self.get()) view->RefreshHeader();
  });
  // Catches up with changes made while the view was disabled and not subscribed.
  RefreshHeader();
}

void MervaloLobbyProfileSync::OnDisable() {
  MervaloGameDataStore::ProfileChanged.Remove(subscription_);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  engine::ComponentRegistry::Global()
      .Register<MervaloLobbyProfileSync>(MervaloLobbyProfileSync::kTypeName)
      .Field("initialLabel", &MervaloLobbyProfileSync::initialLabel);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::UI
