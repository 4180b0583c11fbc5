#pragma once
// MervaloWalletBalanceSync: the lobby's balance label. It shows the playable balance of the player
// store ("₹1,234.50") when enabled, whenever the wallet changes, and on the message
// "RefreshCachedBalanceView" that MervaloSessionUtility sends to every view of this name, so the
// shell's lobby shows the balance whichever code module is loaded. Main thread only.

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::UI {

class MervaloWalletBalanceSync final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.UI.MervaloWalletBalanceSync";
  MervaloWalletBalanceSync();
  std::string_view TypeName() const override { return kTypeName; }

  engine::Ref<engine::ui::TextGraphic> balanceLabel;
  void RefreshCachedBalanceView();
  // "₹" and the amount with two decimals and thousands separators; 0 for what is no amount.
  static std::string FormatBalance(float amount);

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  std::uint64_t subscription_ = 0;
};

}  // namespace Mervalo::Client::UI
