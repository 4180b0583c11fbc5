/*
 * Pins down which URL ServerConfig hands out for the backend, admin, payment and game socket
 * services, and when it refuses one. Tests feed the competing sources (a remote manifest, a fake
 * preference store, a fake environment) and compare the resolved text or the refusal message.
 * Manifest values sit in static state that outlives a test, so the fixture clears them before and
 * after, while the preferences and environment are fresh with each fixture. The last test checks
 * that static state directly, without the fixture: trimming, replacement and clearing.
 */
#include "backend/ServerConfig.h"

#include <gtest/gtest.h>

#include "backend/MervaloRemoteRuntimeConfig.h"
#include "base/errors.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"

namespace {

using Mervalo::Client::RemoteContent::MervaloRemoteManifestPayload;
using Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig;

const std::string kProduction(ServerConfig::ProductionBackendUrl);
const std::string kProductionSocket =
    "wss://" + std::string(ServerConfig::ProductionHost) + "/ws/game";

class ServerConfigTest : public ::testing::Test {
 protected:
  ServerConfigTest() : usePrefs_(prefs_), useEnvironment_(environment_) {
    MervaloRemoteRuntimeConfig::Clear();
  }
  ~ServerConfigTest() override { MervaloRemoteRuntimeConfig::Clear(); }

  // Both fields are passed on each call, so an absent one also wipes what an earlier call applied.
  // The table loops rely on this to start each row from a known manifest.
  void ApplyManifest(std::optional<std::string> api, std::optional<std::string> socket) {
    MervaloRemoteManifestPayload payload;
    payload.apiBaseUrl = std::move(api);
    payload.socketBaseUrl = std::move(socket);
    MervaloRemoteRuntimeConfig::ApplyFromManifest(&payload, "test");
  }

  // The resolved URL, or the refusal's message prefixed with "!".
  template <class Resolve>
  static std::string Outcome(Resolve resolve) {
    // Catches the refusal type alone; another exception escapes and fails the test instead of
    // passing for a refusal. No expected URL starts with "!", so the two outcomes cannot be mixed
    // up.
    try {
      return resolve();
    } catch (const platform::InvalidOperationError& error) {
      return std::string("!") + error.what();
    }
  }

