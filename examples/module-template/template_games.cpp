// A template code module. The shell downloads it, checks its SHA-256 against the signed manifest,
// loads it and calls the entry the manifest names: here "Template.Games.Entry" / "Enter", which
// registers one component type for game scenes and logs the content version it started with.

#include <iterator>
#include <string>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "engine/component.h"
#include "engine/component_registry.h"
#include "platform/code_module.h"

namespace Template::Games {

// A component game scenes can name as "Template.Games.DiceTable" with its two fields.
class DiceTable final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Template.Games.DiceTable"; }
  int dice = 2;
  float rollSeconds = 0.8f;
};

// The entry: the manifest payload as compact JSON.
void Enter(const std::string& payloadJson) {
  engine::ComponentRegistry::Global()
      .Register<DiceTable>("Template.Games.DiceTable")
      .Field("dice", &DiceTable::dice)
      .Field("rollSeconds", &DiceTable::rollSeconds);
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
