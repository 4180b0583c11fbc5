#pragma once
// MervaloGameDataStore: the signed-in player's identities, profile texts and wallet balances,
// shared by the shell and the downloaded game code, kept across launches.
//
// Nothing is cached in memory: every read asks the preference store (the two tokens: the
// protected credential store), so whatever any component wrote, in this run or an earlier one,
// is what the next read returns. Balances are 32-bit floats and read as 0 when negative.
// Every write commits the preference store before its events fire.
//
// Payout hold: while it is on, a write that would raise the playable balance is dropped whole
// (nothing stored, no event) and the largest such balance is kept back; releasing writes that
// balance to the four balance fields when it is still above the stored playable balance.
// Cancelling drops it. The hold lives only for the run of the app. Clear (logout) ends the hold
// and forgets the held balance, so it can never reach the wallet after logout.
//
// Events fire synchronously inside the writing call, after the save, in the order
// PlayableBalanceChanged, WalletChanged, DataChanged, then (profile summaries and Clear)
// ProfileChanged and a second DataChanged. An exception from a handler reaches the writer.
// All members are static. Main thread only.

#include <optional>
#include <string>
#include <string_view>

#include "backend/dto/ProfileDtos.h"
#include "backend/dto/WalletDtos.h"
#include "engine/event.h"

namespace Mervalo::Client::UI {

class MervaloGameDataStore final {
 public:
  static constexpr std::string_view PlayerIdKey = "mervalo.player-id";
  static constexpr std::string_view UserIdKey = "mervalo.user-id";
  static constexpr std::string_view SessionIdKey = "mervalo.session-id";
  static constexpr std::string_view AccessTokenKey = "mervalo.access-token";    // credential store
  static constexpr std::string_view RefreshTokenKey = "mervalo.refresh-token";  // credential store
  static constexpr std::string_view CashBalanceKey = "mervalo.wallet.cash";
  static constexpr std::string_view BonusBalanceKey = "mervalo.wallet.bonus";
  static constexpr std::string_view PlayableBalanceKey = "mervalo.wallet.playable";
  static constexpr std::string_view WithdrawableBalanceKey = "mervalo.wallet.withdrawable";
  static constexpr std::string_view WithdrawalEligibleBalanceKey =
      "mervalo.wallet.withdraw-eligible";
  static constexpr std::string_view DepositedAmountKey = "mervalo.profile.deposited";
  static constexpr std::string_view WinningsAmountKey = "mervalo.profile.winnings";
  static constexpr std::string_view AvatarUrlKey = "mervalo.profile.avatar-url";
  static constexpr std::string_view DisplayNameKey = "mervalo.profile.display-name";
  static constexpr std::string_view MobileNumberKey = "mervalo.profile.mobile-number";

  // The 15 entries in the order Clear deletes them.
  static constexpr std::string_view SessionKeys[] = {PlayerIdKey,
                                                     UserIdKey,
                                                     SessionIdKey,
                                                     AccessTokenKey,
                                                     RefreshTokenKey,
                                                     CashBalanceKey,
                                                     BonusBalanceKey,
                                                     PlayableBalanceKey,
                                                     WithdrawableBalanceKey,
                                                     WithdrawalEligibleBalanceKey,
                                                     DepositedAmountKey,
                                                     WinningsAmountKey,
                                                     AvatarUrlKey,
                                                     DisplayNameKey,
                                                     MobileNumberKey};

  MervaloGameDataStore() = delete;

  // The written playable balance (never below 0).
  static engine::Event<float> PlayableBalanceChanged;
  static engine::Event<> WalletChanged;
  static engine::Event<> ProfileChanged;
  static engine::Event<> DataChanged;

  static bool IsPayoutBalanceHoldActive();
  // Playable, else withdrawable, else cash, else 0.
  static float PlayableBalance();
  // Cash when the profile totals (deposited or winnings) are stored, else PlayableBalance.
  static float DisplayedCashBalance();
  // Withdraw-eligible, else winnings, else PlayableBalance.
  static float WithdrawalEligibleBalance();
  static float BonusBalance();
  // Withdrawable, else PlayableBalance.
  static float WithdrawableBalance();
  static std::string PlayerId();
  static std::string UserId();
  static std::string AccessToken();
  static std::string DisplayName();
  static std::string AvatarUrl();

  // Writes the balance (0 when negative) to cash, playable, withdrawable and withdraw-eligible.
  static void SetPlayableBalance(float balance);
  // An absent record does nothing.
  static void ApplyWalletSnapshot(const std::optional<Auth::WalletBalanceDto>& wallet);
  static void ApplyProfileSummary(const std::optional<Auth::PlayerProfileSummaryDto>& summary);
  // Writes each value that is not blank; the token goes to the credential store.
  static void ApplyIdentity(std::string_view playerId, std::string_view userId,
                            std::string_view displayName, std::string_view accessToken);
  // Deletes the 15 entries, ends the payout hold and forgets its held balance.
  static void Clear();

  static void BeginPayoutBalanceHold();
  static void ReleasePayoutBalanceHold();
  static void CancelPayoutBalanceHold();

 private:
  static bool TryHoldBalanceIncrease(float candidate);
  static void WriteBalanceFields(float playableBalance);
  static void PublishWalletChanged(float playableBalance, bool includePlayableEvent);
  static bool HasProfileTotals();

  static bool payoutBalanceHoldActive;
  static std::optional<float> heldPayoutBalanceValue;
};

}  // namespace Mervalo::Client::UI
