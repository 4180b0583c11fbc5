// The runtime URL rules a manifest's API and socket endpoints must pass, and the start-up hooks.

#include "boot/boot_test_support.h"
#include "engine/application.h"

namespace boottest {
namespace {

TEST(RuntimeUrlRules, ApiAndSocketBaseUrls) {
  struct Case {
    bool api;
    // Tells a member that is absent from one that is present but blank; both end in the "missing"
    // message.
    std::optional<std::string> value;
    const char* error;  // "" passes
  } cases[] = {
      {true, "https://api.mervalo.example", ""},
      {true, "  https://api.mervalo.example/v1  ", ""},
      {true, "http://api.mervalo.example", "Manifest apiBaseUrl must use HTTPS in production."},
      {true, "https://localhost:8443",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "https://[::1]:8443",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "HTTPS://LOCALHOST",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "https://127.0.0.1",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "https://localhost.mervalo.example",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "https://api.mervalo.example/127.0.0.1/",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "https://[::ffff:127.0.0.1]",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "https://[0:0:0:0:0:0:0:1]:8443",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {true, "ftp://api.mervalo.example", "Manifest apiBaseUrl must use http or https."},
      {true, "api.mervalo.example", "Manifest apiBaseUrl is not an absolute URL."},
      {true, std::nullopt, "Manifest payload is missing apiBaseUrl."},
      {false, "wss://api.mervalo.example", ""},
      {false, "https://api.mervalo.example", "Manifest socketBaseUrl must use WSS in production."},
      {false, "ws://0.0.0.0",
       "Manifest socketBaseUrl must use a production host outside localhost."},
      {false, "ftp://api.mervalo.example",
       "Manifest socketBaseUrl must use ws, wss, http, or https."},
      {false, " ", "Manifest payload is missing socketBaseUrl."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.value_or("(missing)"));
    // Starts with old text so that a passing row proves the validator empties the message, and
    // does not just leave it alone.
    std::string error = "stale";
    const bool ok = c.api ? MervaloRemoteBootstrap::TryValidateApiBaseUrl(c.value, error)
                          : MervaloRemoteBootstrap::TryValidateSocketBaseUrl(c.value, error);
    EXPECT_EQ(ok, std::string(c.error).empty());
    EXPECT_EQ(error, c.error);
  }
}

TEST(RuntimeUrlRules, LocalHostsInEverySpelling) {
  for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.0.0.2", "0.0.0.0", "::1",
                           "[::1]", "0:0:0:0:0:0:0:1", "[0:0:0:0:0:0:0:1]", "0000:0000::0001",
                           "::ffff:127.0.0.1", "[::FFFF:127.0.0.1]", "::ffff:7f00:1", "::"})
    EXPECT_TRUE(MervaloRemoteBootstrap::IsLocalRuntimeHost(host)) << host;
  for (const char* host : {"api.mervalo.example", "::2", "::ffff:10.0.0.1", "10.0.0.1", "128.0.0.1",
                           "2001:db8::1", "[::1", ""})
    EXPECT_FALSE(MervaloRemoteBootstrap::IsLocalRuntimeHost(host)) << host;
}

}  // namespace
}  // namespace boottest

namespace boottest {
namespace {

TEST(StartUpHooks, PerformanceSetUpRunsBeforeTheFirstScene) {
  // Puts the settings back first, so the values checked below must come from the hooks and not
  // from an earlier test.
  engine::Application::ResetSettings();
  engine::Application::RunBeforeFirstSceneLoadHooks();
  EXPECT_EQ(engine::Application::VSyncCount(), 0);
  EXPECT_EQ(engine::Application::TargetFrameRate(), 60);
  EXPECT_EQ(engine::Application::SleepTimeout(), engine::Application::kNeverSleep);
  // These settings are static, so they are put back for the tests that follow.
  engine::Application::ResetSettings();
}

}  // namespace
}  // namespace boottest
