#include "login/MervaloLoginSessionStore.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/errors.h"
#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_prefs.h"
#include "base/fake/fake_random.h"
#include "base/log.h"
#include "platform/fake/fake_device.h"

namespace {

using Mervalo::Client::Auth::LoginResponseDto;
using Store = Mervalo::Client::Auth::MervaloLoginSessionStore;

// The first identifier a FakeRandom(0) gives.
constexpr const char* kHex0 = "000102030405060708090a0b0c0d0e0f";

class LoginSessionStoreTest : public ::testing::Test {
 protected:
  LoginSessionStoreTest()
      : usePrefs_(prefs_),
        useCredentials_(credentials_),
        useDevice_(device_),
        useRandom_(random_) {}

  std::string Pref(std::string_view key) const { return prefs_.GetString(key, "<absent>"); }

  platform::FakePrefs prefs_;
  platform::FakeCredentialStore credentials_;
  platform::FakeDevice device_;
  platform::FakeRandom random_;
  platform::Prefs::Scoped usePrefs_;
  platform::CredentialStore::Scoped useCredentials_;
  platform::Device::Scoped useDevice_;
  platform::Random::Scoped useRandom_;
  platform::CapturingLogSink log_;
};

struct IdentitySourceCase {
  const char* name;
  std::optional<std::string> settingsIdentity;
  const char* bridgeFailure;  // nullptr: the bridge answers
  std::string uniqueIdentifier;
  std::string expected;
};

TEST_F(LoginSessionStoreTest, StableIdentitySources) {
  const std::string generated = std::string("unity-device-") + kHex0;
  const IdentitySourceCase cases[] = {
      {"settings identity", "abc123", nullptr, "sys-1", "unity-android-abc123"},
      {"settings identity kept exactly", " Ab-9 ", nullptr, "sys-1", "unity-android- Ab-9 "},
      {"placeholder refused", "9774d56d682e549c", nullptr, "sys-1", "unity-system-sys-1"},
      {"placeholder refused in capitals", "9774D56D682E549C", nullptr, "sys-1",
       "unity-system-sys-1"},
      {"blank settings identity", "  ", nullptr, "sys-1", "unity-system-sys-1"},
      {"no settings identity", std::nullopt, nullptr, "sys-1", "unity-system-sys-1"},
      {"bridge fails", "abc123", "no activity", "sys-1", "unity-system-sys-1"},
      {"n/a refused", std::nullopt, nullptr, "n/a", generated},
      {"N/A accepted", std::nullopt, nullptr, "N/A", "unity-system-N/A"},
      {"blank device identifier", std::nullopt, nullptr, " ", generated},
      {"bridge fails and n/a", "abc123", "no activity", "n/a", generated},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FakeRandom random(0);
    platform::Random::Scoped useRandom(random);
    device_.settingsIdentity = c.settingsIdentity;
    device_.uniqueDeviceIdentifier = c.uniqueIdentifier;
    device_.FailBridge("SettingsIdentity", c.bridgeFailure ? c.bridgeFailure : "");
    log_.Clear();
    EXPECT_EQ(Store::ResolveStableDeviceId(), c.expected);
    EXPECT_TRUE(prefs_.Entries().empty());  // stores nothing
    const auto warnings = log_.Texts(platform::LogLevel::Warning);
    if (c.bridgeFailure) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0], "[MervaloLoginFlow] Failed to read ANDROID_ID, falling back: " +
                                 std::string(c.bridgeFailure));
    } else {
      EXPECT_TRUE(warnings.empty());
    }
  }
}

TEST_F(LoginSessionStoreTest, GenerateDeviceIdUsesTheDefaultPrefixWhenBlank) {
  EXPECT_EQ(Store::GenerateDeviceId(" "), std::string("unity-device-") + kHex0);
  EXPECT_EQ(Store::GenerateDeviceId("x-"), "x-101112131415161718191a1b1c1d1e1f");
}

