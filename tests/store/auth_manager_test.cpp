// AuthManager against the development backend over TLS on loopback, in the engine's frame loop.

#include "backend/AuthManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloSessionUtility.h"
#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/fake/fake_random.h"
#include "base/log.h"
#include "devserver/dev_backend.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "login/MervaloLoginSessionStore.h"
#include "platform/fake/fake_device.h"
#include "platform/http.h"
#include "support/engine_test_support.h"

namespace {

using Mervalo::Client::Auth::WalletBalanceDto;
using Store = Mervalo::Client::UI::MervaloGameDataStore;
using devserver::Script;

// The manager reaches its surroundings through process-wide current objects, so the fixture
// installs a fake or local one for each and puts the old ones back afterwards. Tests start an
// operation on a manager, then run engine frames until a callback is recorded, and compare the
// manager's fields with the store, the preferences, the credentials and the log.
class AuthManagerTest : public ::testing::Test {
 protected:
  AuthManagerTest()
      : settings_(backend_.server().ClientSettings()),
        http_(engine_.clock()),
        usePrefs_(prefs_),
        useCredentials_(credentials_),
        useEnvironment_(environment_),
        useDevice_(device_),
        useRandom_(random_) {
    previousSettings_ = platform::HttpSettings::SetCurrent(&settings_);
    previousClient_ = platform::HttpClient::SetCurrent(&http_);
    // Requests advance from the engine's frame loop, so a test has to run frames before an answer
    // can reach the manager.
    pump_ = engine_.engine().AddPump([this] {
      http_.Pump();
      http_.Wait(1);
    });
    // Must be set before a manager is created, because the manager takes its backend address from
    // here when it wakes.
    environment_.Set("MERVALO_BACKEND_URL", backend_.BaseUrl());
    // The hold is static state of the store and outlives a test, so it is cleared both here and in
    // the destructor.
    Store::CancelPayoutBalanceHold();
  }
  ~AuthManagerTest() override {
    // The pump goes first because its lambda uses this fixture and its client. The previous client
    // and settings are put back while the local ones still exist, so the global pointers never
    // dangle.
    pump_.Reset();
    platform::HttpClient::SetCurrent(previousClient_);
    platform::HttpSettings::SetCurrent(previousSettings_);
    Store::CancelPayoutBalanceHold();
  }

  // A manager woken after `configure` set its scene fields, with its callbacks recorded.
  AuthManager* NewManager(const std::function<void(AuthManager&)>& configure = {}) {
    auto* object = engine::GameObject::Create("Auth");
    // An inactive object delays the wake of its component until SetActive(true), which gives
    // configure the chance to set fields that the wake reads. The callbacks are attached after the
    // wake, so nothing reported during it is recorded.
    object->SetActive(false);
    auto* manager = object->AddComponent<AuthManager>();
    if (configure) configure(*manager);
    object->SetActive(true);
    manager->OnLoginSuccess = [this](const std::string& token) { successes_.push_back(token); };
    manager->OnLoginError = [this](const std::string& error) { errors_.push_back(error); };
    return manager;
  }
  // Call this after starting a request. It waits for either list to grow past its present size, so
  // an outcome already recorded before the call does not count and the wait would run to its
  // limit. The step is the engine time that passes per frame.
  bool AwaitOutcome(double step = 0.001) {
    const std::size_t before = successes_.size() + errors_.size();
    return engine_.RunUntil([&] { return successes_.size() + errors_.size() > before; }, 20000,
                            step);
  }
  std::string LastError() const { return errors_.empty() ? "<none>" : errors_.back(); }
  // Searches from the newest request back and returns null if the path was never requested. The
  // pointer leads into requests_, which the next call overwrites, so use it before calling again.
  const devserver::Request* LastRequest(const std::string& path) {
    requests_ = backend_.server().Requests();
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
      if (it->path == path) return &*it;
    return nullptr;
  }
  bool AnyLogLineContains(std::string_view text) const {
    for (const auto& line : log_.Lines())
      if (line.text.find(text) != std::string::npos) return true;
    return false;
  }
  // A session of the backend's newer sign-in: its answer record as JSON.
  nlohmann::json IssueSharedSession(const std::string& provider, const std::string& deviceId) {
    // The player is changed before the login is issued. The cash of 42 is the balance that the
    // wallet tests expect back from the backend.
    return backend_.state().With([&](devserver::BackendState& state) {
      devserver::Player& player = state.NewPlayer(provider);
      player.deviceId = deviceId;
      player.cash = 42;
      return state.IssueLogin(player, provider, deviceId, false);
    });
  }

  // The order of these members matters. Settings come from the backend, the client needs the
  // engine's clock, and each Scoped member needs its fake. Destruction runs in reverse, so the
  // scopes end before the fakes they refer to.
  devserver::DevBackend backend_;
  platform::HttpSettings settings_;
  engine::testing::TestEngine engine_;
  platform::CurlHttpClient http_;
  platform::FakePrefs prefs_;
  platform::FakeCredentialStore credentials_;
  platform::FakeEnvironment environment_;
  platform::FakeDevice device_;
  platform::FakeRandom random_;
  platform::Prefs::Scoped usePrefs_;
  platform::CredentialStore::Scoped useCredentials_;
  platform::Environment::Scoped useEnvironment_;
  platform::Device::Scoped useDevice_;
  platform::Random::Scoped useRandom_;
  platform::CapturingLogSink log_;
  engine::HookRegistration pump_;
  std::vector<std::string> successes_, errors_;
  std::vector<devserver::Request> requests_;

