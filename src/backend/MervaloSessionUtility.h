#pragma once
// MervaloSessionUtility: the session facade the downloaded game code calls. It forwards balance
// reads and writes to MervaloGameDataStore, asks the game's views to redraw by named message, and
// performs the local logout.
//
// Views are addressed by the simple type name of their component (exact, case-sensitive), on
// every object of the loaded scenes, inactive ones included; the message runs on every component
// of a matching object that answers it, and an object that answers nothing is no error:
//   wallet views: "MervaloWalletBalanceSync" <- "RefreshCachedBalanceView"
//   profile views: "MervaloProfilePanel" <- "RefreshCachedProfileView", then
//                  "MervaloLobbyProfileSync" <- "RefreshHeader"
//
// ClearSharedSession (nothing is sent to the server): clears the first active AuthManager's
// session when one is loaded, deletes the store's 15 entries, clears the store (its events fire
// again, so twice over with an AuthManager present) and refreshes the wallet views once. Device
// identities and the pending referral code stay. Without a current engine the view and manager
// steps are skipped. All members are static. Main thread only.

#include <optional>
#include <string_view>

#include "backend/MervaloGameDataStore.h"

namespace Mervalo::Client::UI {

class MervaloSessionUtility final {
 public:
  static constexpr std::string_view PlayerIdKey = MervaloGameDataStore::PlayerIdKey;
  static constexpr std::string_view UserIdKey = MervaloGameDataStore::UserIdKey;
  static constexpr std::string_view SessionIdKey = MervaloGameDataStore::SessionIdKey;
  static constexpr std::string_view AccessTokenKey = MervaloGameDataStore::AccessTokenKey;
  static constexpr std::string_view RefreshTokenKey = MervaloGameDataStore::RefreshTokenKey;
  static constexpr std::string_view CashBalanceKey = MervaloGameDataStore::CashBalanceKey;
  static constexpr std::string_view BonusBalanceKey = MervaloGameDataStore::BonusBalanceKey;
  static constexpr std::string_view PlayableBalanceKey = MervaloGameDataStore::PlayableBalanceKey;
  static constexpr std::string_view WithdrawableBalanceKey =
      MervaloGameDataStore::WithdrawableBalanceKey;
  static constexpr std::string_view WithdrawalEligibleBalanceKey =
      MervaloGameDataStore::WithdrawalEligibleBalanceKey;
  static constexpr std::string_view DepositedAmountKey = MervaloGameDataStore::DepositedAmountKey;
  static constexpr std::string_view WinningsAmountKey = MervaloGameDataStore::WinningsAmountKey;
  static constexpr std::string_view AvatarUrlKey = MervaloGameDataStore::AvatarUrlKey;
  static constexpr std::string_view DisplayNameKey = MervaloGameDataStore::DisplayNameKey;
  static constexpr std::string_view MobileNumberKey = MervaloGameDataStore::MobileNumberKey;

  static constexpr std::string_view WalletViewTypeName = "MervaloWalletBalanceSync";
  static constexpr std::string_view WalletViewMessage = "RefreshCachedBalanceView";
  static constexpr std::string_view ProfilePanelTypeName = "MervaloProfilePanel";
  static constexpr std::string_view ProfilePanelMessage = "RefreshCachedProfileView";
  static constexpr std::string_view LobbyProfileTypeName = "MervaloLobbyProfileSync";
  static constexpr std::string_view LobbyProfileMessage = "RefreshHeader";

  MervaloSessionUtility() = delete;

  // The store's event itself: subscribing here subscribes there.
  static engine::Event<float>& PlayableBalanceChanged;

  static float GetPlayableBalance();
  static float GetDisplayedCashBalance();
  static float GetWithdrawalEligibleBalance();

  // Each writes through the store, then refreshes the wallet views (also when a payout hold kept
  // the write back). An absent record does nothing at all.
  static void SetPlayableBalance(float balance);
  static void ApplyWalletSnapshot(const std::optional<Auth::WalletBalanceDto>& wallet);
  static void ApplyProfileSummary(const std::optional<Auth::PlayerProfileSummaryDto>& summary);

  static void ClearSharedSession();
  static void RefreshProfileViews();

 private:
  static void RefreshWalletBalanceViews();
  static void ClearStoredSessionKeys();
  static void SendMessageToBehaviours(std::string_view typeName, std::string_view methodName);
};

}  // namespace Mervalo::Client::UI