TEST_F(LoginSessionStoreTest, InstallIdentityOnAnEmptyStoreIsWrittenTwiceThenKept) {
  device_.settingsIdentity = "abc123";
  EXPECT_EQ(Store::GetOrCreateLoginDeviceId(), "unity-android-abc123");
  EXPECT_EQ(Pref("mervalo.install-device-id"), "unity-android-abc123");
  EXPECT_EQ(Pref("mervalo.device-id"), "unity-android-abc123");
  EXPECT_FALSE(prefs_.HasUnsavedChanges());

  const int saves = prefs_.SaveCount();
  device_.settingsIdentity = "other";
  EXPECT_EQ(Store::GetOrCreateLoginDeviceId(), "unity-android-abc123");
  EXPECT_EQ(prefs_.SaveCount(), saves);  // nothing written the second time
}

TEST_F(LoginSessionStoreTest, InstallIdentityFromTheStoredDeviceIdentity) {
  struct Case {
    const char* stored;
    std::string install;
    std::string device;
  };
  const Case cases[] = {
      {"legacy-1", "legacy-1", "legacy-1"},
      // A guest identity stays where it is; phone logins get a stable identity of their own.
      {"unity-guest-device-00112233445566778899aabbccddeeff", "unity-android-abc",
       "unity-guest-device-00112233445566778899aabbccddeeff"},
      {"UNITY-GUEST-DEVICE-00112233445566778899AABBCCDDEEFF", "unity-android-abc",
       "UNITY-GUEST-DEVICE-00112233445566778899AABBCCDDEEFF"},
  };
  device_.settingsIdentity = "abc";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    prefs_.DeleteAll();
    prefs_.SetString("mervalo.device-id", c.stored);
    EXPECT_EQ(Store::GetOrCreateInstallDeviceId(), c.install);
    EXPECT_EQ(Pref("mervalo.install-device-id"), c.install);
    EXPECT_EQ(Pref("mervalo.device-id"), c.device);
    EXPECT_FALSE(prefs_.HasUnsavedChanges());
  }
}

TEST_F(LoginSessionStoreTest, GuestAndDeviceIdentitiesAreCreatedOnceAndCommitted) {
  const std::string guest = Store::GetOrCreateGuestDeviceId();
  EXPECT_EQ(guest, std::string("unity-guest-device-") + kHex0);
  EXPECT_EQ(Pref("mervalo.guest-device-id"), guest);
  EXPECT_EQ(Store::GetOrCreateGuestDeviceId(), guest);

  const std::string device = Store::GetOrCreateDeviceId();
  EXPECT_EQ(device, "unity-device-101112131415161718191a1b1c1d1e1f");
  EXPECT_EQ(Store::GetOrCreateDeviceId(), device);
  EXPECT_EQ(Pref("mervalo.device-id"), device);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
  EXPECT_EQ(Pref("mervalo.install-device-id"), "<absent>");
}

TEST_F(LoginSessionStoreTest, SaveSessionStoresTokensOnlyInTheCredentialStore) {
  LoginResponseDto login;
  login.userId = "u1";
  login.tokens.emplace();
  login.tokens->accessToken = "access-secret";
  login.tokens->refreshToken = "refresh-secret";
  login.session.emplace();
  login.session->sessionId = "s1";
  login.session->playerId = "p1";  // used: the answer has no player identity of its own

  Store::SaveSession(login, "dev-1");
  EXPECT_EQ(Pref("mervalo.device-id"), "dev-1");
  EXPECT_EQ(Pref("mervalo.player-id"), "p1");
  EXPECT_EQ(Pref("mervalo.user-id"), "u1");
  EXPECT_EQ(Pref("mervalo.session-id"), "s1");
  EXPECT_EQ(credentials_.Read("mervalo.access-token"), "access-secret");
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "refresh-secret");
  EXPECT_FALSE(prefs_.HasKey("mervalo.access-token"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.refresh-token"));
  EXPECT_EQ(prefs_.SaveCount(), 1);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
  EXPECT_TRUE(Store::HasSavedSession());

  // An empty player identity in the answer is stored as it is; absent records give "".
  LoginResponseDto bare;
  bare.playerId = "";
  bare.session.emplace();
  bare.session->playerId = "p2";
  Store::SaveSession(bare, "dev-2");
  EXPECT_EQ(Pref("mervalo.player-id"), "");
  EXPECT_EQ(Pref("mervalo.user-id"), "");
  EXPECT_EQ(Pref("mervalo.session-id"), "");
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "");
  EXPECT_FALSE(Store::HasSavedSession());
}