 private:
  // Whatever was current before the fixture, kept so that the destructor can restore it.
  const platform::HttpSettings* previousSettings_ = nullptr;
  platform::HttpClient* previousClient_ = nullptr;
};

TEST_F(AuthManagerTest, RegisterThenLoginWriteThroughToTheStore) {
  AuthManager* manager = NewManager();
  EXPECT_EQ(manager->GetNormalizedBackendUrl(), backend_.BaseUrl());

  manager->Register("ann@example.com", "Ann", "pw-secret-1");
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_.size(), 1u) << LastError();
  const devserver::Request* request = LastRequest("/register");
  ASSERT_NE(request, nullptr);
  // Compared as text, so the order of the members is fixed as well as their values.
  EXPECT_EQ(request->body,
            R"({"email":"ann@example.com","username":"Ann","password":"pw-secret-1"})");
  EXPECT_EQ(request->Header("Content-Type")->value, "application/json");

  const std::string token = successes_[0];
  // From here on the same answer is looked for in each place it must reach: the manager's fields,
  // the shared store and the saved preferences.
  EXPECT_EQ(manager->jwtToken, token);
  EXPECT_FALSE(manager->isGuest);
  EXPECT_FALSE(manager->UsesSharedWallet());
  EXPECT_EQ(manager->currentUsername, "Ann");
  EXPECT_EQ(manager->currentBalance, 100);
  const std::string id = manager->currentUserId;
  EXPECT_TRUE(id.starts_with("player-"));
  EXPECT_EQ(Store::PlayerId(), id);
  EXPECT_EQ(Store::UserId(), id);
  EXPECT_EQ(Store::DisplayName(), "Ann");
  EXPECT_EQ(Store::AccessToken(), token);
  EXPECT_EQ(Store::PlayableBalance(), 100);
  // The default of -1 tells a missing entry apart from a stored amount.
  EXPECT_EQ(prefs_.GetFloat("mervalo.wallet.cash", -1), 100);
  // The access token must not land in the preferences; it belongs in the credential store.
  EXPECT_FALSE(prefs_.HasKey("mervalo.access-token"));
  // The sign-in has to save what it wrote, not just change it in memory.
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
  EXPECT_EQ(log_.Texts(platform::LogLevel::Info),
            std::vector<std::string>{"Auth OK user=Ann id=" + id + " bal=100 guest=False"});

  manager->Login("ann@example.com", "wrong");
  ASSERT_TRUE(AwaitOutcome());
  EXPECT_EQ(LastError(), "Invalid email or password");
  EXPECT_EQ(log_.Texts(platform::LogLevel::Warning),
            std::vector<std::string>{"Auth [/login] failed: Invalid email or password"});
  EXPECT_EQ(manager->jwtToken, token);  // a failure leaves the session as it was

  manager->Login("ann@example.com", "pw-secret-1");
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_.size(), 2u) << LastError();
  EXPECT_EQ(LastRequest("/login")->body, R"({"email":"ann@example.com","password":"pw-secret-1"})");
  // A second login gives the same player a new token, and the store must follow to the newer one.
  EXPECT_NE(successes_[1], token);
  EXPECT_EQ(manager->currentUserId, id);
  EXPECT_EQ(Store::AccessToken(), successes_[1]);

  // Covers the lines of all levels gathered so far, including those of the failed login.
  for (const std::string& secret : {std::string("pw-secret-1"), token, successes_[1]})
    EXPECT_FALSE(AnyLogLineContains(secret)) << "a log line holds a credential";
}

TEST_F(AuthManagerTest, GuestSignInUsesTheSharedGuestIdentity) {
  AuthManager* manager =
      NewManager([](AuthManager& m) { m.guestEndpoint = " api/mervalo/guest "; });
  EXPECT_EQ(manager->ResolveGuestEndpoint(), "/api/mervalo/guest");
  manager->Guest();
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_.size(), 1u) << LastError();
  // The id can be written out in full only because the fixture replaces the random and device
  // sources with fakes.
  const std::string guestId = "unity-guest-device-000102030405060708090a0b0c0d0e0f";
  EXPECT_EQ(LastRequest("/api/mervalo/guest")->body,
            R"({"deviceId":")" + guestId + R"(","platform":"android"})");
  EXPECT_EQ(prefs_.GetString("mervalo.guest-device-id"), guestId);
  EXPECT_TRUE(manager->isGuest);
  EXPECT_TRUE(log_.Contains(platform::LogLevel::Info, " guest=True"));
  // The login flow's guest identity is the same one.
  EXPECT_EQ(Mervalo::Client::Auth::MervaloLoginSessionStore::GetOrCreateGuestDeviceId(), guestId);

  manager->Guest();  // the same device signs in to the same player
  ASSERT_TRUE(AwaitOutcome());
  EXPECT_EQ(LastRequest("/api/mervalo/guest")->body,
            R"({"deviceId":")" + guestId + R"(","platform":"android"})");
}

