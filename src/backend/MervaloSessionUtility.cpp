/*
 * Puts one static front on the session data: balance calls go straight to MervaloGameDataStore,
 * and the matching views are then told by name to redraw. The class keeps no balances itself.
 * Writes reach the store before the message goes out, so a view that reads the store while
 * handling it sees the new value. Logout uses the same refresh as its last step.
 */
#include "backend/MervaloSessionUtility.h"

#include <vector>

#include "backend/AuthManager.h"
#include "base/credentials.h"
#include "base/prefs.h"
#include "base/text.h"
#include "engine/engine.h"

namespace Mervalo::Client::UI {

engine::Event<float>& MervaloSessionUtility::PlayableBalanceChanged =
    MervaloGameDataStore::PlayableBalanceChanged;

float MervaloSessionUtility::GetPlayableBalance() {
  return MervaloGameDataStore::PlayableBalance();
}

float MervaloSessionUtility::GetDisplayedCashBalance() {
  return MervaloGameDataStore::DisplayedCashBalance();
}

float MervaloSessionUtility::GetWithdrawalEligibleBalance() {
  return MervaloGameDataStore::WithdrawalEligibleBalance();
}

void MervaloSessionUtility::SetPlayableBalance(float balance) {
  MervaloGameDataStore::SetPlayableBalance(balance);
  RefreshWalletBalanceViews();
}

void MervaloSessionUtility::ApplyWalletSnapshot(
    const std::optional<Auth::WalletBalanceDto>& wallet) {
  if (!wallet) return;
  MervaloGameDataStore::ApplyWalletSnapshot(wallet);
  RefreshWalletBalanceViews();
}

void MervaloSessionUtility::ApplyProfileSummary(
    const std::optional<Auth::PlayerProfileSummaryDto>& summary) {
  if (!summary) return;
  MervaloGameDataStore::ApplyProfileSummary(summary);
  RefreshWalletBalanceViews();
}

void MervaloSessionUtility::ClearSharedSession() {
  if (engine::Engine::TryCurrent() != nullptr) {
    if (AuthManager* manager = engine::FindFirstObjectByType<AuthManager>(false))
      manager->ClearSession();
  }
  // The saved entries go before the store is cleared, so handlers of the events this Clear fires
  // already find them deleted.
  ClearStoredSessionKeys();
  MervaloGameDataStore::Clear();
  RefreshWalletBalanceViews();
}

void MervaloSessionUtility::RefreshProfileViews() {
  SendMessageToBehaviours(ProfilePanelTypeName, ProfilePanelMessage);
  SendMessageToBehaviours(LobbyProfileTypeName, LobbyProfileMessage);
}

void MervaloSessionUtility::RefreshWalletBalanceViews() {
  SendMessageToBehaviours(WalletViewTypeName, WalletViewMessage);
}

void MervaloSessionUtility::ClearStoredSessionKeys() {
  platform::Prefs& prefs = platform::Prefs::Current();
  platform::CredentialStore& credentials = platform::CredentialStore::Current();
  for (const std::string_view key : MervaloGameDataStore::SessionKeys) {
    // The two tokens are removed from both places: the credential store here, and the preferences
    // by the next line, which runs for every key.
    if (key == AccessTokenKey || key == RefreshTokenKey) credentials.Delete(key);
    prefs.DeleteKey(key);
  }
  prefs.Save();
}

// A blank name or a missing engine makes this a silent no-op, so logout also works with no scene
// running.
void MervaloSessionUtility::SendMessageToBehaviours(std::string_view typeName,
                                                    std::string_view methodName) {
  if (platform::Text::IsBlank(typeName) || platform::Text::IsBlank(methodName)) return;
  if (engine::Engine::TryCurrent() == nullptr) return;
  // Collected first: a view may create or destroy objects while it redraws.
  std::vector<engine::Ref<engine::Component>> matches;
  for (engine::Component* component : engine::FindObjectsByType<engine::Component>(true))
    if (component->SimpleTypeName() == typeName) matches.emplace_back(component);
  // A reference whose component was destroyed by an earlier message yields null and is skipped.
  // The send is per matching component, so an object carrying two of them gets the message twice.
  for (const auto& match : matches)
    if (engine::Component* component = match.get()) component->gameObject().SendMessage(methodName);
}

}  // namespace Mervalo::Client::UI
