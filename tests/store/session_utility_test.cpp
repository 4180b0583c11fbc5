/*
 * Checks that MervaloSessionUtility passes balance and profile writes on to the store, tells the
 * views to redraw, and wipes the shared session at logout. A test places ViewProbe components in a
 * TestEngine scene, calls the utility, then compares the probes' runs with the store events that
 * StoreFixture records. The two logs are separate because a payout hold keeps back events but not
 * redraws. Two logout tests seed entries with FillSession and check them with ExpectSessionGone,
 * one without and one with an AuthManager in the scene.
 */
#include "backend/MervaloSessionUtility.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/AuthManager.h"
#include "base/fake/fake_environment.h"
#include "engine/game_object.h"
#include "store_fixture.h"
#include "support/engine_test_support.h"

namespace {

using Mervalo::Client::Auth::WalletBalanceDto;
using Mervalo::Client::UI::MervaloSessionUtility;
using Store = Mervalo::Client::UI::MervaloGameDataStore;

// Stands in for a view of the game code: answers the three redraw messages and records each run
// as "<object>/<component label>:<message>".
class ViewProbe final : public engine::Component {
 public:
  ViewProbe(std::string typeName, std::string label, std::vector<std::string>* runs)
      : typeName_(std::move(typeName)), label_(std::move(label)), runs_(runs) {
    // Each handler captures `message` by value, because the loop variable is gone by the time a
    // message arrives.
    for (const char* message :
         {"RefreshCachedBalanceView", "RefreshCachedProfileView", "RefreshHeader"})
      OnMessage(message, [this, message](engine::Component&) {
        runs_->push_back(gameObject().name() + "/" + label_ + ":" + message);
      });
  }
  // The test picks the name, so one probe class can pose as any view type. The returned view stays
  // valid while the component lives.
  std::string_view TypeName() const override { return typeName_; }

 private:
  std::string typeName_, label_;
  std::vector<std::string>* runs_;
};

// A view type that answers nothing.
class SilentView final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Game.MervaloWalletBalanceSync"; }
};

class SessionUtilityTest : public store_test::StoreFixture {
 protected:
  SessionUtilityTest() : useEnvironment_(environment_) {}

  ViewProbe* AddView(engine::GameObject* object, const std::string& typeName,
                     const std::string& label) {
    return object->AddComponent<ViewProbe>(typeName, label, &runs_);
  }
  int Runs(const std::string& run) const {
    int n = 0;
    for (const auto& r : runs_) n += r == run;
    return n;
  }

  // Every session, profile and wallet entry, plus entries that logout must keep.
  void FillSession() {
    // These writes bypass the store, so they fire none of its events and the tests can count those
    // of the logout alone.
    for (const std::string_view key : Store::SessionKeys) prefs_.SetString(key, "x");
    prefs_.SetFloat("mervalo.wallet.cash", 70);
    credentials_.Write("mervalo.access-token", "access-secret");
    credentials_.Write("mervalo.refresh-token", "refresh-secret");
    for (const char* key : kKept) prefs_.SetString(key, "keep");
    prefs_.Save();
  }
  void ExpectSessionGone() {
    for (const std::string_view key : Store::SessionKeys) EXPECT_FALSE(prefs_.HasKey(key)) << key;
    EXPECT_FALSE(credentials_.Read("mervalo.access-token"));
    EXPECT_FALSE(credentials_.Read("mervalo.refresh-token"));
    for (const char* key : kKept) EXPECT_EQ(prefs_.GetString(key), "keep") << key;
    // Fails when the logout deleted the entries but did not save.
    EXPECT_FALSE(prefs_.HasUnsavedChanges());
  }

  static constexpr const char* kKept[] = {"mervalo.device-id", "mervalo.install-device-id",
                                          "mervalo.guest-device-id",
                                          "mervalo.pending-referral-code"};

  // Members of this class are destroyed before those of StoreFixture, so components torn down with
  // the engine still find the fake stores installed.
  engine::testing::TestEngine engine_;
  platform::FakeEnvironment environment_;
  platform::Environment::Scoped useEnvironment_;
  std::vector<std::string> runs_;
};