// The fields are changed after the wake, and each change shows in the next call, so these helpers
// work from the current field values and not from a copy made at wake.
TEST_F(AuthManagerTest, SettingsRules) {
  AuthManager* manager = NewManager();
  struct EndpointCase {
    const char* value;
    const char* expected;
  };
  // A blank endpoint falls back to the default. Others are trimmed and get a leading slash only if
  // they lack one, so "guest" becomes "/guest" while " /g/x " becomes "/g/x".
  for (const auto& c :
       {EndpointCase{"", "/api/mervalo/guest"}, EndpointCase{"  ", "/api/mervalo/guest"},
        EndpointCase{"guest", "/guest"}, EndpointCase{" /g/x ", "/g/x"}}) {
    manager->guestEndpoint = c.value;
    EXPECT_EQ(manager->ResolveGuestEndpoint(), c.expected) << c.value;
  }
  // Surrounding spaces and the whole run of trailing slashes are removed, since endpoints bring
  // their own leading slash. A path such as "/api" is kept, and an empty address stays empty.
  for (const auto& [url, expected] : std::vector<std::pair<std::string, std::string>>{
           {"https://h.example/  ", "https://h.example"},
           {"https://h.example///", "https://h.example"},
           {" https://h.example/api/ ", "https://h.example/api"},
           {"", ""}}) {
    manager->backendUrl = url;
    EXPECT_EQ(manager->GetNormalizedBackendUrl(), expected) << url;
  }
  // A blank prefix means "mervalo". Others are trimmed and joined to the name with a dot, so "
  // legacy " gives "legacy.access-token".
  for (const auto& [prefix, expected] :
       std::vector<std::pair<std::string, std::string>>{{"", "mervalo.access-token"},
                                                        {" ", "mervalo.access-token"},
                                                        {" legacy ", "legacy.access-token"},
                                                        {"mervalo", "mervalo.access-token"}}) {
    manager->sessionKeyPrefix = prefix;
    EXPECT_EQ(manager->BuildSessionKey("access-token"), expected) << prefix;
  }
  // A device that calls itself "ios" is reported as "android", whereas "editor" is passed on
  // unchanged.
  for (const auto& [word, platformText] : std::vector<std::pair<std::string, std::string>>{
           {"android", "android"}, {"ios", "android"}, {"editor", "editor"}}) {
    device_.platformWord = word;
    // Only the end of the body is compared, because the device id stands before the platform.
    EXPECT_TRUE(
        manager->BuildGuestRequestJson().ends_with(R"(","platform":")" + platformText + R"("})"))
        << word;
  }
}

TEST_F(AuthManagerTest, SignInFailureTexts) {
  struct Case {
    const char* name;
    Script script;
    std::string error;  // a trailing '*' matches any rest
    bool warning;
  };
  // Two groups. A 200 answer without a usable token is an error but logs no warning. A failed
  // status logs one, and its text is the body's error member if that is present and not empty,
  // otherwise the status line: 400 with an empty error gives "HTTP/1.1 400 Bad Request".
  const std::vector<Case> cases = {
      {"empty body", Script::Status(200, ""), "Server returned no token", false},
      {"no token member", Script::Status(200, R"({"id":"u1"})"), "Server returned no token", false},
      {"empty token", Script::Status(200, R"({"token":""})"), "Server returned no token", false},
      {"json null", Script::Status(200, "null"), "Server returned no token", false},
      {"not json", Script::Status(200, "<html>"), "Bad server response: *", false},
      {"wrong member type", Script::Status(200, R"({"token":5})"), "Bad server response: *", false},
      {"error member", Script::Status(500, R"({"error":"Server is busy"})"), "Server is busy",
       true},
      {"empty error member", Script::Status(400, R"({"error":""})"), "HTTP/1.1 400 Bad Request",
       true},
      {"html error page", Script::Status(503, "<html>down</html>"),
       "HTTP/1.1 503 Service Unavailable", true},
  };
  AuthManager* manager = NewManager();
  // A marker value: if any failure below touched the token, the check at the end of its round
  // would show it.
  manager->jwtToken = "previous";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Warnings are compared as a complete list, so those of earlier rounds must be gone.
    log_.Clear();
    backend_.server().SetScript("POST", "/login", c.script);
    manager->Login("a@b", "pw");
    ASSERT_TRUE(AwaitOutcome());
    const std::string error = LastError();
    // Drops the star and compares only the beginning, since the rest of the message is the JSON
    // parser's own wording.
    if (c.error.ends_with('*'))
      EXPECT_TRUE(error.starts_with(c.error.substr(0, c.error.size() - 1))) << error;
    else
      EXPECT_EQ(error, c.error);
    const auto warnings = log_.Texts(platform::LogLevel::Warning);
    if (c.warning)
      EXPECT_EQ(warnings, std::vector<std::string>{"Auth [/login] failed: " + c.error});
    else
      EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(manager->jwtToken, "previous");
  }
  // Checked once for all cases together: no failure also reported success or saved a player id.
  EXPECT_TRUE(successes_.empty());
  EXPECT_FALSE(prefs_.HasKey("mervalo.player-id"));
}

TEST_F(AuthManagerTest, AStalledSignInTimesOutAfterTwelveSeconds) {
  AuthManager* manager = NewManager();
  backend_.server().SetScript("POST", "/api/mervalo/guest", Script::Stall());
  manager->Guest();
  const double start = engine_.engine().unscaledTime();
  // The limit counts in engine time, so the test need not take twelve real seconds. At 0.25 per
  // frame, 48 frames reach 12.0, and the upper bound below leaves room for three more.
  ASSERT_TRUE(AwaitOutcome(0.25));
  EXPECT_EQ(LastError(), "Request timeout");
  const double waited = engine_.engine().unscaledTime() - start;
  EXPECT_GE(waited, 12.0);
  EXPECT_LT(waited, 13.0);
  EXPECT_EQ(log_.Texts(platform::LogLevel::Warning),
            std::vector<std::string>{"Auth [/api/mervalo/guest] failed: Request timeout"});
}

