// MervaloApiClient on the recording HTTP fake: base-URL rule, path builders, device block and the
// shape of requests and failures.

#include "backend/MervaloApiClient.h"

#include <gtest/gtest.h>

#include <memory>

#include "backend/ServerConfig.h"
#include "base/errors.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/http_fake.h"

namespace Mervalo::Client::Auth {
namespace {

// Replaces the current HTTP client, preferences, environment and device with fakes for one test,
// and puts the earlier HTTP client back at the end.
class ApiClientTest : public ::testing::Test {
 protected:
  ApiClientTest() : usePrefs_(prefs_), useEnvironment_(environment_), useDevice_(device_) {
    previous_ = platform::HttpClient::SetCurrent(&http_);
  }
  ~ApiClientTest() override { platform::HttpClient::SetCurrent(previous_); }

  // Pumps once to deliver an answer that is already queued or completed, then returns the error
  // text. It does not wait, so the answer must have been supplied before the call.
  template <class T>
  std::string Failure(const ApiTask<T>& task) {
    http_.Pump();
    EXPECT_TRUE(task.IsFaulted());
    try {
      std::rethrow_exception(task.Exception());
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  // Order matters here: the fakes are declared before the Scoped members that refer to them, so
  // they are built first and destroyed last.
  platform::FakeHttpClient http_;
  platform::FakePrefs prefs_;
  platform::FakeEnvironment environment_;
  platform::FakeDevice device_;
  platform::Prefs::Scoped usePrefs_;
  platform::Environment::Scoped useEnvironment_;
  platform::Device::Scoped useDevice_;

 private:
  platform::HttpClient* previous_;
};

TEST_F(ApiClientTest, BaseUrlLosesTrailingSlashesAndBlankOrLocalModeResolves) {
  EXPECT_EQ(MervaloApiClient("https://a.example//").BaseUrl(), "https://a.example");
  EXPECT_EQ(MervaloApiClient(" https://a.example/ ").BaseUrl(), " https://a.example/ ");
  EXPECT_EQ(MervaloApiClient(std::nullopt).BaseUrl(),
            std::string(ServerConfig::ProductionBackendUrl));
  EXPECT_EQ(MervaloApiClient(" \t").BaseUrl(), std::string(ServerConfig::ProductionBackendUrl));

  // With local-server mode on, the stored override wins over the constructor argument, and it
  // loses its trailing slash too: /api/ becomes /api.
  ServerConfig::ApplyLocalServerMode(true, "https://dev.example/api/", std::nullopt, std::nullopt);
  EXPECT_EQ(MervaloApiClient("https://ignored.example").BaseUrl(), "https://dev.example/api");
  ServerConfig::ApplyLocalServerMode(true, "https://localhost:9000", std::nullopt, std::nullopt);
  try {
    // The host check runs in the constructor, so a client with a refused URL never exists. The
    // valid argument does not help, because the override replaces it first.
    MervaloApiClient client("https://a.example");
    FAIL() << "a localhost override must be refused";
  } catch (const platform::InvalidOperationError& error) {
    EXPECT_STREQ(error.what(), "Backend URL must use a production host outside localhost.");
  }
}

// Blank text and limits of zero or less are left out, and with nothing left there is no question
// mark either. A cursor that is not blank is kept untrimmed, so " x " becomes +x+. A blank
// platform falls back to android, and escapes use lower-case hex, as in %26.
TEST_F(ApiClientTest, PathBuildersEscapeAndOmitWhatDoesNotCount) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {MervaloApiClient::BuildAppUpdatePath(" Android ", -5, " 1.2.0 (beta) "),
       "/api/config/"
       "app-update?platform=android&currentVersionCode=0&currentVersionName=1.2.0+(beta)"},
      {MervaloApiClient::BuildAppUpdatePath(" ", 42, std::nullopt),
       "/api/config/app-update?platform=android&currentVersionCode=42"},
      {MervaloApiClient::BuildAppUpdatePath("I&OS", 1, "x"),
       "/api/config/app-update?platform=i%26os&currentVersionCode=1&currentVersionName=x"},
      {MervaloApiClient::BuildHistoryPath("/h", std::nullopt, std::nullopt), "/h"},
      {MervaloApiClient::BuildHistoryPath("/h", "", -1), "/h"},
      {MervaloApiClient::BuildHistoryPath("/h", "a b/c", 20), "/h?cursor=a+b%2fc&limit=20"},
      {MervaloApiClient::BuildHistoryPath("/h", " x ", std::nullopt), "/h?cursor=+x+"},
      {MervaloApiClient::BuildHistoryPath("/h", std::nullopt, 20), "/h?limit=20"},
      {MervaloApiClient::BuildGameHistoryPath(std::nullopt, " ", 0), "/api/history/games"},
      {MervaloApiClient::BuildGameHistoryPath("rummy#1", std::nullopt, std::nullopt),
       "/api/history/games?game=rummy%231"},
      {MervaloApiClient::BuildGameHistoryPath(std::nullopt, "c=2", 7),
       "/api/history/games?cursor=c%3d2&limit=7"},
      {MervaloApiClient::BuildInboxPath(" ", "/api/inbox"), "/api/inbox"},
      {MervaloApiClient::BuildInboxPath("a&b", "/api/inbox"), "/api/inbox?filter=a%26b"},
      {MervaloApiClient::EscapeSegment(std::nullopt), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// The word "linux" is reported as "editor", while "ios" passes through. A blank version falls back
// to 0.1.0-unity and the language is lowered. The device id is passed on as given, spaces
// included, and a missing id stays missing.
TEST_F(ApiClientTest, DeviceBlockFollowsThePlatform) {
  device_.systemLanguage = "ChineseSimplified";
  device_.versionName = " ";
  device_.platformWord = "linux";
  DeviceContextPayload block = MervaloApiClient::BuildDeviceContext(" raw id ");
  EXPECT_EQ(block.deviceId, " raw id ");
  EXPECT_EQ(block.platform, "editor");
  EXPECT_EQ(block.appVersion, "0.1.0-unity");
  EXPECT_EQ(block.locale, "chinesesimplified");
  device_.platformWord = "ios";
  EXPECT_EQ(MervaloApiClient::ResolvePlatform(), "ios");
  EXPECT_FALSE(MervaloApiClient::BuildDeviceContext(std::nullopt).deviceId.has_value());
}

// The fake records a request as soon as the API method is called, so three are visible without a
// pump. Comparing whole header vectors checks order and absence together: Content-Type comes first
// and only with a body, and a blank token sends no Authorization.
TEST_F(ApiClientTest, RequestsCarryTheTimeOutAndHeadersInOrder) {
  MervaloApiClient api("https://a.example/");
  auto collect = api.CollectBonusConverterAsync("tok");
  auto blankToken = api.GetLobbyAsync(" \t");
  auto login = api.LoginAsGuestAsync("d");
  ASSERT_EQ(http_.Requests().size(), 3u);
  const auto& first = http_.Requests()[0];
  EXPECT_EQ(first.url, "https://a.example/api/wallet/bonus-converter/collect");
  EXPECT_EQ(first.timeoutSeconds, 12);
  EXPECT_FALSE(first.body.has_value());
  EXPECT_EQ(first.headers, (std::vector<platform::HttpHeader>{{"Accept", "application/json"},
                                                              {"Authorization", "Bearer tok"}}));
  EXPECT_EQ(http_.Requests()[1].headers,
            (std::vector<platform::HttpHeader>{{"Accept", "application/json"}}));
  EXPECT_EQ(http_.Requests()[2].headers,
            (std::vector<platform::HttpHeader>{{"Content-Type", "application/json"},
                                               {"Accept", "application/json"}}));
  // Starting a call must not complete it. Completion has to wait for an answer and a pump.
  EXPECT_FALSE(collect.IsCompleted());
  (void)blankToken;
  (void)login;
}

// Destroying the client does not cancel its calls. Whatever handles an answer, including the path
// for the error text, therefore has to belong to the request and may not refer back to the client.
TEST_F(ApiClientTest, AnAnswerAfterTheClientIsGoneStillCompletesTheTask) {
  auto client = std::make_unique<MervaloApiClient>("https://a.example");
  auto lobby = client->GetLobbyAsync("t");
  auto failed = client->GetProfileAsync("t");
  client.reset();
  // Index 0 is the lobby and index 1 the profile, in the order in which the calls were made.
  http_.Complete(0, platform::FakeHttpClient::Json(200, R"({"categories":["Cards"]})"));
  http_.Complete(1, {false, 401, "HTTP/1.1 401 Unauthorized", R"({"message":"Unauthorized"})", {}});
  http_.Pump();
  ASSERT_TRUE(lobby.IsCompletedSuccessfully());
  EXPECT_EQ(lobby.Result()->categories, (std::vector<std::string>{"Cards"}));
  EXPECT_EQ(Failure(failed), "Request to /api/profile failed: 401 Unauthorized");
}

// The text comes from a non-empty string message, else the client's own text, else "Request
// failed." The first case starts with a UTF-8 byte order mark, which must not hide the message. A
// numeric message of 7 counts as none, just as an empty one does.
TEST_F(ApiClientTest, FailureTextFallsBackFromMessageToClientTextToDefault) {
  MervaloApiClient api("https://a.example");
  struct Case {
    platform::HttpResponse response;
    std::string want;
  } cases[] = {
      {{false, 400, "HTTP/1.1 400 Bad Request", "\xEF\xBB\xBF{\"message\":\"Phone invalid\"}", {}},
       "Request to /api/lobby failed: 400 Phone invalid"},
      {{false, 500, "HTTP/1.1 500 Internal Server Error", R"({"message":""})", {}},
       "Request to /api/lobby failed: 500 HTTP/1.1 500 Internal Server Error"},
      {{false, 500, "HTTP/1.1 500 Internal Server Error", R"({"message":7})", {}},
       "Request to /api/lobby failed: 500 HTTP/1.1 500 Internal Server Error"},
      {{false, 0, "", "", {}}, "Request to /api/lobby failed: 0 Request failed."},
      {{false, 0, "Cannot connect to destination host", "", {}},
       "Request to /api/lobby failed: 0 Cannot connect to destination host"},
  };
  for (const auto& c : cases) {
    // The answer must be queued before the call is made, because it applies to the next request.
    http_.AnswerNext(c.response);
    EXPECT_EQ(Failure(api.GetLobbyAsync("t")), c.want);
  }
}

}  // namespace
}  // namespace Mervalo::Client::Auth
