// A template code module. The shell downloads it, checks its SHA-256 against the signed manifest,
// loads it and calls the entry the manifest names: here "Template.Games.Entry" / "Enter", which
// registers the component its scene names ("Template.Games.DiceTable", in dice_table.json) and
// logs the content version it started with.
//
// The dice table shows what a game may call: the player store (name, balance), the runtime
// endpoints the signed manifest gave (the session socket's address), the content service (back to
// the lobby) and the toast.

#include <iterator>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloRemoteRuntimeConfig.h"
#include "base/log.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/component.h"
#include "engine/component_registry.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/ToastNotification.h"
#include "platform/code_module.h"

namespace Template::Games {

using Mervalo::Client::RemoteContent::MervaloRemoteContentService;
using Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig;
using Mervalo::Client::UI::MervaloGameDataStore;

// A table that rolls `dice` dice when its roll button is tapped.
class DiceTable final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Template.Games.DiceTable"; }
  int dice = 2;
  engine::Ref<engine::ui::TextGraphic> playerLabel;
  engine::Ref<engine::ui::TextGraphic> resultLabel;
  engine::Ref<engine::ui::Button> rollButton;
  engine::Ref<engine::ui::Button> lobbyButton;

 protected:
  void Start() override {
    if (playerLabel)
      playerLabel->text = MervaloGameDataStore::DisplayName() + "  -  balance " +
                          std::to_string(static_cast<int>(MervaloGameDataStore::PlayableBalance()));
    // A realtime game would open its own socket here, under the address the manifest gave.
    platform::Log::Info("[TemplateGames] table open; session socket at " +
                        MervaloRemoteRuntimeConfig::SocketBaseUrl());
    engine::Ref<DiceTable> self(this);
    if (rollButton)
      rollButton->onClick.AddListener([self] {
        if (auto* table = self.get()) table->Roll();
      });
    if (lobbyButton)
      lobbyButton->onClick.AddListener([] {
        if (auto* service = MervaloRemoteContentService::Instance()) service->OpenLobby();
      });
  }

 private:
  void Roll() {
    std::uniform_int_distribution<int> face(1, 6);
    int total = 0;
    for (int i = 0; i < dice; ++i) total += face(random_);
    if (resultLabel) resultLabel->text = "You rolled " + std::to_string(total);
    if (total == 6 * dice) ToastNotification::Show("Jackpot!", 3, "success");
  }
  std::mt19937 random_{std::random_device{}()};
};

// The entry: the manifest payload as compact JSON.
void Enter(const std::string& payloadJson) {
  engine::ComponentRegistry::Global()
      .Register<DiceTable>("Template.Games.DiceTable")
      .Field("dice", &DiceTable::dice)
      .Field("playerLabel", &DiceTable::playerLabel)
      .Field("resultLabel", &DiceTable::resultLabel)
      .Field("rollButton", &DiceTable::rollButton)
      .Field("lobbyButton", &DiceTable::lobbyButton);
  const auto payload = nlohmann::json::parse(payloadJson, nullptr, false);
  const auto version = payload.is_object() ? payload.value("contentVersion", "n/a") : "n/a";
  platform::Log::Info("[TemplateGames] Entered contentVersion=" + version);
}

const platform::CodeModuleMethod kEntryMethods[] = {
    {"Enter", platform::CodeModuleParameters::OneString, nullptr, &Enter},
};
const platform::CodeModuleType kTypes[] = {
    {"Template.Games.Entry", kEntryMethods, std::size(kEntryMethods)},
};

}  // namespace Template::Games

// The one symbol the shell looks up: the table of callable types and methods.
extern "C" const platform::CodeModuleTable* mervalo_code_module_table() {
  static const platform::CodeModuleTable table{
      platform::kCodeModuleAbiVersion, Template::Games::kTypes, std::size(Template::Games::kTypes)};
  return &table;
}