TEST_F(AuthManagerTest, AnAnswerWithoutPlayerIdUsesItsId) {
  AuthManager* manager = NewManager();
  // The two adjacent literals form one JSON body. It holds an empty playerId next to a usable id,
  // and a negative balance.
  backend_.server().SetScript(
      "POST", "/login",
      Script::Status(200, R"({"token":"t1","id":"u-9","playerId":"","username":"Bo",)"
                          R"("walletBalance":-4,"isGuest":false})"));
  manager->Login("a@b", "pw");
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_, std::vector<std::string>{"t1"});
  // The empty playerId counts as missing, so "u-9" serves as both the player and the user identity
  // in the saved entries.
  EXPECT_EQ(manager->currentUserId, "u-9");
  // A balance of -4 is raised to 0 before it is kept. The -1 default further down proves that a 0
  // was really stored.
  EXPECT_EQ(manager->currentBalance, 0);
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), "u-9");
  EXPECT_EQ(prefs_.GetString("mervalo.user-id"), "u-9");
  EXPECT_EQ(prefs_.GetFloat("mervalo.wallet.playable", -1), 0);
}

TEST_F(AuthManagerTest, ASignInForgetsTheSavedSessionOfThePreviousAccount) {
  using Mervalo::Client::Auth::MervaloLoginSessionStore;
  // A saved session of the newer sign-in, as the login flow leaves it.
  prefs_.SetString("mervalo.device-id", "dev-old");
  prefs_.SetString("mervalo.session-id", "session-old");
  credentials_.Write("mervalo.refresh-token", "rt-old");
  credentials_.Write("mervalo.access-token", "at-old");
  prefs_.Save();
  AuthManager* manager = NewManager();
  ASSERT_TRUE(MervaloLoginSessionStore::HasSavedSession());
  ASSERT_TRUE(manager->HasSavedRefreshToken());

  backend_.server().SetScript("POST", "/login", Script::Status(401, R"({"error":"Nope"})"));
  manager->Login("a@b", "pw");
  ASSERT_TRUE(AwaitOutcome());
  EXPECT_EQ(LastError(), "Nope");
  EXPECT_TRUE(MervaloLoginSessionStore::HasSavedSession());  // a failure keeps it

  // Removes the scripted 401, so the guest sign-in runs against the backend's normal behaviour.
  backend_.server().ClearScripts();
  manager->Guest();
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_.size(), 1u) << LastError();
  // If the refresh token stayed, a later refresh could bring back the previous account in place of
  // the guest.
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.session-id"));
  EXPECT_FALSE(manager->HasSavedRefreshToken());
  EXPECT_FALSE(MervaloLoginSessionStore::HasSavedSession());
  // The device identity is not part of the account and stays. The access token is not merely
  // deleted but replaced by the guest's.
  EXPECT_EQ(prefs_.GetString("mervalo.device-id"), "dev-old");
  EXPECT_EQ(credentials_.Read("mervalo.access-token"), successes_[0]);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
}

TEST_F(AuthManagerTest, ASignInUnderAnotherPrefixAlsoForgetsTheSharedSavedSession) {
  using Mervalo::Client::Auth::MervaloLoginSessionStore;
  // The login flow's saved session lives under "mervalo." whatever prefix the manager uses.
  prefs_.SetString("mervalo.device-id", "dev-old");
  prefs_.SetString("mervalo.session-id", "session-old");
  credentials_.Write("mervalo.refresh-token", "rt-old");
  prefs_.SetString("legacy.session-id", "legacy-session");
  credentials_.Write("legacy.refresh-token", "legacy-rt");
  prefs_.Save();
  AuthManager* manager = NewManager([](AuthManager& m) { m.sessionKeyPrefix = "legacy"; });
  ASSERT_TRUE(MervaloLoginSessionStore::HasSavedSession());

  manager->Guest();
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_.size(), 1u) << LastError();
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.session-id"));
  EXPECT_FALSE(credentials_.Read("legacy.refresh-token"));
  EXPECT_FALSE(prefs_.HasKey("legacy.session-id"));
  EXPECT_FALSE(MervaloLoginSessionStore::HasSavedSession());
  // The new token is stored under the manager's own prefix.
  EXPECT_EQ(credentials_.Read("legacy.access-token"), successes_[0]);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
}

TEST_F(AuthManagerTest, WakeRestoresTheSharedSession) {
  // These entries have to exist before the manager is created, because the wake reads them.
  credentials_.Write("legacy.access-token", "at-1");
  prefs_.SetString("legacy.user-id", "u-7");
  prefs_.SetFloat("mervalo.wallet.withdrawable", 33);
  AuthManager* manager = NewManager([](AuthManager& m) { m.sessionKeyPrefix = " legacy "; });
  EXPECT_EQ(manager->jwtToken, "at-1");
  EXPECT_EQ(manager->currentUserId, "u-7");
  // No display name is saved yet, so the user id stands in for it.
  EXPECT_EQ(manager->currentUsername, "u-7");
  // The balance comes from a "mervalo." entry although the manager's prefix is "legacy": the
  // wallet is shared, while the token and identity follow the prefix. With only the withdrawable
  // amount saved, that 33 is what is shown.
  EXPECT_EQ(manager->currentBalance, 33);
  EXPECT_TRUE(manager->UsesSharedWallet());
  EXPECT_EQ(manager->backendUrl, backend_.BaseUrl());

  prefs_.SetString("legacy.profile.display-name", "Cy");
  // Restoring again picks up the display name saved since the wake.
  EXPECT_TRUE(manager->TryRestoreMainAppSession());
  EXPECT_EQ(manager->currentUsername, "Cy");

  // A blank token counts as no session. The restore then returns false and leaves the fields
  // alone, which the marker "kept" shows.
  credentials_.Write("legacy.access-token", " ");
  manager->jwtToken = "kept";
  EXPECT_FALSE(manager->TryRestoreMainAppSession());
  EXPECT_EQ(manager->jwtToken, "kept");
}

