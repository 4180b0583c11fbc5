#include "backend/MervaloGameDataStore.h"

#include <algorithm>

#include "base/credentials.h"
#include "base/prefs.h"
#include "base/text.h"

namespace Mervalo::Client::UI {

using platform::CredentialStore;
using platform::Prefs;
namespace Text = platform::Text;

engine::Event<float> MervaloGameDataStore::PlayableBalanceChanged;
engine::Event<> MervaloGameDataStore::WalletChanged;
engine::Event<> MervaloGameDataStore::ProfileChanged;
engine::Event<> MervaloGameDataStore::DataChanged;
bool MervaloGameDataStore::payoutBalanceHoldActive = false;
std::optional<float> MervaloGameDataStore::heldPayoutBalanceValue;

namespace {

// Negative (and not-a-number) amounts count as 0.
float NonNegative(float value) { return value >= 0 ? value : 0.0f; }

float ClampInto(float value, float high) {
  if (!(value >= 0)) return 0;
  return std::min(value, high);
}

float Stored(std::string_view key, float fallback) {
  return Prefs::Current().GetFloat(key, fallback);
}

void SetIfNotBlank(std::string_view key, const std::optional<std::string>& value) {
  if (!Text::IsBlank(value)) Prefs::Current().SetString(key, *value);
}

}  // namespace

bool MervaloGameDataStore::IsPayoutBalanceHoldActive() { return payoutBalanceHoldActive; }

float MervaloGameDataStore::PlayableBalance() {
  return NonNegative(
      Stored(PlayableBalanceKey, Stored(WithdrawableBalanceKey, Stored(CashBalanceKey, 0))));
}

float MervaloGameDataStore::DisplayedCashBalance() {
  if (HasProfileTotals()) return NonNegative(Stored(CashBalanceKey, 0));
  return PlayableBalance();
}

float MervaloGameDataStore::WithdrawalEligibleBalance() {
  Prefs& prefs = Prefs::Current();
  if (prefs.HasKey(WithdrawalEligibleBalanceKey))
    return NonNegative(Stored(WithdrawalEligibleBalanceKey, 0));
  if (prefs.HasKey(WinningsAmountKey)) return NonNegative(Stored(WinningsAmountKey, 0));
  return PlayableBalance();
}

float MervaloGameDataStore::BonusBalance() { return NonNegative(Stored(BonusBalanceKey, 0)); }

float MervaloGameDataStore::WithdrawableBalance() {
  return NonNegative(Stored(WithdrawableBalanceKey, PlayableBalance()));
}

std::string MervaloGameDataStore::PlayerId() { return Prefs::Current().GetString(PlayerIdKey); }
std::string MervaloGameDataStore::UserId() { return Prefs::Current().GetString(UserIdKey); }
std::string MervaloGameDataStore::AccessToken() {
  return CredentialStore::Current().Read(AccessTokenKey).value_or("");
}
std::string MervaloGameDataStore::DisplayName() {
  return Prefs::Current().GetString(DisplayNameKey);
}
std::string MervaloGameDataStore::AvatarUrl() { return Prefs::Current().GetString(AvatarUrlKey); }

void MervaloGameDataStore::SetPlayableBalance(float balance) {
  const float b = NonNegative(balance);
  if (TryHoldBalanceIncrease(b)) return;
  WriteBalanceFields(b);
  Prefs::Current().Save();
  PublishWalletChanged(b, true);
}

void MervaloGameDataStore::ApplyWalletSnapshot(
    const std::optional<Auth::WalletBalanceDto>& wallet) {
  if (!wallet) return;
  const float p = NonNegative(wallet->withdrawableBalance);
  if (TryHoldBalanceIncrease(p)) return;

  const float cash = NonNegative(wallet->cashBalance);
  const float eligible = ClampInto(Stored(WithdrawalEligibleBalanceKey, p), cash);
  Prefs& prefs = Prefs::Current();
  prefs.SetFloat(CashBalanceKey, cash);
  prefs.SetFloat(BonusBalanceKey, NonNegative(wallet->bonusBalance));
  prefs.SetFloat(PlayableBalanceKey, p);
  prefs.SetFloat(WithdrawableBalanceKey, p);
  prefs.SetFloat(WithdrawalEligibleBalanceKey, eligible);
  prefs.SetFloat(DepositedAmountKey, NonNegative(cash - eligible));
  prefs.SetFloat(WinningsAmountKey, eligible);
  SetIfNotBlank(PlayerIdKey, wallet->playerId);
  SetIfNotBlank(UserIdKey, wallet->userId);
  prefs.Save();
  PublishWalletChanged(p, true);
}

void MervaloGameDataStore::ApplyProfileSummary(
    const std::optional<Auth::PlayerProfileSummaryDto>& summary) {
  if (!summary) return;
  const std::optional<Auth::WalletBalanceDto>& wallet = summary->wallet;

  const float cash = NonNegative(wallet ? wallet->cashBalance : Stored(CashBalanceKey, 0));
  const float eligible = ClampInto(summary->withdrawalEligibleBalance, cash);
  const float deposited = NonNegative(cash - eligible);
  // Unlike the read chain, this one ends in 0, not in the cash balance.
  const float p =
      NonNegative(wallet ? wallet->withdrawableBalance
                         : Stored(PlayableBalanceKey, Stored(WithdrawableBalanceKey, 0)));
  if (TryHoldBalanceIncrease(p)) return;
  const float bonus = wallet ? wallet->bonusBalance : Stored(BonusBalanceKey, 0);

  Prefs& prefs = Prefs::Current();
  prefs.SetFloat(CashBalanceKey, cash);
  prefs.SetFloat(BonusBalanceKey, NonNegative(bonus));
  prefs.SetFloat(PlayableBalanceKey, p);
  prefs.SetFloat(WithdrawableBalanceKey, p);
  prefs.SetFloat(WithdrawalEligibleBalanceKey, eligible);
  prefs.SetFloat(DepositedAmountKey, deposited);
  prefs.SetFloat(WinningsAmountKey, eligible);
  if (const auto& profile = summary->profile) {
    SetIfNotBlank(PlayerIdKey, profile->playerId);
    SetIfNotBlank(UserIdKey, profile->userId);
    SetIfNotBlank(DisplayNameKey, profile->displayName);
    SetIfNotBlank(AvatarUrlKey, profile->avatarUrl);
    SetIfNotBlank(MobileNumberKey, profile->mobileNumber);
  }
  prefs.Save();
  PublishWalletChanged(p, true);
  ProfileChanged();
  DataChanged();
}

void MervaloGameDataStore::ApplyIdentity(std::string_view playerId, std::string_view userId,
                                         std::string_view displayName,
                                         std::string_view accessToken) {
  Prefs& prefs = Prefs::Current();
  if (!Text::IsBlank(playerId)) prefs.SetString(PlayerIdKey, playerId);
  if (!Text::IsBlank(userId)) prefs.SetString(UserIdKey, userId);
  if (!Text::IsBlank(displayName)) prefs.SetString(DisplayNameKey, displayName);
  if (!Text::IsBlank(accessToken)) CredentialStore::Current().Write(AccessTokenKey, accessToken);
  prefs.Save();
  ProfileChanged();
  DataChanged();
}

void MervaloGameDataStore::Clear() {
  // Logout ends the hold: a balance kept back for this player must never be written later.
  CancelPayoutBalanceHold();
  Prefs& prefs = Prefs::Current();
  CredentialStore& credentials = CredentialStore::Current();
  for (const std::string_view key : SessionKeys) {
    // Tokens live in the credential store; a same-named preference entry (never written by this
    // app) is removed as well so that no token text can outlive the logout.
    if (key == AccessTokenKey || key == RefreshTokenKey) credentials.Delete(key);
    prefs.DeleteKey(key);
  }
  prefs.Save();
  PublishWalletChanged(0, true);
  ProfileChanged();
  DataChanged();
}

void MervaloGameDataStore::BeginPayoutBalanceHold() { payoutBalanceHoldActive = true; }

void MervaloGameDataStore::ReleasePayoutBalanceHold() {
  payoutBalanceHoldActive = false;
  if (!heldPayoutBalanceValue) return;
  const float held = *heldPayoutBalanceValue;
  heldPayoutBalanceValue.reset();
  if (!(held > PlayableBalance())) return;
  WriteBalanceFields(held);
  Prefs::Current().Save();
  PublishWalletChanged(held, true);
}

void MervaloGameDataStore::CancelPayoutBalanceHold() {
  payoutBalanceHoldActive = false;
  heldPayoutBalanceValue.reset();
}

bool MervaloGameDataStore::TryHoldBalanceIncrease(float candidate) {
  if (!payoutBalanceHoldActive) return false;
  const float p = PlayableBalance();
  if (candidate <= p) return false;
  heldPayoutBalanceValue = std::max(candidate, heldPayoutBalanceValue.value_or(p));
  return true;
}

void MervaloGameDataStore::WriteBalanceFields(float playableBalance) {
  Prefs& prefs = Prefs::Current();
  prefs.SetFloat(CashBalanceKey, playableBalance);
  prefs.SetFloat(PlayableBalanceKey, playableBalance);
  prefs.SetFloat(WithdrawableBalanceKey, playableBalance);
  prefs.SetFloat(WithdrawalEligibleBalanceKey, playableBalance);
}

void MervaloGameDataStore::PublishWalletChanged(float playableBalance, bool includePlayableEvent) {
  if (includePlayableEvent) PlayableBalanceChanged(NonNegative(playableBalance));
  WalletChanged();
  DataChanged();
}

bool MervaloGameDataStore::HasProfileTotals() {
  Prefs& prefs = Prefs::Current();
  return prefs.HasKey(DepositedAmountKey) || prefs.HasKey(WinningsAmountKey);
}

}  // namespace Mervalo::Client::UI
