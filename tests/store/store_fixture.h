/*
 * Gives each store test its own fakes and a log of the store's events. The constructor installs
 * the fakes, then subscribes to the store's four static events. The destructor removes these
 * handlers, which capture `this` and would otherwise be called on a dead fixture by a later test.
 */
#pragma once
// Shared fixture of the player-store tests: fake preference and credential stores, and a record
// of the store's events in the order they fired ("Playable(12)", "Wallet", "Profile", "Data").

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "backend/MervaloGameDataStore.h"
#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_prefs.h"

namespace store_test {

class StoreFixture : public ::testing::Test {
 protected:
  using Store = Mervalo::Client::UI::MervaloGameDataStore;

  StoreFixture() : usePrefs_(prefs_), useCredentials_(credentials_) {
    // A hold is static state and outlives a test, so it is cancelled both before and after each
    // one.
    Store::CancelPayoutBalanceHold();
    playableId_ = Store::PlayableBalanceChanged.Add([this](float value) {
      std::ostringstream text;
      text << "Playable(" << value << ")";
      Record(text.str());
    });
    walletId_ = Store::WalletChanged.Add([this] { Record("Wallet"); });
    profileId_ = Store::ProfileChanged.Add([this] { Record("Profile"); });
    dataId_ = Store::DataChanged.Add([this] { Record("Data"); });
  }
  ~StoreFixture() override {
    Store::PlayableBalanceChanged.Remove(playableId_);
    Store::WalletChanged.Remove(walletId_);
    Store::ProfileChanged.Remove(profileId_);
    Store::DataChanged.Remove(dataId_);
    Store::CancelPayoutBalanceHold();
  }

  void Record(std::string event) {
    // Counts events fired while changes were still unsaved, so a test can demand that saving comes
    // first.
    if (prefs_.HasUnsavedChanges()) ++unsavedAtEvent_;
    events_.push_back(std::move(event));
  }
  int Count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events_) n += e == event;
    return n;
  }

  platform::FakePrefs prefs_;
  platform::FakeCredentialStore credentials_;
  // Declared after the fakes, so the installations end before the fakes are destroyed.
  platform::Prefs::Scoped usePrefs_;
  platform::CredentialStore::Scoped useCredentials_;
  std::vector<std::string> events_;
  int unsavedAtEvent_ = 0;

 private:
  std::uint64_t playableId_ = 0, walletId_ = 0, profileId_ = 0, dataId_ = 0;
};

}  // namespace store_test