TEST_F(AuthManagerTest, SceneDataSetsTheFieldsAndTheWakeReplacesTheBackendUrl) {
  credentials_.Write("old.access-token", "at-scene");
  // The scene's fields must be in place before the wake: the token is found only if the prefix
  // "old" is already set. The wake then replaces the backend address with the one from the
  // environment, but not the endpoint.
  engine_.scenes().LoadSceneFromDescription("Lobby", R"({"objects": [{"name": "Auth",
      "components": [{"type": "AuthManager", "fields": {"backendUrl": "https://scene.example",
      "guestEndpoint": "guest", "sessionKeyPrefix": "old", "currentBalance": 3}}]}]})");
  auto* manager = engine::FindFirstObjectByType<AuthManager>();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->backendUrl, backend_.BaseUrl());
  EXPECT_EQ(manager->ResolveGuestEndpoint(), "/guest");
  EXPECT_EQ(manager->jwtToken, "at-scene");
}

TEST_F(AuthManagerTest, ARefusedBackendAddressStopsTheWake) {
  credentials_.Write("mervalo.access-token", "at-1");
  environment_.Set("MERVALO_BACKEND_URL", "http://insecure.example");
  // The wake stops at the refused address, before it restores a session. That is why the saved
  // token above does not lead to an active session and the scene's own address remains.
  AuthManager* manager = NewManager([](AuthManager& m) { m.backendUrl = "https://scene.example"; });
  EXPECT_EQ(manager->backendUrl, "https://scene.example");
  EXPECT_FALSE(manager->HasActiveSession());
  EXPECT_FALSE(log_.Texts(platform::LogLevel::Error).empty());
}

TEST_F(AuthManagerTest, RefreshSharedSession) {
  const nlohmann::json login = IssueSharedSession("GUEST", "dev-r");
  const std::string oldRefresh = login["tokens"]["refreshToken"];
  prefs_.SetString("mervalo.device-id", "dev-r");
  prefs_.SetString("mervalo.profile.display-name", "Dee");
  credentials_.Write("mervalo.refresh-token", oldRefresh);
  AuthManager* manager = NewManager();

  std::vector<std::string> ok, failed;
  auto onSuccess = [&](const std::string& token) { ok.push_back(token); };
  auto onError = [&](const std::string& error) { failed.push_back(error); };
  // The refresh reports to the callbacks passed to it and not to OnLoginSuccess or OnLoginError,
  // so AwaitOutcome cannot see its result.
  auto await = [&] {
    const std::size_t before = ok.size() + failed.size();
    return engine_.RunUntil([&] { return ok.size() + failed.size() > before; }, 20000, 0.001);
  };

  manager->RefreshSharedSession(onSuccess, onError);
  ASSERT_TRUE(await());
  ASSERT_EQ(ok.size(), 1u) << (failed.empty() ? "" : failed[0]);
  EXPECT_EQ(LastRequest("/api/auth/refresh")->body,
            R"({"refreshToken":")" + oldRefresh + R"(","deviceId":"dev-r"})");
  const std::string playerId = login["playerId"];
  EXPECT_EQ(manager->jwtToken, ok[0]);
  EXPECT_EQ(manager->currentUserId, playerId);
  // The name comes from the saved preferences.
  EXPECT_EQ(manager->currentUsername, "Dee");
  EXPECT_TRUE(manager->isGuest);  // provider "GUEST"
  EXPECT_TRUE(manager->UsesSharedWallet());
  EXPECT_EQ(credentials_.Read("mervalo.access-token"), ok[0]);
  // A refresh uses up its token, so the replacement must be stored; otherwise the next refresh
  // would be refused, as the step further down demonstrates.
  const std::string newRefresh = credentials_.Read("mervalo.refresh-token").value_or("");
  EXPECT_FALSE(newRefresh.empty());
  EXPECT_NE(newRefresh, oldRefresh);
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), playerId);
  EXPECT_EQ(prefs_.GetString("mervalo.user-id"), login["userId"].get<std::string>());
  EXPECT_TRUE(prefs_.GetString("mervalo.session-id").starts_with("session-"));
  EXPECT_EQ(Store::AccessToken(), ok[0]);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());

  // The old refresh token was rotated away: the backend refuses it.
  credentials_.Write("mervalo.refresh-token", oldRefresh);
  // A refused refresh must not sign the user out of the session in use.
  const std::string current = manager->jwtToken;
  manager->RefreshSharedSession(onSuccess, onError);
  ASSERT_TRUE(await());
  EXPECT_EQ(failed.back(),
            "Request to /api/auth/refresh failed: 401 Refresh token is invalid or expired");
  EXPECT_EQ(manager->jwtToken, current);

  // An access token of blanks counts as missing. The 204 without a body, further down, ends in the
  // same message.
  backend_.server().SetScript("POST", "/api/auth/refresh",
                              Script::Status(200, R"({"tokens":{"accessToken":"  "}})"));
  manager->RefreshSharedSession(onSuccess, onError);
  ASSERT_TRUE(await());
  EXPECT_EQ(failed.back(), "Refresh response did not include an access token.");

  backend_.server().SetScript("POST", "/api/auth/refresh", Script::Status(204, ""));
  manager->RefreshSharedSession(onSuccess, onError);
  ASSERT_TRUE(await());
  EXPECT_EQ(failed.back(), "Refresh response did not include an access token.");
  // Still the single success from the start, so none of the failures also called the success
  // callback.
  EXPECT_EQ(ok.size(), 1u);
}