  // The fakes are declared before the Scoped members built from them, so they are constructed
  // first and destroyed last.
  platform::FakePrefs prefs_;
  platform::FakeEnvironment environment_;
  platform::Prefs::Scoped usePrefs_;
  platform::Environment::Scoped useEnvironment_;
};

// An empty optional means the key or variable is not set at all, which differs from a stored empty
// string: with local mode on, "" is a present but blank override.
struct ResolutionCase {
  const char* name;
  std::optional<std::string> manifestApi;
  // An integer rather than a bool, because 1 alone among the tested values switches the mode on;
  // the row with 2 behaves as if it were off.
  std::optional<std::int32_t> localModeFlag;
  std::optional<std::string> override_;
  std::optional<std::string> environment;
  std::string expected;  // "!" + message for a refusal
};

TEST_F(ServerConfigTest, BackendResolutionOrder) {
  const std::string https = "!Backend URL must use HTTPS in production.";
  const std::string local = "!Backend URL must use a production host outside localhost.";
  const ResolutionCase cases[] = {
      {"nothing set", {}, {}, {}, {}, kProduction},
      {"manifest wins over local mode, override and environment", " https://m.example.com// ", 1,
       "https://o.example.com", "https://e.example.com", "https://m.example.com"},
      {"blank manifest URL is passed over",
       "  ",
       {},
       {},
       "https://e.example.com",
       "https://e.example.com"},
      {"local mode with an empty override never reads the environment",
       {},
       1,
       "",
       "https://e.example.com",
       kProduction},
      {"local mode with an override",
       {},
       1,
       " https://o.example.com ",
       "https://e.example.com",
       "https://o.example.com"},
      {"environment beats the stored override",
       {},
       {},
       "https://o.example.com",
       " https://e.example.com\t",
       "https://e.example.com"},
      {"flag other than 1 is off",
       {},
       2,
       "https://o.example.com",
       "https://e.example.com",
       "https://e.example.com"},
      {"blank environment falls to the override",
       {},
       {},
       " https://o.example.com",
       " \u3000",
       "https://o.example.com"},
      {"http override in any case", {}, {}, "HtTp://o.example.com", {}, https},
      {"http in local mode", {}, 1, "http://o.example.com", {}, https},
      {"localhost in the path", {}, {}, "https://o.example.com/LocalHost/x", {}, local},
      {"loopback address wins over the scheme check", {}, {}, {}, "http://127.0.0.1:5000", local},
      {"any-address", {}, {}, {}, "wss://0.0.0.0", local},
      {"IPv6 loopback", {}, {}, {}, "https://[0:0:0:0:0:0:0:1]:8443", local},
      {"IPv4-mapped loopback", {}, {}, "https://[::ffff:127.0.0.1]", {}, local},
      {"http manifest URL", "http://m.example.com", {}, {}, {}, https},
      {"other schemes are not refused",
       {},
       {},
       "ftp://files.example.com",
       {},
       "ftp://files.example.com"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rows share one fixture, so preferences and environment are emptied first; a leftover
    // override would otherwise answer for the next row.
    prefs_.DeleteAll();
    environment_.Unset("MERVALO_BACKEND_URL");
    ApplyManifest(c.manifestApi, std::nullopt);
    if (c.localModeFlag) prefs_.SetInt("Mervalo.UseLocalServerMode", *c.localModeFlag);
    if (c.override_) prefs_.SetString("Mervalo.BackendUrlOverride", *c.override_);
    if (c.environment) environment_.Set("MERVALO_BACKEND_URL", *c.environment);
    // Taken after the row's own writes, so a difference can come from the resolve call alone.
    const auto before = prefs_.Entries();
    EXPECT_EQ(Outcome([] { return ServerConfig::ResolveBackendUrl(); }), c.expected);
    EXPECT_EQ(prefs_.Entries(), before);  // resolution stores nothing
  }
}

// A manifest redirects the backend URL but not these two, which fall back to the production
// backend URL when no source of their own is set.
TEST_F(ServerConfigTest, AdminAndPaymentServerIgnoreTheManifest) {
  ApplyManifest("https://m.example.com", "wss://s.example.com");
  EXPECT_EQ(ServerConfig::ResolveAdminUrl(), kProduction);
  EXPECT_EQ(ServerConfig::ResolvePaymentServerUrl(), kProduction);

  environment_.Set("MERVALO_ADMIN_URL", " https://admin.example.com ");
  prefs_.SetString("Mervalo.PaymentServerUrlOverride", "https://pay.example.com");
  EXPECT_EQ(ServerConfig::ResolveAdminUrl(), "https://admin.example.com");
  EXPECT_EQ(ServerConfig::ResolvePaymentServerUrl(), "https://pay.example.com");

  // MERVALO_ADMIN_URL is still set and no admin override is stored, so production as the answer
  // proves the variable was skipped.
  prefs_.SetInt("Mervalo.UseLocalServerMode", 1);  // the environment is no longer read
  EXPECT_EQ(ServerConfig::ResolveAdminUrl(), kProduction);

  prefs_.SetString("Mervalo.AdminUrlOverride", "http://admin.example.com");
  // Upper case shows that the host check ignores case here too. Each service puts its own name in
  // the refusal message.
  prefs_.SetString("Mervalo.PaymentServerUrlOverride", "https://LOCALHOST");
  EXPECT_EQ(Outcome([] { return ServerConfig::ResolveAdminUrl(); }),
            "!Admin URL must use HTTPS in production.");
  EXPECT_EQ(Outcome([] { return ServerConfig::ResolvePaymentServerUrl(); }),
            "!Payment server URL must use a production host outside localhost.");
}

TEST_F(ServerConfigTest, GameSocketUrls) {
  struct Case {
    std::optional<std::string> socketBase;
    std::optional<std::string> manifestApi;
    std::string expected;
  };
  const std::string wss = "!Game websocket URL must use WSS in production.";
  // An https base becomes wss in any letter case, while http and ws are refused. "/ws/game" is
  // appended unless the path already ends with it, compared without case after trailing slashes
  // are cut: "/WS/Game//" stays "/WS/Game", but "/ws/gamex" gains the suffix. With no socket base
  // the URL is built from the backend URL, whose own refusal comes through unchanged, hence the
  // "Backend URL" message in the last row.
  const Case cases[] = {
      {{}, {}, kProductionSocket},
      {"https://s.example.com/", {}, "wss://s.example.com/ws/game"},
      {" HTTPS://S.example.com ", {}, "wss://S.example.com/ws/game"},
      {"Http://s.example.com", {}, wss},
      {"wss://s.example.com/WS/Game//", {}, "wss://s.example.com/WS/Game"},
      {"wss://s.example.com/ws/gamex", {}, "wss://s.example.com/ws/gamex/ws/game"},
      {"ws://s.example.com", {}, wss},
      {"WS://s.example.com", {}, wss},
      {"wss://localhost:9000",
       {},
       "!Game websocket URL must use a production host outside localhost."},
      {{}, "https://m.example.com/api/", "wss://m.example.com/api/ws/game"},
      {{}, "http://m.example.com", "!Backend URL must use HTTPS in production."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.socketBase.value_or("<none>") + " / " + c.manifestApi.value_or("<none>"));
    ApplyManifest(c.manifestApi, c.socketBase);
    EXPECT_EQ(Outcome([] { return ServerConfig::ResolveGameWebSocketUrl(); }), c.expected);
  }
}

TEST_F(ServerConfigTest, LocalServerModeFlagAndOverrides) {
  ServerConfig::SetLocalServerModeEnabled(true);
  EXPECT_TRUE(ServerConfig::IsLocalServerModeEnabled());
  EXPECT_EQ(prefs_.SaveCount(), 0);  // setting the flag alone does not save
  // Switching off deletes the key instead of storing 0.
  ServerConfig::SetLocalServerModeEnabled(false);
  EXPECT_FALSE(prefs_.HasKey("Mervalo.UseLocalServerMode"));

  // An empty text and an absent one both store the production URL, and a given one is trimmed.
  // Unlike the bare flag setter, this call also saves, once for all four keys.
  ServerConfig::ApplyLocalServerMode(true, "", "  https://admin.example.com  ", std::nullopt);
  EXPECT_EQ(prefs_.SaveCount(), 1);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
  EXPECT_EQ(prefs_.GetInt("Mervalo.UseLocalServerMode"), 1);
  EXPECT_EQ(prefs_.GetString("Mervalo.BackendUrlOverride"), kProduction);
  EXPECT_EQ(prefs_.GetString("Mervalo.AdminUrlOverride"), "https://admin.example.com");
  EXPECT_EQ(prefs_.GetString("Mervalo.PaymentServerUrlOverride"), kProduction);

  prefs_.SetString("unrelated", "stays");
  // The URL passed here is dropped: switching off removes the flag and the three overrides, with
  // one more save (1 to 2), and leaves other keys alone.
  ServerConfig::ApplyLocalServerMode(false, "https://x.example.com", {}, {});
  EXPECT_EQ(prefs_.SaveCount(), 2);
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
  for (const char* key : {"Mervalo.UseLocalServerMode", "Mervalo.BackendUrlOverride",
                          "Mervalo.AdminUrlOverride", "Mervalo.PaymentServerUrlOverride"})
    EXPECT_FALSE(prefs_.HasKey(key)) << key;
  EXPECT_TRUE(prefs_.HasKey("unrelated"));
}

TEST(MervaloRemoteRuntimeConfig, AppliesNormalisedValuesAndClears) {
  MervaloRemoteManifestPayload payload;
  // Outer spaces go first, then the trailing slashes, so "/v1///  " ends as "/v1".
  payload.apiBaseUrl = "  https://api.example.com/v1///  ";
  payload.socketBaseUrl = " \t ";
  payload.contentVersion = " 2026.01 ";
  MervaloRemoteRuntimeConfig::ApplyFromManifest(&payload, "  inline config manifest ");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::ApiBaseUrl(), "https://api.example.com/v1");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::SocketBaseUrl(), "");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::ContentVersion(), "2026.01");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::Source(), "inline config manifest");

  // Applying replaces the whole state: texts missing from the new payload read as "" instead of
  // keeping the earlier values.
  MervaloRemoteManifestPayload bare;  // every text absent
  MervaloRemoteRuntimeConfig::ApplyFromManifest(&bare, "last-known-good manifest");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::ApiBaseUrl(), "");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::ContentVersion(), "");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::Source(), "last-known-good manifest");

  // Filled again first, so that the empty results below show that a null payload clears the state.
  // Its source name is dropped as well.
  MervaloRemoteRuntimeConfig::ApplyFromManifest(&payload, "x");
  MervaloRemoteRuntimeConfig::ApplyFromManifest(nullptr, "ignored");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::ApiBaseUrl(), "");
  EXPECT_EQ(MervaloRemoteRuntimeConfig::Source(), "");
  MervaloRemoteRuntimeConfig::ApplyFromManifest(&payload, "x");
  MervaloRemoteRuntimeConfig::Clear();
  EXPECT_EQ(MervaloRemoteRuntimeConfig::ContentVersion(), "");
}

}  // namespace