TEST_F(SessionUtilityTest, MessagesReachViewsByExactSimpleTypeName) {
  auto* plain = engine::GameObject::Create("Plain");
  // The namespace before the last dot plays no part in the match: this name and the bare one on
  // "Hidden" both count.
  AddView(plain, "Game.UI.MervaloWalletBalanceSync", "sync");
  auto* hidden = engine::GameObject::Create("Hidden");
  AddView(hidden, "MervaloWalletBalanceSync", "sync");
  hidden->SetActive(false);
  auto* twice = engine::GameObject::Create("Twice");
  AddView(twice, "A.MervaloWalletBalanceSync", "first");
  AddView(twice, "B.MervaloWalletBalanceSync", "second");
  auto* mixed = engine::GameObject::Create("Mixed");
  AddView(mixed, "MervaloWalletBalanceSync", "sync");
  AddView(mixed, "Game.OtherPanel", "other");  // runs too: the message goes to the whole object
  // Near misses: one name differs in the case of a single letter, the other has a suffix.
  auto* near = engine::GameObject::Create("Near");
  AddView(near, "Game.mervaloWalletBalanceSync", "lower");
  AddView(near, "Game.MervaloWalletBalanceSyncV2", "longer");
  engine::GameObject::Create("Silent")->AddComponent<SilentView>();
  auto* disabled = engine::GameObject::Create("Disabled");
  AddView(disabled, "MervaloWalletBalanceSync", "sync")->SetEnabled(false);

  MervaloSessionUtility::SetPlayableBalance(5);
  EXPECT_EQ(Runs("Plain/sync:RefreshCachedBalanceView"), 1);
  EXPECT_EQ(Runs("Hidden/sync:RefreshCachedBalanceView"), 1);
  // Each of the two matching components causes a message to the whole object, so both probes run
  // twice.
  EXPECT_EQ(Runs("Twice/first:RefreshCachedBalanceView"), 2);
  EXPECT_EQ(Runs("Twice/second:RefreshCachedBalanceView"), 2);
  EXPECT_EQ(Runs("Mixed/sync:RefreshCachedBalanceView"), 1);
  EXPECT_EQ(Runs("Mixed/other:RefreshCachedBalanceView"), 1);
  EXPECT_EQ(Runs("Disabled/sync:RefreshCachedBalanceView"), 1);
  // The sum is 1 for Plain, 1 for Hidden, 4 for Twice, 2 for Mixed and 1 for Disabled.
  EXPECT_EQ(runs_.size(), 9u);  // nothing reached "Near"
}

TEST_F(SessionUtilityTest, RefreshProfileViewsAddressesPanelsThenHeaders) {
  // The header is created first, so the expected order, panel before header, cannot come from the
  // order of creation.
  AddView(engine::GameObject::Create("Header"), "Game.MervaloLobbyProfileSync", "header");
  AddView(engine::GameObject::Create("Panel"), "Game.MervaloProfilePanel", "panel");
  AddView(engine::GameObject::Create("Wallet"), "Game.MervaloWalletBalanceSync", "wallet");
  MervaloSessionUtility::RefreshProfileViews();
  EXPECT_EQ(runs_, (std::vector<std::string>{"Panel/panel:RefreshCachedProfileView",
                                             "Header/header:RefreshHeader"}));
}

TEST_F(SessionUtilityTest, WritesRefreshWalletViewsEvenWhenHeldButNotForAbsentRecords) {
  AddView(engine::GameObject::Create("Wallet"), "MervaloWalletBalanceSync", "w");
  const std::string run = "Wallet/w:RefreshCachedBalanceView";
  MervaloSessionUtility::ApplyWalletSnapshot(std::nullopt);
  MervaloSessionUtility::ApplyProfileSummary(std::nullopt);
  EXPECT_EQ(Runs(run), 0);
  EXPECT_TRUE(events_.empty());

  // The hold is static state of the store and is still on when the test ends; StoreFixture cancels
  // it.
  Store::BeginPayoutBalanceHold();
  MervaloSessionUtility::SetPlayableBalance(80);
  WalletBalanceDto wallet;
  wallet.withdrawableBalance = 90;
  MervaloSessionUtility::ApplyWalletSnapshot(wallet);
  MervaloSessionUtility::ApplyProfileSummary(
      Mervalo::Client::Auth::PlayerProfileSummaryDto{.wallet = wallet});
  EXPECT_EQ(Runs(run), 3);
  EXPECT_TRUE(events_.empty());  // all three held back
  // Neither 80 nor 90 was stored, so the balance still reads as 0.
  EXPECT_EQ(MervaloSessionUtility::GetPlayableBalance(), 0);
}

TEST_F(SessionUtilityTest, PlayableBalanceEventIsTheStoresOwn) {
  std::vector<float> seen;
  // Added through the utility and removed through the store with the same id, which works only if
  // both names refer to one event.
  const auto id = MervaloSessionUtility::PlayableBalanceChanged.Add(
      std::function<void(float)>([&](float v) { seen.push_back(v); }));
  Store::SetPlayableBalance(7);
  EXPECT_TRUE(Store::PlayableBalanceChanged.Remove(id));
  Store::SetPlayableBalance(8);
  EXPECT_EQ(seen, std::vector<float>{7});
  prefs_.SetFloat("mervalo.wallet.cash", 100);
  prefs_.SetFloat("mervalo.profile.winnings", 30);
  // With no eligible amount stored, the winnings of 30 are the answer.
  prefs_.DeleteKey("mervalo.wallet.withdraw-eligible");
  EXPECT_EQ(MervaloSessionUtility::GetDisplayedCashBalance(), 100);
  EXPECT_EQ(MervaloSessionUtility::GetWithdrawalEligibleBalance(), 30);
  EXPECT_EQ(MervaloSessionUtility::GetPlayableBalance(), 8);
}