TEST_F(AuthManagerTest, RefreshNeedsBothRefreshTokenAndDeviceIdentity) {
  AuthManager* manager = NewManager();
  std::vector<std::string> failed;
  // Each round leaves one half of what a refresh needs: first a refresh token without a device id,
  // then a device id without a refresh token.
  for (const bool withDevice : {false, true}) {
    prefs_.DeleteAll();
    credentials_.Delete("mervalo.refresh-token");
    if (withDevice)
      prefs_.SetString("mervalo.device-id", "d");
    else
      credentials_.Write("mervalo.refresh-token", "rt");
    manager->RefreshSharedSession(nullptr, [&](const std::string& e) { failed.push_back(e); });
  }
  // Both errors are already there although no frame has run, so this failure is reported from
  // within the call itself.
  EXPECT_EQ(failed, std::vector<std::string>(2, "No saved refresh session was found."));
  // Gives a request that was sent by mistake the chance to reach the backend before its absence is
  // checked.
  engine_.StepFrames(3);
  EXPECT_EQ(LastRequest("/api/auth/refresh"), nullptr);  // no request was made
  manager->RefreshSharedSession(nullptr, nullptr);       // a missing callback is skipped
}

TEST_F(AuthManagerTest, RefreshWalletBalance) {
  const nlohmann::json login = IssueSharedSession("guest", "dev-w");
  AuthManager* manager = NewManager();
  std::vector<WalletBalanceDto> wallets;
  std::vector<std::string> failed;
  // The count is taken before the request starts, so a failure reported from within the call is
  // noticed too.
  auto run = [&] {
    const std::size_t before = wallets.size() + failed.size();
    manager->RefreshWalletBalance([&](const WalletBalanceDto& w) { wallets.push_back(w); },
                                  [&](const std::string& e) { failed.push_back(e); });
    return engine_.RunUntil([&] { return wallets.size() + failed.size() > before; }, 20000, 0.001);
  };

  ASSERT_TRUE(run());
  EXPECT_EQ(failed, std::vector<std::string>{"No saved access token was found."});

  // No token is stored yet, so the field is used, and the backend turns it down.
  manager->jwtToken = "not-a-token";
  ASSERT_TRUE(run());
  EXPECT_EQ(failed.back(), "Request to /api/wallet/balance failed: 401 Unauthorized");

  // The stored token comes before the field.
  credentials_.Write("mervalo.access-token", login["tokens"]["accessToken"].get<std::string>());
  ASSERT_TRUE(run());
  ASSERT_EQ(wallets.size(), 1u) << failed.back();
  EXPECT_EQ(wallets[0].cashBalance, 42);
  EXPECT_EQ(manager->currentBalance, 42);
  EXPECT_EQ(manager->currentUserId, login["playerId"].get<std::string>());
  // Fetching the balance updates the amounts and the identity but does not switch the manager to
  // the shared wallet, unlike ApplySharedWalletSnapshot.
  EXPECT_FALSE(manager->UsesSharedWallet());
  EXPECT_EQ(Store::PlayableBalance(), 42);
  EXPECT_EQ(prefs_.GetFloat("mervalo.wallet.bonus", -1), 20);
  EXPECT_EQ(LastRequest("/api/wallet/balance")->Header("Authorization")->value,
            "Bearer " + login["tokens"]["accessToken"].get<std::string>());

  // A body of one space is treated as empty, even though the status is 200.
  backend_.server().SetScript("GET", "/api/wallet/balance", Script::Status(200, " "));
  ASSERT_TRUE(run());
  EXPECT_EQ(failed.back(), "Wallet response was empty.");

  std::string token;
  // With the field empty, the stored token is returned and also copied back into the field.
  manager->jwtToken.clear();
  EXPECT_TRUE(manager->TryGetLatestAccessToken(token));
  EXPECT_EQ(token, login["tokens"]["accessToken"].get<std::string>());
  EXPECT_EQ(manager->jwtToken, token);
}

TEST_F(AuthManagerTest, SharedWalletSnapshotAndBalanceEvents) {
  AuthManager* manager = NewManager();
  manager->currentUserId = "";
  WalletBalanceDto wallet;
  wallet.userId = "u-1";
  // Shown as 0 below, because a negative amount is raised to zero.
  wallet.withdrawableBalance = -3;
  // An absent snapshot changes nothing, and does not switch to the shared wallet either.
  manager->ApplySharedWalletSnapshot(std::nullopt);
  EXPECT_FALSE(manager->UsesSharedWallet());
  manager->ApplySharedWalletSnapshot(wallet);
  EXPECT_TRUE(manager->UsesSharedWallet());
  EXPECT_EQ(manager->currentUserId, "u-1");
  EXPECT_EQ(manager->currentBalance, 0);
  wallet.userId = "u-2";  // a user identity does not replace a current one
  manager->ApplySharedWalletSnapshot(wallet);
  EXPECT_EQ(manager->currentUserId, "u-1");
  // A player identity is stronger than a user identity: "u-1" filled the empty field and withstood
  // "u-2", but "p-3" replaces it.
  wallet.playerId = "p-3";
  manager->ApplySharedWalletSnapshot(wallet);
  EXPECT_EQ(manager->currentUserId, "p-3");

  Store::SetPlayableBalance(17);  // the manager follows the shared balance while enabled
  EXPECT_EQ(manager->currentBalance, 17);
  // A disabled manager no longer listens, so the 18 set next does not reach it.
  manager->SetEnabled(false);
  Store::SetPlayableBalance(18);
  EXPECT_EQ(manager->currentBalance, 17);
}

