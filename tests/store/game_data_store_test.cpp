#include "backend/MervaloGameDataStore.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace {

using Mervalo::Client::Auth::PlayerProfileDto;
using Mervalo::Client::Auth::PlayerProfileSummaryDto;
using Mervalo::Client::Auth::WalletBalanceDto;
using Store = Mervalo::Client::UI::MervaloGameDataStore;
using store_test::StoreFixture;

WalletBalanceDto Wallet(float cash, float withdrawable, float bonus = 0) {
  WalletBalanceDto wallet;
  wallet.cashBalance = cash;
  wallet.withdrawableBalance = withdrawable;
  wallet.bonusBalance = bonus;
  return wallet;
}

class GameDataStoreTest : public StoreFixture {};

TEST_F(GameDataStoreTest, ReadChains) {
  struct Case {
    const char* name;
    std::map<std::string, float> stored;
    float playable, displayedCash, eligible, bonus, withdrawable;
  };
  const Case cases[] = {
      {"nothing stored", {}, 0, 0, 0, 0, 0},
      {"only cash", {{"mervalo.wallet.cash", 40}}, 40, 40, 40, 0, 40},
      {"withdrawable before cash",
       {{"mervalo.wallet.cash", 50}, {"mervalo.wallet.withdrawable", 20}},
       20,
       20,
       20,
       0,
       20},
      {"playable first, withdrawable read on its own",
       {{"mervalo.wallet.playable", 10}, {"mervalo.wallet.withdrawable", 15}},
       10,
       10,
       10,
       0,
       15},
      {"profile totals show the cash",
       {{"mervalo.wallet.cash", 100},
        {"mervalo.wallet.playable", 30},
        {"mervalo.profile.winnings", 5}},
       30,
       100,
       5,
       0,
       30},
      {"deposited alone is a profile total",
       {{"mervalo.wallet.cash", 100},
        {"mervalo.wallet.playable", 30},
        {"mervalo.profile.deposited", 70}},
       30,
       100,
       30,
       0,
       30},
      {"no totals: displayed cash is the playable balance",
       {{"mervalo.wallet.cash", 100}, {"mervalo.wallet.playable", 30}},
       30,
       30,
       30,
       0,
       30},
      {"eligible before winnings",
       {{"mervalo.wallet.withdraw-eligible", 7},
        {"mervalo.profile.winnings", 9},
        {"mervalo.wallet.playable", 30}},
       30,
       0,
       7,
       0,
       30},
      {"negatives read as 0",
       {{"mervalo.wallet.playable", -5},
        {"mervalo.wallet.bonus", -2},
        {"mervalo.wallet.withdraw-eligible", -3},
        {"mervalo.wallet.withdrawable", -1}},
       0,
       0,
       0,
       0,
       0},
      {"negative cash with totals",
       {{"mervalo.wallet.cash", -8}, {"mervalo.profile.winnings", 1}},
       0,
       0,
       1,
       0,
       0},
      {"bonus", {{"mervalo.wallet.bonus", 12.5f}}, 0, 0, 0, 12.5f, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs_.DeleteAll();
    for (const auto& [key, value] : c.stored) prefs_.SetFloat(key, value);
    EXPECT_EQ(Store::PlayableBalance(), c.playable);
    EXPECT_EQ(Store::DisplayedCashBalance(), c.displayedCash);
    EXPECT_EQ(Store::WithdrawalEligibleBalance(), c.eligible);
    EXPECT_EQ(Store::BonusBalance(), c.bonus);
    EXPECT_EQ(Store::WithdrawableBalance(), c.withdrawable);
  }
  EXPECT_TRUE(events_.empty());
}

TEST_F(GameDataStoreTest, TextsReadEmptyWhenAbsentAndTokenComesFromTheCredentialStore) {
  EXPECT_EQ(Store::PlayerId(), "");
  EXPECT_EQ(Store::UserId(), "");
  EXPECT_EQ(Store::AccessToken(), "");
  EXPECT_EQ(Store::DisplayName(), "");
  EXPECT_EQ(Store::AvatarUrl(), "");
  prefs_.SetString("mervalo.access-token", "in-prefs");  // never read from there
  credentials_.Write("mervalo.access-token", "tok");
  EXPECT_EQ(Store::AccessToken(), "tok");
}

TEST_F(GameDataStoreTest, WalletSnapshotArithmetic) {
  struct Case {
    const char* name;
    std::optional<float> storedEligible;
    WalletBalanceDto wallet;
    // cash, bonus, playable, withdrawable, eligible, deposited, winnings
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"eligible from the playable balance",
       std::nullopt,
       Wallet(100, 60, 3),
       {100, 3, 60, 60, 60, 40, 60}},
      {"stored eligible clamped to the cash",
       150.0f,
       Wallet(100, 60),
       {100, 0, 60, 60, 100, 0, 100}},
      {"stored eligible kept", 25.0f, Wallet(100, 60), {100, 0, 60, 60, 25, 75, 25}},
      {"negative stored eligible", -4.0f, Wallet(100, 60), {100, 0, 60, 60, 0, 100, 0}},
      {"negative amounts", std::nullopt, Wallet(-10, -5, -1), {0, 0, 0, 0, 0, 0, 0}},
      {"playable above cash", std::nullopt, Wallet(20, 60), {20, 0, 60, 60, 20, 0, 20}},
  };
  const std::string_view keys[] = {"mervalo.wallet.cash",
                                   "mervalo.wallet.bonus",
                                   "mervalo.wallet.playable",
                                   "mervalo.wallet.withdrawable",
                                   "mervalo.wallet.withdraw-eligible",
                                   "mervalo.profile.deposited",
                                   "mervalo.profile.winnings"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs_.DeleteAll();
    if (c.storedEligible) prefs_.SetFloat("mervalo.wallet.withdraw-eligible", *c.storedEligible);
    Store::ApplyWalletSnapshot(c.wallet);
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_EQ(prefs_.GetFloat(keys[i], -99), c.expected[i]) << keys[i];
    EXPECT_FALSE(prefs_.HasUnsavedChanges());
  }
}