TEST_F(LoginSessionStoreTest, HasSavedSessionNeedsBothDeviceIdentityAndRefreshToken) {
  struct Case {
    std::optional<std::string> device;
    std::optional<std::string> refresh;
    bool expected;
  };
  const Case cases[] = {
      {"d", "r", true},  {"d", "", false},           {"d", std::nullopt, false},
      {" ", "r", false}, {std::nullopt, "r", false}, {"d", "\t ", false},
  };
  for (const auto& c : cases) {
    prefs_.DeleteAll();
    credentials_.Delete("mervalo.refresh-token");
    if (c.device) prefs_.SetString("mervalo.device-id", *c.device);
    if (c.refresh) credentials_.Write("mervalo.refresh-token", *c.refresh);
    EXPECT_EQ(Store::HasSavedSession(), c.expected)
        << c.device.value_or("<none>") << " / " << c.refresh.value_or("<none>");
  }
}

TEST_F(LoginSessionStoreTest, ClearSessionKeepsIdentitiesAndPendingCode) {
  const char* kept[] = {"mervalo.device-id", "mervalo.install-device-id", "mervalo.guest-device-id",
                        "mervalo.pending-referral-code", "mervalo.wallet.cash"};
  const char* gone[] = {"mervalo.player-id",          "mervalo.user-id",
                        "mervalo.session-id",         "mervalo.profile.display-name",
                        "mervalo.profile.avatar-url", "mervalo.profile.mobile-number"};
  for (const char* key : kept) prefs_.SetString(key, "v");
  for (const char* key : gone) prefs_.SetString(key, "v");
  credentials_.Write("mervalo.access-token", "a");
  credentials_.Write("mervalo.refresh-token", "r");

  Store::ClearSession();
  for (const char* key : kept) EXPECT_TRUE(prefs_.HasKey(key)) << key;
  for (const char* key : gone) EXPECT_FALSE(prefs_.HasKey(key)) << key;
  EXPECT_TRUE(credentials_.Entries().empty());
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
  EXPECT_FALSE(Store::HasSavedSession());
}

TEST(LoginSessionStoreRefusedRefresh, DecidedByStatusAndPathFields) {
  using platform::InvalidOperationError;
  const std::string message = "Request to /api/auth/refresh failed: 401 Unauthorized";
  struct Case {
    const char* name;
    std::exception_ptr failure;
    bool expected;
  };
  const Case cases[] = {
      {"refresh answered 401",
       std::make_exception_ptr(InvalidOperationError(message, 401, "/api/auth/refresh")), true},
      {"path in capitals",
       std::make_exception_ptr(InvalidOperationError(
           "Request to /API/AUTH/REFRESH failed: 401 Unauthorized", 401, "/API/AUTH/REFRESH")),
       true},
      {"status 4010",
       std::make_exception_ptr(InvalidOperationError(
           "Request to /api/auth/refresh failed: 4010 Unauthorized", 4010, "/api/auth/refresh")),
       false},
      {"other path",
       std::make_exception_ptr(InvalidOperationError(
           "Request to /api/lobby failed: 401 Unauthorized", 401, "/api/lobby")),
       false},
      {"refresh answered 500 with a message holding ' 401 '",
       std::make_exception_ptr(InvalidOperationError(
           "Request to /api/auth/refresh failed: 500 code 401 here", 500, "/api/auth/refresh")),
       false},
      {"time-out",
       std::make_exception_ptr(InvalidOperationError(
           "Request to /api/auth/refresh failed: 0 Request timeout", 0, "/api/auth/refresh")),
       false},
      {"invalid operation without a request (refused address)",
       std::make_exception_ptr(InvalidOperationError(message)), false},
      {"other kind with the same message", std::make_exception_ptr(std::runtime_error(message)),
       false},
      {"not an exception", std::make_exception_ptr(401), false},
      {"no failure", std::exception_ptr(), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Store::IsUnauthorizedRefreshFailure(c.failure), c.expected) << c.name;
  }
  EXPECT_TRUE(Store::IsUnauthorizedRefreshFailure(
      InvalidOperationError(message, 401, "/api/auth/refresh")));
}

}  // namespace
