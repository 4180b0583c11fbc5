/*
 * Keeps a label in step with the cached balance. Enabling subscribes to wallet changes and
 * disabling unsubscribes; the message handler set in the constructor runs the same refresh.
 */
#include "login/MervaloWalletBalanceSync.h"

#include <cmath>
#include <cstdio>

#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloSessionUtility.h"
#include "engine/component_registry.h"

namespace Mervalo::Client::UI {

MervaloWalletBalanceSync::MervaloWalletBalanceSync() {
  OnMessage("RefreshCachedBalanceView", &MervaloWalletBalanceSync::RefreshCachedBalanceView);
}

std::string MervaloWalletBalanceSync::FormatBalance(float amount) {
  // Not-a-number, infinities and negative amounts count as 0.
  const double value = std::isfinite(amount) && amount > 0 ? amount : 0.0;
  // Rounding to whole cents first lets the carry reach the whole part: 0.999 becomes 100 cents and
  // shows as 1.00.
  const long long cents = std::llround(value * 100);
  std::string whole = std::to_string(cents / 100);
  // Works from the right so that earlier positions stay valid: "1234567" becomes "1234,567", then
  // "1,234,567".
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ",");
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%02lld", cents % 100);
  return "\u20B9" + whole + fraction;
}

void MervaloWalletBalanceSync::RefreshCachedBalanceView() {
  if (balanceLabel) balanceLabel->text = FormatBalance(MervaloSessionUtility::GetPlayableBalance());
}

void MervaloWalletBalanceSync::OnEnable() {
  // The callback holds a Ref and tests it, not a bare this.
  engine::Ref<MervaloWalletBalanceSync> self(this);
  subscription_ = MervaloGameDataStore::WalletChanged.Add([self] {
    if (auto* view = self.get()) view->RefreshCachedBalanceView();
  });
  // Catches up with changes made while the view was disabled.
  RefreshCachedBalanceView();
}

void MervaloWalletBalanceSync::OnDisable() {
  MervaloGameDataStore::WalletChanged.Remove(subscription_);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  engine::ComponentRegistry::Global()
      .Register<MervaloWalletBalanceSync>(MervaloWalletBalanceSync::kTypeName)
      .Field("balanceLabel", &MervaloWalletBalanceSync::balanceLabel);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::UI