TEST_F(GameDataStoreTest, WalletSnapshotIdentitiesOnlyWhenNotBlank) {
  prefs_.SetString("mervalo.player-id", "old-p");
  prefs_.SetString("mervalo.user-id", "old-u");
  WalletBalanceDto wallet = Wallet(1, 1);
  wallet.playerId = " ";
  Store::ApplyWalletSnapshot(wallet);
  EXPECT_EQ(Store::PlayerId(), "old-p");
  EXPECT_EQ(Store::UserId(), "old-u");
  wallet.playerId = "p9";
  wallet.userId = "u9";
  Store::ApplyWalletSnapshot(wallet);
  EXPECT_EQ(Store::PlayerId(), "p9");
  EXPECT_EQ(Store::UserId(), "u9");
}

TEST_F(GameDataStoreTest, ProfileSummaryArithmetic) {
  struct Case {
    const char* name;
    std::map<std::string, float> stored;
    std::optional<WalletBalanceDto> wallet;
    float summaryEligible;
    std::vector<float>
        expected;  // cash, bonus, playable, withdrawable, eligible, deposited, winnings
  };
  const Case cases[] = {
      {"with wallet", {}, Wallet(100, 60, 4), 30, {100, 4, 60, 60, 30, 70, 30}},
      {"eligible clamped to the cash", {}, Wallet(100, 60), 500, {100, 0, 60, 60, 100, 0, 100}},
      {"negative eligible", {}, Wallet(100, 60), -1, {100, 0, 60, 60, 0, 100, 0}},
      {"without wallet: stored cash, playable and bonus",
       {{"mervalo.wallet.cash", 80}, {"mervalo.wallet.playable", 25}, {"mervalo.wallet.bonus", 6}},
       std::nullopt,
       10,
       {80, 6, 25, 25, 10, 70, 10}},
      {"without wallet: playable from the stored withdrawable",
       {{"mervalo.wallet.cash", 80}, {"mervalo.wallet.withdrawable", 15}},
       std::nullopt,
       0,
       {80, 0, 15, 15, 0, 80, 0}},
      {"without wallet: the chain ends in 0, not in the cash",
       {{"mervalo.wallet.cash", 80}},
       std::nullopt,
       90,
       {80, 0, 0, 0, 80, 0, 80}},
      {"nothing at all", {}, std::nullopt, 5, {0, 0, 0, 0, 0, 0, 0}},
  };
  const std::string_view keys[] = {"mervalo.wallet.cash",
                                   "mervalo.wallet.bonus",
                                   "mervalo.wallet.playable",
                                   "mervalo.wallet.withdrawable",
                                   "mervalo.wallet.withdraw-eligible",
                                   "mervalo.profile.deposited",
                                   "mervalo.profile.winnings"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs_.DeleteAll();
    for (const auto& [key, value] : c.stored) prefs_.SetFloat(key, value);
    PlayerProfileSummaryDto summary;
    summary.wallet = c.wallet;
    summary.withdrawalEligibleBalance = c.summaryEligible;
    summary.depositedAmount = 1234;  // not stored
    summary.winningsAmount = 4321;   // not stored
    Store::ApplyProfileSummary(summary);
    for (std::size_t i = 0; i < 7; ++i)
      EXPECT_EQ(prefs_.GetFloat(keys[i], -99), c.expected[i]) << keys[i];
  }
}

