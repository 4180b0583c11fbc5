#pragma once
// MervaloLobbyProfileSync: the lobby's avatar initial. It shows the first letter or digit of the
// player's display name (upper case; "?" without one) when enabled, whenever the profile changes,
// and on the message "RefreshHeader" that MervaloSessionUtility sends to every view of this name.
// Main thread only.

#include <cstdint>

#include "engine/component.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::UI {

class MervaloLobbyProfileSync final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.UI.MervaloLobbyProfileSync";
  MervaloLobbyProfileSync();
  std::string_view TypeName() const override { return kTypeName; }

  engine::Ref<engine::ui::TextGraphic> initialLabel;
  void RefreshHeader();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::uint64_t subscription_ = 0;
};

}  // namespace Mervalo::Client::UI
