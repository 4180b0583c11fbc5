// A sample downloadable code module: two small game components and the entry the manifest names
// ("Mervalo.Games.Sample.GameEntry" / "Enter"). Entering registers the components with the
// shell's ComponentRegistry, so game scenes can name them, and logs what it started with.

#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "card_table.h"
#include "engine/component.h"
#include "engine/component_registry.h"
#include "platform/code_module.h"

namespace Mervalo::Games::Sample {

class SlotMachine final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Mervalo.Games.Sample.SlotMachine"; }
  std::int32_t reels = 3;
  float spinSeconds = 1.5f;
};

void RegisterComponents() {
  auto& registry = engine::ComponentRegistry::Global();
  registry.Register<SlotMachine>("Mervalo.Games.Sample.SlotMachine")
      .Field("reels", &SlotMachine::reels)
      .Field("spinSeconds", &SlotMachine::spinSeconds);
  CardTable::Register();
}

// The entry: the manifest payload as compact JSON.
void Enter(const std::string& payloadJson) {
  RegisterComponents();
  const nlohmann::json payload = nlohmann::json::parse(payloadJson);
  const nlohmann::json& version = payload.at("contentVersion");
  const nlohmann::json& games = payload.at("games");
  platform::Log::Info("[SampleGames] Started contentVersion=" +
                      (version.is_string() ? version.get<std::string>() : std::string("n/a")) +
                      " games=" + std::to_string(games.is_array() ? games.size() : 0));
}

// An entry without the payload, for manifests that name it.
void Boot() {
  RegisterComponents();
  platform::Log::Info("[SampleGames] Started");
}

void Fail() { throw std::runtime_error("Sample games refused to start."); }

}  // namespace Mervalo::Games::Sample

namespace {

using platform::CodeModuleMethod;
using platform::CodeModuleParameters;
namespace sample = Mervalo::Games::Sample;

const CodeModuleMethod kEntryMethods[] = {
    {"Enter", CodeModuleParameters::OneString, nullptr, &sample::Enter},
    {"Boot", CodeModuleParameters::None, &sample::Boot, nullptr},
    {"Fail", CodeModuleParameters::None, &sample::Fail, nullptr},
    // Takes an int: listed so that callers can tell it is there but not callable as an entry.
    {"SetSeats", CodeModuleParameters::Other, nullptr, nullptr},
    // An overloaded name: two methods called Reload.
    {"Reload", CodeModuleParameters::None, &sample::Boot, nullptr},
    {"Reload", CodeModuleParameters::OneString, nullptr, &sample::Enter},
};

const platform::CodeModuleType kTypes[] = {
    {"Mervalo.Games.Sample.GameEntry", kEntryMethods, std::size(kEntryMethods)},
};

}  // namespace

extern "C" const platform::CodeModuleTable* mervalo_code_module_table() {
  static const platform::CodeModuleTable table{platform::kCodeModuleAbiVersion, kTypes,
                                               std::size(kTypes)};
  return &table;
}
