/*
 * Binds the lobby's wallet label, avatar letter and game button to the shell's shared state. The
 * two label views share one pattern: enabling subscribes to an event of MervaloGameDataStore and
 * draws once, the event draws again from the current values, and disabling removes the
 * subscription by the id kept from Add. The launcher polls for the moment to greet and, on a
 * click, hands its scene name to the content service.
 */
#include "lobby_views.h"

#include <cmath>
#include <cstdio>

#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloSessionUtility.h"
#include "base/log.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/component_registry.h"
#include "login/MervaloLoginFlow.h"
#include "login/ToastNotification.h"

namespace Mervalo::Games::Sample {

using Mervalo::Client::UI::MervaloGameDataStore;
using Mervalo::Client::UI::MervaloSessionUtility;

MervaloWalletBalanceSync::MervaloWalletBalanceSync() {
  OnMessage("RefreshCachedBalanceView", &MervaloWalletBalanceSync::RefreshCachedBalanceView);
}

std::string MervaloWalletBalanceSync::FormatBalance(float amount) {
  // NaN, infinities and negative amounts show as zero, so the grouping below meets no minus sign.
  const double value = std::isfinite(amount) && amount > 0 ? amount : 0.0;
  // Rounding to whole hundredths first lets a carry reach the whole part: 9.999 gives 1000 cents
  // and shows as 10.00.
  const long long cents = std::llround(value * 100);
  std::string whole = std::to_string(cents / 100);
  // Commas go in from the right, so the positions still to come stay valid: 1234567 has 7 digits,
  // takes one at 4 and one at 1, and becomes 1,234,567. Three digits or fewer take none.
  for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, ",");
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%02lld", cents % 100);
  return "\u20B9" + whole + fraction;
}

void MervaloWalletBalanceSync::RefreshCachedBalanceView() {
  if (balanceLabel) balanceLabel->text = FormatBalance(MervaloSessionUtility::GetPlayableBalance());
}

void MervaloWalletBalanceSync::OnEnable() {
  engine::Ref<MervaloWalletBalanceSync> self(this);
  subscription_ = MervaloGameDataStore::WalletChanged.Add([self] {
    if (auto* view = self.get()) view->RefreshCachedBalanceView();
  });
  // The event tells only of later changes, so the first value is drawn here.
  RefreshCachedBalanceView();
}

void MervaloWalletBalanceSync::OnDisable() {
  MervaloGameDataStore::WalletChanged.Remove(subscription_);
}

MervaloLobbyProfileSync::MervaloLobbyProfileSync() {
  OnMessage("RefreshHeader", &MervaloLobbyProfileSync::RefreshHeader);
}

void MervaloLobbyProfileSync::RefreshHeader() {
  if (!initialLabel) return;
  const std::string name = MervaloGameDataStore::DisplayName();
  std::string initial = "?";
  // Only ASCII letters and digits count: "_r2" gives "R", and a name with none of them leaves "?".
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
  RefreshHeader();
}

void MervaloLobbyProfileSync::OnDisable() {
  MervaloGameDataStore::ProfileChanged.Remove(subscription_);
}

void GameLauncher::Start() {
  if (button) {
    engine::Ref<GameLauncher> self(this);
    button->onClick.AddListener([self] {
      if (auto* launcher = self.get()) launcher->Open();
    });
  }
}

void GameLauncher::Update() {
  if (greeted_ || greeting.empty()) return;
  auto* flow = engine::FindFirstObjectByType<Mervalo::Client::Auth::MervaloLoginFlow>();
  // Tried again on each update until it passes; a scene without a login flow counts as ready.
  if (flow && !flow->isLobbyEntered()) return;
  greeted_ = true;
  ToastNotification::Show(greeting, 4, "info");
}

void GameLauncher::Open() {
  platform::Log::Info("[SampleGames] Opening " + sceneName);
  if (auto* service = Mervalo::Client::RemoteContent::MervaloRemoteContentService::Instance())
    service->OpenScene(sceneName, true);
}

void RegisterLobbyViews() {
  auto& registry = engine::ComponentRegistry::Global();
  registry.Register<MervaloWalletBalanceSync>("Mervalo.Games.Sample.MervaloWalletBalanceSync")
      .Field("balanceLabel", &MervaloWalletBalanceSync::balanceLabel);
  registry.Register<MervaloLobbyProfileSync>("Mervalo.Games.Sample.MervaloLobbyProfileSync")
      .Field("initialLabel", &MervaloLobbyProfileSync::initialLabel);
  registry.Register<GameLauncher>("Mervalo.Games.Sample.GameLauncher")
      .Field("sceneName", &GameLauncher::sceneName)
      .Field("button", &GameLauncher::button)
      .Field("greeting", &GameLauncher::greeting);
}

}  // namespace Mervalo::Games::Sample