TEST_F(GameDataStoreTest, ProfileSummaryTextsOnlyWhenNotBlank) {
  prefs_.SetString("mervalo.profile.display-name", "Old Name");
  prefs_.SetString("mervalo.profile.mobile-number", "+911");
  PlayerProfileSummaryDto summary;
  summary.profile.emplace();
  summary.profile->playerId = "p1";
  summary.profile->userId = "u1";
  summary.profile->displayName = "  ";
  summary.profile->avatarUrl = "https://cdn/a.png";
  Store::ApplyProfileSummary(summary);
  EXPECT_EQ(Store::PlayerId(), "p1");
  EXPECT_EQ(Store::UserId(), "u1");
  EXPECT_EQ(Store::DisplayName(), "Old Name");
  EXPECT_EQ(Store::AvatarUrl(), "https://cdn/a.png");
  EXPECT_EQ(prefs_.GetString("mervalo.profile.mobile-number"), "+911");
}

TEST_F(GameDataStoreTest, ApplyIdentityWritesNonBlankValuesAndTheTokenToCredentials) {
  prefs_.SetString("mervalo.profile.display-name", "Kept");
  Store::ApplyIdentity("p1", "u1", " ", "secret-token");
  EXPECT_EQ(Store::PlayerId(), "p1");
  EXPECT_EQ(Store::UserId(), "u1");
  EXPECT_EQ(Store::DisplayName(), "Kept");
  EXPECT_EQ(Store::AccessToken(), "secret-token");
  EXPECT_FALSE(prefs_.HasKey("mervalo.access-token"));
  Store::ApplyIdentity("", "", "New", "");
  EXPECT_EQ(Store::PlayerId(), "p1");
  EXPECT_EQ(Store::DisplayName(), "New");
  EXPECT_EQ(Store::AccessToken(), "secret-token");
}