TEST_F(SessionUtilityTest, ClearSharedSessionWithoutAnOlderManager) {
  AddView(engine::GameObject::Create("Wallet"), "MervaloWalletBalanceSync", "w");
  FillSession();
  MervaloSessionUtility::ClearSharedSession();
  ExpectSessionGone();
  EXPECT_EQ(Count("Data"), 2);
  EXPECT_EQ(Count("Profile"), 1);
  EXPECT_EQ(Count("Playable(0)"), 1);
  EXPECT_EQ(runs_, std::vector<std::string>{"Wallet/w:RefreshCachedBalanceView"});
}

TEST_F(SessionUtilityTest, ClearSharedSessionWithAnOlderManager) {
  AddView(engine::GameObject::Create("Wallet"), "MervaloWalletBalanceSync", "w");
  FillSession();
  // An inactive manager is not the one the logout uses.
  auto* inactiveObject = engine::GameObject::Create("OldAuth");
  inactiveObject->SetActive(false);
  auto* inactive = inactiveObject->AddComponent<AuthManager>();
  inactive->jwtToken = "stays";

  auto* manager = engine::GameObject::Create("Auth")->AddComponent<AuthManager>();
  EXPECT_TRUE(manager->HasActiveSession());  // restored from the stored token at wake
  EXPECT_TRUE(manager->UsesSharedWallet());
  // Set after the wake, so the session was restored from the shared keys, while the logout must
  // also clear the keys under this prefix. The spaces are trimmed: the entries below start with
  // "legacy.".
  manager->sessionKeyPrefix = " legacy ";
  prefs_.SetString("legacy.player-id", "old");
  prefs_.SetFloat("legacy.wallet.cash", 3);
  prefs_.SetString("legacy.device-id", "legacy-device");
  credentials_.Write("legacy.access-token", "legacy-secret");
  // Drops whatever was recorded during setup, which leaves the logout's events to count.
  events_.clear();

  MervaloSessionUtility::ClearSharedSession();
  ExpectSessionGone();
  EXPECT_FALSE(manager->HasActiveSession());
  EXPECT_EQ(manager->currentUserId, "");
  EXPECT_EQ(manager->currentBalance, 0);
  EXPECT_FALSE(manager->UsesSharedWallet());
  EXPECT_FALSE(prefs_.HasKey("legacy.player-id"));
  EXPECT_FALSE(prefs_.HasKey("legacy.wallet.cash"));
  EXPECT_EQ(prefs_.GetString("legacy.device-id"), "legacy-device");
  EXPECT_FALSE(credentials_.Read("legacy.access-token"));
  EXPECT_EQ(inactive->jwtToken, "stays");
  EXPECT_EQ(Count("Data"), 4);  // the store is cleared twice over
  EXPECT_EQ(Count("Profile"), 2);
  // Although the store is cleared twice, the wallet view is told once.
  EXPECT_EQ(runs_, std::vector<std::string>{"Wallet/w:RefreshCachedBalanceView"});
}

TEST_F(SessionUtilityTest, AHoldBegunBeforeLogoutNeverWritesAfterIt) {
  auto* manager = engine::GameObject::Create("Auth")->AddComponent<AuthManager>();
  // Both passes share one manager; switching its object off makes the logout of the first pass
  // take the store-only path.
  for (const bool withManager : {false, true}) {
    SCOPED_TRACE(withManager ? "with AuthManager" : "store only");
    manager->gameObject().SetActive(withManager);
    // 50 is the balance before, 80 waits in the manager and 90 in the store, so a value that
    // reappears names its source.
    prefs_.SetFloat("mervalo.wallet.playable", 50);
    manager->currentBalance = 50;
    if (withManager) {
      manager->BeginHoldPayoutBalance();
      manager->SetCurrentBalance(80);  // kept back by the manager
    }
    Store::BeginPayoutBalanceHold();
    MervaloSessionUtility::SetPlayableBalance(90);  // kept back by the store

    MervaloSessionUtility::ClearSharedSession();
    EXPECT_FALSE(Store::IsPayoutBalanceHoldActive());
    // Drops the logout's own events, so anything recorded from here on comes from the releases
    // below.
    events_.clear();
    // A release would apply the amount kept back. After a logout none may be left, or the 90 or 80
    // of the signed-out player would be written again.
    Store::ReleasePayoutBalanceHold();
    if (withManager) manager->ReleaseHeldPayoutBalance();
    EXPECT_FALSE(prefs_.HasKey("mervalo.wallet.playable"));
    EXPECT_FALSE(prefs_.HasKey("mervalo.wallet.cash"));
    EXPECT_TRUE(events_.empty());
    if (withManager) {
      EXPECT_EQ(manager->currentBalance, 0);
    }
  }
}

}  // namespace