TEST_F(AuthManagerTest, PayoutHoldMirrorsTheStore) {
  AuthManager* manager = NewManager();
  manager->SetCurrentBalance(10);
  EXPECT_EQ(Store::PlayableBalance(), 10);

  manager->BeginHoldPayoutBalance();
  EXPECT_TRUE(Store::IsPayoutBalanceHoldActive());
  // During a hold, increases are remembered but not shown, and the largest one counts: after 25
  // the smaller 15 changes nothing, and the visible balance stays 10 in both manager and store.
  manager->SetCurrentBalance(25);
  manager->SetCurrentBalance(15);
  EXPECT_EQ(manager->currentBalance, 10);
  EXPECT_EQ(Store::PlayableBalance(), 10);
  manager->SetCurrentBalance(4);  // decreases go through
  EXPECT_EQ(manager->currentBalance, 4);
  EXPECT_EQ(Store::PlayableBalance(), 4);
  // The remembered 25 comes out although the visible balance has dropped to 4 since then.
  manager->ReleaseHeldPayoutBalance();
  EXPECT_FALSE(Store::IsPayoutBalanceHoldActive());
  EXPECT_EQ(manager->currentBalance, 25);
  EXPECT_EQ(Store::PlayableBalance(), 25);

  // The store's own held value is taken when it is larger.
  manager->BeginHoldPayoutBalance();
  // The store keeps back 60 and the manager 40. The release takes the larger value and brings both
  // to 60.
  Store::SetPlayableBalance(60);
  manager->SetCurrentBalance(40);
  manager->ReleaseHeldPayoutBalance();
  EXPECT_EQ(Store::PlayableBalance(), 60);
  EXPECT_EQ(manager->currentBalance, 60);

  manager->BeginHoldPayoutBalance();
  manager->SetCurrentBalance(90);
  Store::SetPlayableBalance(95);
  // Cancelling drops both the manager's 90 and the store's 95, so the release that follows finds
  // nothing to apply and the balance remains 60.
  manager->CancelHeldPayoutBalance();
  EXPECT_FALSE(Store::IsPayoutBalanceHoldActive());
  manager->ReleaseHeldPayoutBalance();
  EXPECT_EQ(Store::PlayableBalance(), 60);
  EXPECT_EQ(manager->currentBalance, 60);
}

TEST_F(AuthManagerTest, ASuccessfulLoginEndsBothPayoutHoldsBeforeItWritesItsBalance) {
  AuthManager* manager = NewManager();
  // Sets up two separate held amounts, 500 in the manager and 400 in the store, above a visible
  // balance of 10.
  manager->SetCurrentBalance(10);
  manager->BeginHoldPayoutBalance();
  manager->SetCurrentBalance(500);                                      // kept back by the manager
  Mervalo::Client::UI::MervaloSessionUtility::SetPlayableBalance(400);  // kept back by the store

  manager->Register("new@example.com", "New", "pw-new-1");
  ASSERT_TRUE(AwaitOutcome());
  ASSERT_EQ(successes_.size(), 1u) << LastError();
  // The holds must end before the new balance is written. Otherwise the 100 would be taken for an
  // increase over 10 and kept back, and a later release would give the new account the old 500.
  EXPECT_FALSE(Store::IsPayoutBalanceHoldActive());
  // Both releases are called on purpose, to show that neither side still has an amount to bring
  // out.
  Store::ReleasePayoutBalanceHold();
  manager->ReleaseHeldPayoutBalance();
  EXPECT_EQ(Store::PlayableBalance(), 100);  // the new account's own balance
  EXPECT_EQ(manager->currentBalance, 100);

  // A failed sign-in keeps the hold as it was.
  manager->BeginHoldPayoutBalance();
  // The 300 waits behind the visible 100 throughout the failed login and appears only on release.
  manager->SetCurrentBalance(300);
  manager->Login("new@example.com", "wrong");
  ASSERT_TRUE(AwaitOutcome());
  EXPECT_TRUE(Store::IsPayoutBalanceHoldActive());
  manager->ReleaseHeldPayoutBalance();
  EXPECT_EQ(manager->currentBalance, 300);
}