TEST_F(GameDataStoreTest, EventOrderAndCountOfEveryOperation) {
  PlayerProfileSummaryDto summary;
  summary.wallet = Wallet(10, 7);
  struct Case {
    const char* name;
    std::function<void()> run;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"SetPlayableBalance",
       [] { Store::SetPlayableBalance(12); },
       {"Playable(12)", "Wallet", "Data"}},
      {"SetPlayableBalance negative",
       [] { Store::SetPlayableBalance(-5); },
       {"Playable(0)", "Wallet", "Data"}},
      {"SetPlayableBalance unchanged value",
       [] { Store::SetPlayableBalance(50); },
       {"Playable(50)", "Wallet", "Data"}},
      {"ApplyWalletSnapshot",
       [] { Store::ApplyWalletSnapshot(Wallet(100, 60)); },
       {"Playable(60)", "Wallet", "Data"}},
      {"ApplyProfileSummary",
       [&] { Store::ApplyProfileSummary(summary); },
       {"Playable(7)", "Wallet", "Data", "Profile", "Data"}},
      {"ApplyIdentity", [] { Store::ApplyIdentity("p", "u", "n", "t"); }, {"Profile", "Data"}},
      {"Clear", [] { Store::Clear(); }, {"Playable(0)", "Wallet", "Data", "Profile", "Data"}},
      {"absent snapshot", [] { Store::ApplyWalletSnapshot(std::nullopt); }, {}},
      {"absent summary", [] { Store::ApplyProfileSummary(std::nullopt); }, {}},
      {"begin and cancel a hold",
       [] {
         Store::BeginPayoutBalanceHold();
         Store::CancelPayoutBalanceHold();
       },
       {}},
      {"write stopped by a hold",
       [] {
         Store::BeginPayoutBalanceHold();
         Store::SetPlayableBalance(80);
         Store::ApplyWalletSnapshot(Wallet(90, 90));
       },
       {}},
      {"release with a held value above the playable balance",
       [this] {
         Store::BeginPayoutBalanceHold();
         Store::SetPlayableBalance(80);
         events_.clear();
         Store::ReleasePayoutBalanceHold();
       },
       {"Playable(80)", "Wallet", "Data"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs_.DeleteAll();
    prefs_.SetFloat("mervalo.wallet.playable", 50);
    prefs_.Save();
    Store::CancelPayoutBalanceHold();
    events_.clear();
    c.run();
    EXPECT_EQ(events_, c.expected);
    Store::CancelPayoutBalanceHold();
  }
}

TEST_F(GameDataStoreTest, EventsFireAfterTheSave) {
  unsavedAtEvent_ = 0;
  Store::SetPlayableBalance(3);
  Store::ApplyWalletSnapshot(Wallet(5, 4));
  PlayerProfileSummaryDto summary;
  summary.profile.emplace();
  summary.profile->displayName = "N";
  Store::ApplyProfileSummary(summary);
  Store::ApplyIdentity("p", "u", "n", "t");
  Store::Clear();
  EXPECT_EQ(unsavedAtEvent_, 0);
  EXPECT_EQ(events_.size(), 18u);
}

// One step of a hold sequence, and the playable balance and events expected after it.
struct HoldStep {
  std::function<void()> run;
  float playable;  // -1: the entry is absent
  std::vector<std::string> events;
};

TEST_F(GameDataStoreTest, PayoutHoldSequences) {
  auto summaryRaising = [] {
    PlayerProfileSummaryDto summary;
    summary.wallet = Wallet(200, 90);
    summary.profile.emplace();
    summary.profile->displayName = "New Name";
    Store::ApplyProfileSummary(summary);
  };
  struct Case {
    const char* name;
    std::vector<HoldStep> steps;
  };
  const std::vector<Case> cases = {
      {"increases held, decreases written, release writes the largest",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(80); }, 50, {}},
        {[] { Store::SetPlayableBalance(70); }, 50, {}},
        {[] { Store::SetPlayableBalance(20); }, 20, {"Playable(20)", "Wallet", "Data"}},
        {Store::ReleasePayoutBalanceHold, 80, {"Playable(80)", "Wallet", "Data"}},
        {Store::ReleasePayoutBalanceHold, 80, {}}}},
      {"an equal value is written during a hold",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(50); }, 50, {"Playable(50)", "Wallet", "Data"}}}},
      {"a summary that raises the balance is dropped whole",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {summaryRaising, 50, {}},
        {[] { EXPECT_EQ(Store::DisplayName(), ""); }, 50, {}},  // the profile texts neither
        {Store::ReleasePayoutBalanceHold, 90, {"Playable(90)", "Wallet", "Data"}}}},
      {"release with the held value no longer above the balance",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(80); }, 50, {}},
        {[] { platform::Prefs::Current().SetFloat("mervalo.wallet.playable", 95); }, 95, {}},
        {Store::ReleasePayoutBalanceHold, 95, {}}}},
      {"cancel forgets the held value",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(80); }, 50, {}},
        {Store::CancelPayoutBalanceHold, 50, {}},
        {Store::ReleasePayoutBalanceHold, 50, {}}}},
      {"beginning again keeps the held value",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(80); }, 50, {}},
        {Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(60); }, 50, {}},
        {Store::ReleasePayoutBalanceHold, 80, {"Playable(80)", "Wallet", "Data"}}}},
      {"logout ends the hold: nothing is written after it",
       {{Store::BeginPayoutBalanceHold, 50, {}},
        {[] { Store::SetPlayableBalance(80); }, 50, {}},
        {Store::Clear, -1, {"Playable(0)", "Wallet", "Data", "Profile", "Data"}},
        {Store::ReleasePayoutBalanceHold, -1, {}},
        {[] { Store::SetPlayableBalance(5); }, 5, {"Playable(5)", "Wallet", "Data"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    prefs_.DeleteAll();
    prefs_.SetFloat("mervalo.wallet.playable", 50);
    Store::CancelPayoutBalanceHold();
    int index = 0;
    for (const auto& step : c.steps) {
      SCOPED_TRACE(index++);
      events_.clear();
      step.run();
      EXPECT_EQ(prefs_.GetFloat("mervalo.wallet.playable", -1), step.playable);
      EXPECT_EQ(events_, step.events);
    }
    Store::CancelPayoutBalanceHold();
  }
}

TEST_F(GameDataStoreTest, ReleaseWritesOnlyTheBalanceFieldsOfADroppedSnapshot) {
  prefs_.SetFloat("mervalo.wallet.playable", 50);
  Store::BeginPayoutBalanceHold();
  WalletBalanceDto wallet = Wallet(200, 90, 5);
  wallet.playerId = "p-new";
  Store::ApplyWalletSnapshot(wallet);
  EXPECT_TRUE(Store::IsPayoutBalanceHoldActive());
  Store::ReleasePayoutBalanceHold();
  EXPECT_FALSE(Store::IsPayoutBalanceHoldActive());
  for (const char* key : {"mervalo.wallet.cash", "mervalo.wallet.playable",
                          "mervalo.wallet.withdrawable", "mervalo.wallet.withdraw-eligible"})
    EXPECT_EQ(prefs_.GetFloat(key, -1), 90) << key;
  EXPECT_FALSE(prefs_.HasKey("mervalo.wallet.bonus"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.profile.deposited"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.player-id"));
}

TEST_F(GameDataStoreTest, ClearDeletesExactlyTheFifteenEntries) {
  for (const std::string_view key : Store::SessionKeys) prefs_.SetString(key, "x");
  credentials_.Write("mervalo.access-token", "a");
  credentials_.Write("mervalo.refresh-token", "r");
  const char* others[] = {"mervalo.device-id", "mervalo.install-device-id",
                          "mervalo.guest-device-id", "mervalo.pending-referral-code",
                          "Mervalo.BackendUrlOverride"};
  for (const char* key : others) prefs_.SetString(key, "keep");
  credentials_.Write("other.secret", "keep");

  Store::Clear();
  for (const char* key : others) EXPECT_EQ(prefs_.GetString(key), "keep") << key;
  EXPECT_EQ(prefs_.Entries().size(), std::size(others));
  EXPECT_FALSE(credentials_.Read("mervalo.access-token"));
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token"));
  EXPECT_EQ(credentials_.Read("other.secret"), "keep");
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
}

TEST_F(GameDataStoreTest, AHandlerExceptionReachesTheWriterAfterTheSave) {
  const auto id = Store::WalletChanged.Add(
      std::function<void()>([] { throw std::runtime_error("view failed"); }));
  EXPECT_THROW(Store::SetPlayableBalance(9), std::runtime_error);
  Store::WalletChanged.Remove(id);
  EXPECT_EQ(prefs_.SavedValue("mervalo.wallet.playable"), platform::FakePrefs::Value(9.0f));
  EXPECT_EQ(events_, (std::vector<std::string>{"Playable(9)", "Wallet"}));  // no DataChanged
}

}  // namespace