TEST_F(AuthManagerTest,
       ARefreshOrWalletAnswerAfterItsSessionEndedWritesNothingAndSaysTheSessionChanged) {
  const nlohmann::json login = IssueSharedSession("guest", "dev-x");
  // The refresh below retires the first session's tokens, so the wallet uses a second one.
  const std::string accessToken = IssueSharedSession("guest", "dev-y")["tokens"]["accessToken"];
  AuthManager* manager = NewManager();
  std::vector<std::string> events;
  // Makes a callback that records its text behind a tag, so successes and errors share one ordered
  // list. The tag is captured by value because the parameter is gone once onText returns; events
  // outlives the callbacks and is captured by reference.
  auto onText = [&](const char* tag) {
    return [&events, tag](const std::string& text) { events.push_back(tag + text); };
  };
  auto await = [&] {
    const std::size_t before = events.size();
    return engine_.RunUntil([&] { return events.size() > before; }, 20000, 0.001);
  };
  const std::string ended = "error:The session changed before the response arrived.";

  // Logout while the refresh is on its way: the old session is not written back.
  prefs_.SetString("mervalo.device-id", "dev-x");
  credentials_.Write("mervalo.refresh-token", login["tokens"]["refreshToken"].get<std::string>());
  manager->RefreshSharedSession(onText("ok:"), onText("error:"));
  // No frame has run since the request started, so its answer is certain to come after the logout.
  // The logout goes through the shared utility and not through this manager, which must still
  // notice it.
  Mervalo::Client::UI::MervaloSessionUtility::ClearSharedSession();
  ASSERT_TRUE(await());
  EXPECT_EQ(events.back(), ended);
  // Neither the old refresh token nor the pair from the late answer may be present.
  EXPECT_TRUE(credentials_.Entries().empty());
  EXPECT_FALSE(prefs_.HasKey("mervalo.player-id"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.session-id"));
  EXPECT_FALSE(manager->HasActiveSession());

  // Logout while the wallet is on its way: no balance reaches the store.
  credentials_.Write("mervalo.access-token", accessToken);
  manager->RefreshWalletBalance([&](const WalletBalanceDto&) { events.push_back("wallet"); },
                                onText("error:"));
  // The same race, this time ended by the manager's own ClearSession and with a wallet request
  // under way.
  manager->ClearSession();
  ASSERT_TRUE(await());
  EXPECT_EQ(events.back(), ended);
  EXPECT_FALSE(prefs_.HasKey("mervalo.wallet.playable"));
  EXPECT_FALSE(prefs_.HasKey("mervalo.player-id"));
  EXPECT_EQ(manager->currentBalance, 0);
  EXPECT_EQ(manager->currentUserId, "");

  // Undisturbed, the same wallet request is applied.
  credentials_.Write("mervalo.access-token", accessToken);
  manager->RefreshWalletBalance([&](const WalletBalanceDto&) { events.push_back("wallet"); },
                                onText("error:"));
  ASSERT_TRUE(await());
  EXPECT_EQ(events.back(), "wallet");
  EXPECT_EQ(Store::PlayableBalance(), 42);
}

TEST_F(AuthManagerTest, AManagerDestroyedWhileWaitingIsNeverTouched) {
  prefs_.SetString("mervalo.device-id", "d");
  credentials_.Write("mervalo.refresh-token", "rt");
  credentials_.Write("mervalo.access-token", "at");
  // Comparing with a std::string compares the text; two plain char pointers would be compared by
  // address. Only the wallet is fetched with GET.
  for (const char* path : {"/api/mervalo/guest", "/api/auth/refresh", "/api/wallet/balance"})
    backend_.server().SetScript(path == std::string("/api/wallet/balance") ? "GET" : "POST", path,
                                Script::Stall());
  int callbacks = 0;
  // The generic parameter lets one lambda serve as success callback for a token or a wallet and as
  // error callback.
  auto count = [&callbacks](const auto&) { ++callbacks; };
  // A sign-in and a session refresh run one at a time, each beside a wallet refresh.
  for (const bool signIn : {true, false}) {
    AuthManager* manager = NewManager();
    if (signIn) {
      manager->Guest();
    } else {
      manager->RefreshSharedSession(count, count);
    }
    manager->RefreshWalletBalance(count, count);
    // The pointer must not be used after this. The requests are still open, and the stalled
    // scripts keep them from being answered.
    engine::Destroy(&manager->gameObject());
    engine_.StepFrames(1);
  }
  // Saving first gives a settled count, so any later increase must come from a request that
  // outlived its manager.
  prefs_.Save();
  const int saves = prefs_.SaveCount();
  // 60 frames of 0.25 make 15 seconds, past the 12 second limit of a sign-in.
  engine_.StepFrames(60, 0.25);  // every request times out meanwhile
  EXPECT_EQ(callbacks, 0);
  EXPECT_TRUE(successes_.empty());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(prefs_.SaveCount(), saves);
  EXPECT_EQ(credentials_.Read("mervalo.access-token"), "at");
}

TEST_F(AuthManagerTest, ClearSessionDeletesItsThirteenEntriesAndEndsTheHold) {
  // A prefix other than the default shows that the clearing follows the manager's own setting.
  AuthManager* manager = NewManager([](AuthManager& m) { m.sessionKeyPrefix = "old"; });
  // These eleven preferences and the two tokens below make up the thirteen entries. The device id
  // is set as well but is not one of them, and it has to survive.
  const char* suffixes[] = {"player-id",
                            "user-id",
                            "session-id",
                            "profile.display-name",
                            "wallet.cash",
                            "wallet.bonus",
                            "wallet.withdrawable",
                            "wallet.playable",
                            "wallet.withdraw-eligible",
                            "profile.deposited",
                            "profile.winnings"};
  // The value "x" is no valid amount, but only the presence of each key matters here.
  for (const char* suffix : suffixes) prefs_.SetString(std::string("old.") + suffix, "x");
  prefs_.SetString("old.device-id", "d");
  credentials_.Write("old.access-token", "a");
  credentials_.Write("old.refresh-token", "r");
  manager->jwtToken = "a";
  manager->isGuest = true;
  manager->currentBalance = 5;
  manager->BeginHoldPayoutBalance();
  // This 50 is kept back by the hold. ClearSession has to discard it, or the release further down
  // would raise the cleared balance from 0 to 50.
  manager->SetCurrentBalance(50);

  manager->ClearSession();
  for (const char* suffix : suffixes) EXPECT_FALSE(prefs_.HasKey(std::string("old.") + suffix));
  EXPECT_EQ(prefs_.GetString("old.device-id"), "d");
  EXPECT_TRUE(credentials_.Entries().empty());
  EXPECT_FALSE(manager->HasActiveSession());
  EXPECT_FALSE(manager->isGuest);
  EXPECT_FALSE(Store::IsPayoutBalanceHoldActive());
  manager->ReleaseHeldPayoutBalance();
  EXPECT_EQ(manager->currentBalance, 0);
  // Clearing a session must not leave a zero balance behind in the shared wallet's entry.
  EXPECT_FALSE(prefs_.HasKey("mervalo.wallet.playable"));
}

}  // namespace
