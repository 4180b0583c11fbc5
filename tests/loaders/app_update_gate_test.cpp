// The app-update gate: its decisions, popup and texts with a scripted HTTP client, and one road
// against the development backend.

#include "bootstrap/MervaloAppUpdateGate.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/log.h"
#include "devserver/dev_backend.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "http/http_test_support.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/http_fake.h"
#include "platform/fake/recording_browser.h"
#include "support/ui_test_support.h"

namespace Mervalo::Client::Auth {
namespace {

using engine::GameObject;
using platform::LogLevel;

constexpr const char* kBaseUrl = "https://updates.test";

// A start scene with the gate and its popup under an inactive panel of a canvas.
class GateTest : public ::testing::Test {
 protected:
  GateTest()
      : ui_(t_),
        usePrefs_(prefs_),
        useEnvironment_(environment_),
        useDevice_(device_),
        useBrowser_(browser_) {
    previousHttp_ = platform::HttpClient::SetCurrent(&http_);
    pump_ = t_.engine().AddPump([this] { http_.Pump(); });
    panel_ = ui_.AddStretched("Panel", ui_.canvas());
    popup_ = ui_.AddStretched("UpdatePopup", panel_);
    title_ =
        ui_.Add("Title", popup_, {0.5f, 0.8f}, {0, 0}, {600, 80})->AddComponent<engine::ui::Text>();
    message_ = ui_.Add("Message", popup_, {0.5f, 0.5f}, {0, 0}, {600, 200})
                   ->AddComponent<engine::ui::Text>();
    button_ = ui_.Add("UpdateNow", popup_, {0.5f, 0.2f}, {0, 0}, {300, 80})
                  ->AddComponent<engine::ui::Button>();
    ui_.AddStretched("Sibling", ui_.canvas());
    panel_->SetActive(false);

    holder_ = GameObject::Create("Gate");
    holder_->SetActive(false);
    gate_ = holder_->AddComponent<MervaloAppUpdateGate>();
    gate_->popupRoot = popup_;
    gate_->titleLabel = title_;
    gate_->messageLabel = message_;
    gate_->updateNowButton = button_;
    button_->onClick.AddListener([this] { ++strayClicks_; });  // removed when the gate wakes
    holder_->SetActive(true);
  }
  ~GateTest() override { platform::HttpClient::SetCurrent(previousHttp_); }

  // Runs a check to its answer.
  bool Check(const MervaloApiClient* client) {
    auto task = gate_->CheckAndHandleAsync(client);
    EXPECT_TRUE(t_.RunUntil([&] { return task.IsCompleted(); }, 100));
    return task.Result();
  }
  bool CheckWith(const std::string& answerJson) {
    http_.AnswerNext(platform::FakeHttpClient::Json(200, answerJson));
    MervaloApiClient client(std::string{kBaseUrl});
    return Check(&client);
  }
  bool PopupShown() const { return popup_->activeInHierarchy(); }

  engine::testing::TestEngine t_;
  engine::testing::UiTestScene ui_;
  platform::FakePrefs prefs_;
  platform::FakeEnvironment environment_;
  platform::FakeDevice device_;
  platform::RecordingBrowser browser_;
  platform::Prefs::Scoped usePrefs_;
  platform::Environment::Scoped useEnvironment_;
  platform::Device::Scoped useDevice_;
  platform::Browser::Scoped useBrowser_;
  platform::FakeHttpClient http_;
  platform::HttpClient* previousHttp_;
  engine::HookRegistration pump_;
  platform::CapturingLogSink log_;
  GameObject* panel_;
  GameObject* popup_;
  GameObject* holder_;
  engine::ui::Text* title_;
  engine::ui::Text* message_;
  engine::ui::Button* button_;
  MervaloAppUpdateGate* gate_;
  int strayClicks_ = 0;
};

TEST_F(GateTest, DecisionsOfThePolicyAnswer) {
  const struct {
    const char* name;
    const char* answer;
    bool result;
    bool shown;
    const char* pendingUrl;
  } cases[] = {
      {"disabled policy ignores required",
       R"({"enabled":false,"needsUpdate":true,"required":true,"downloadUrl":"https://d/x"})", true,
       false, ""},
      {"nothing due", R"({"enabled":true})", true, false, ""},
      {"optional update prepares but shows nothing",
       R"({"enabled":true,"needsUpdate":true,"downloadUrl":"https://d/opt"})", true, false,
       "https://d/opt"},
      {"required update shows the popup",
       R"({"enabled":true,"required":true,"downloadUrl":" ","storeUrl":"  https://store/app  "})",
       false, true, "https://store/app"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh popup state.
    popup_->SetActive(false);
    EXPECT_EQ(CheckWith(c.answer), c.result) << c.name;
    EXPECT_EQ(PopupShown(), c.shown) << c.name;
    if (*c.pendingUrl) {
      EXPECT_EQ(gate_->pendingDownloadUrl(), c.pendingUrl) << c.name;
    }
  }
  EXPECT_EQ(strayClicks_, 0);
  button_->onClick.Invoke();
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{"https://store/app"}));
  EXPECT_EQ(strayClicks_, 0);
}

TEST_F(GateTest, AnOptionalUpdateLeavesTheHiddenButtonReadyToOpenItsAddress) {
  EXPECT_TRUE(CheckWith(R"({"enabled":true,"needsUpdate":true,"apkUrl":"https://d/a.apk"})"));
  EXPECT_FALSE(PopupShown());
  button_->onClick.Invoke();
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{"https://d/a.apk"}));
}

TEST_F(GateTest, RequiredPopupTextsAndItsHierarchy) {
  popup_->GetComponentInParent<engine::ui::Canvas>(true)->sortingOrder = 50;
  EXPECT_FALSE(CheckWith(R"({"enabled":true,"required":true,"title":"  Spaced  ","message":" "})"));
  EXPECT_TRUE(panel_->activeSelf());  // the inactive parent was activated
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(popup_->GetSiblingIndex(), panel_->childCount() - 1);
  EXPECT_EQ(title_->text, "  Spaced  ");
  EXPECT_EQ(message_->text, "Please update the app to continue.");
  EXPECT_EQ(ui_.canvas()->GetComponent<engine::ui::Canvas>()->sortingOrder, 100);

  // No title: the default; a higher sorting order stays.
  ui_.canvas()->GetComponent<engine::ui::Canvas>()->sortingOrder = 300;
  EXPECT_FALSE(CheckWith(R"({"enabled":true,"required":true,"message":"Go"})"));
  EXPECT_EQ(title_->text, "New update available");
  EXPECT_EQ(message_->text, "Go");
  EXPECT_EQ(ui_.canvas()->GetComponent<engine::ui::Canvas>()->sortingOrder, 300);
  EXPECT_EQ(panel_->GetSiblingIndex(), 0);  // only the popup moves among its own siblings
}

// The popup's canvas is nested and a higher canvas covers the screen: the raised popup canvas
// sorts on its own, so it is drawn over the cover and its button takes the tap.
TEST_F(GateTest, APopupOnANestedCanvasIsDrawnAndTappedAboveACoveringCanvas) {
  panel_->AddComponent<engine::ui::Canvas>();
  button_->gameObject().AddComponent<engine::ui::Image>()->color = {1, 0, 0, 1};
  GameObject* cover = GameObject::Create("Cover");
  cover->AddComponent<engine::ui::RectTransform>();
  cover->AddComponent<engine::ui::Canvas>()->sortingOrder = 50;
  cover->AddComponent<engine::ui::GraphicRaycaster>();
  ui_.AddStretched("CoverImage", cover)->AddComponent<engine::ui::Image>()->color = {0, 0, 1, 1};
  EXPECT_FALSE(CheckWith(R"({"enabled":true,"required":true,"downloadUrl":"https://d/app.apk"})"));
  ASSERT_TRUE(PopupShown());
  engine::render::Renderer renderer;
  renderer.Render();
  const engine::ui::Vector2 centre =
      engine::testing::UiDriver::ScreenCenterOf(button_->gameObject());
  const auto pixel = renderer.PixelAt(static_cast<int>(centre.x),
                                      renderer.height() - 1 - static_cast<int>(centre.y));
  EXPECT_EQ(pixel, (platform::Color32{255, 0, 0, 255}));
  engine::testing::UiDriver(t_).Tap(button_->gameObject());
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{"https://d/app.apk"}));
}

TEST_F(GateTest, TheButtonOpensOnlyWebAddresses) {
  const struct {
    const char* answer;
    const char* warning;
  } cases[] = {
      {R"({"enabled":true,"required":true})",
       "[MervaloAppUpdateGate] No download URL is configured for the update."},
      {R"({"enabled":true,"required":true,"downloadUrl":"file:///etc/passwd"})",
       "[MervaloAppUpdateGate] The update's download URL is not an http or https address; it is "
       "not opened."},
      {R"({"enabled":true,"required":true,"downloadUrl":"--help"})",
       "[MervaloAppUpdateGate] The update's download URL is not an http or https address; it is "
       "not opened."},
      {R"({"enabled":true,"required":true,"downloadUrl":"http://store.example/app"})",
       "[MervaloAppUpdateGate] Not opened: only https addresses (or http on this machine) are "
       "opened."},
  };
  for (const auto& c : cases) {
    log_.Clear();
    EXPECT_FALSE(CheckWith(c.answer));
    button_->onClick.Invoke();
    EXPECT_EQ(log_.Texts(LogLevel::Warning), (std::vector<std::string>{c.warning})) << c.answer;
  }
  EXPECT_TRUE(browser_.opened.empty());
}

TEST_F(GateTest, FailuresAndMissingAnswersLetTheBootGoOn) {
  EXPECT_FALSE(CheckWith(R"({"enabled":true,"required":true})"));
  ASSERT_TRUE(PopupShown());

  // A failed request leaves the popup as it was.
  http_.AnswerNext({false, 500, "HTTP/1.1 500 Internal Server Error", "", {}});
  MervaloApiClient client(std::string{kBaseUrl});
  log_.Clear();
  EXPECT_TRUE(Check(&client));
  EXPECT_TRUE(PopupShown());
  ASSERT_EQ(log_.Texts(LogLevel::Warning).size(), 1u);
  EXPECT_EQ(log_.Texts(LogLevel::Warning)[0].rfind(
                "[MervaloAppUpdateGate] App update check failed: Request to "
                "/api/config/app-update?platform=android&currentVersionCode=1&"
                "currentVersionName=1.0.0 failed: 500 ",
                0),
            0u);

  // An answer that cannot be read: the same.
  log_.Clear();
  EXPECT_TRUE(CheckWith(R"({"enabled":"yes"})"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "[MervaloAppUpdateGate] App update check failed: "));
  EXPECT_TRUE(PopupShown());

  // No answer at all: "n/a" numbers, popup hidden.
  log_.Clear();
  EXPECT_TRUE(CheckWith(""));
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(log_.Texts(LogLevel::Info),
            (std::vector<std::string>{"[MervaloAppUpdateGate] Policy response enabled=False "
                                      "needsUpdate=False required=False current=n/a min=n/a "
                                      "latest=n/a"}));
}

TEST_F(GateTest, NoClientOrTheEditorSendNothing) {
  EXPECT_FALSE(CheckWith(R"({"enabled":true,"required":true})"));
  log_.Clear();
  EXPECT_TRUE(Check(nullptr));
  EXPECT_TRUE(PopupShown());  // unchanged
  EXPECT_TRUE(log_.Lines().empty());

  device_.isEditor = true;
  MervaloApiClient client(std::string{kBaseUrl});
  EXPECT_TRUE(Check(&client));
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(http_.Requests().size(), 1u);
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "skipped in the editor"));
}

TEST_F(GateTest, PlainHttpGoesOnlyToThisMachine) {
  for (const std::string url :
       {"http://updates.test", " HTTP://prod.example/api", "http://[::2]"}) {
    log_.Clear();
    MervaloApiClient client(url);
    EXPECT_TRUE(Check(&client)) << url;
    EXPECT_EQ(log_.Texts(LogLevel::Warning),
              (std::vector<std::string>{"[MervaloAppUpdateGate] App update check skipped: the "
                                        "update address must use HTTPS outside this machine."}))
        << url;
  }
  EXPECT_TRUE(http_.Requests().empty());
  http_.AnswerNext(platform::FakeHttpClient::Json(200, R"({"enabled":false})"));
  MervaloApiClient local(std::string{"http://127.0.0.1:9"});
  EXPECT_TRUE(Check(&local));
  ASSERT_EQ(http_.Requests().size(), 1u);
  EXPECT_TRUE(http_.Last().url.starts_with("http://127.0.0.1:9/api/config/app-update?"));
}

TEST_F(GateTest, VersionCodeAndNameSent) {
  const struct {
    int apiLevel;
    std::int32_t code;
    std::int64_t longCode;
    const char* failBridge;
    std::int32_t fallback;
    const char* nameOverride;
    const char* appVersion;
    const char* query;
  } cases[] = {
      {27, 5, 99, nullptr, 0, "", "1.2.3", "currentVersionCode=5&currentVersionName=1.2.3"},
      {28, 5, 0x100000007LL, nullptr, 0, "", "1.2.3",
       "currentVersionCode=7&currentVersionName=1.2.3"},
      {34, 5, 0xFFFFFFFFLL, nullptr, 0, "", "1.2.3",
       "currentVersionCode=0&currentVersionName=1.2.3"},
      {34, 5, 9, "PackageLongVersionCode", 42, "  2.0.1 ", "1.2.3",
       "currentVersionCode=42&currentVersionName=2.0.1"},
      {34, 5, 9, "SystemApiLevel", -3, " ", " ", "currentVersionCode=0&currentVersionName=0.0.0"},
  };
  for (const auto& c : cases) {
    device_.systemApiLevel = c.apiLevel;
    device_.versionCode = c.code;
    device_.longVersionCode = c.longCode;
    device_.FailBridge("PackageLongVersionCode", "");
    device_.FailBridge("SystemApiLevel", "");
    if (c.failBridge) device_.FailBridge(c.failBridge, "bridge down");
    device_.versionName = c.appVersion;
    gate_->fallbackVersionCode = c.fallback;
    gate_->versionNameOverride = c.nameOverride;
    log_.Clear();
    EXPECT_TRUE(CheckWith(R"({"enabled":true})"));
    EXPECT_EQ(http_.Last().url,
              std::string(kBaseUrl) + "/api/config/app-update?platform=android&" + c.query);
    EXPECT_EQ(
        log_.Contains(LogLevel::Warning,
                      "[MervaloAppUpdateGate] Could not read Android version code: bridge down"),
        c.failBridge != nullptr);
  }
}

TEST_F(GateTest, RequiredUpdateFromTheDevelopmentBackend) {
  devserver::DevBackend backend;
  backend.state().With([](devserver::BackendState& s) {
    s.appUpdate.minSupportedVersionCode = 9;
    s.appUpdate.latestVersionCode = 9;
    s.appUpdate.title = "Mervalo 9";
    s.appUpdate.downloadUrl = "https://downloads.example/mervalo-9.apk";
    return 0;
  });
  httptest::LoopbackClient loop(backend.server());
  platform::HttpClient::SetCurrent(&loop.client);
  auto pump = t_.engine().AddPump([&] {
    loop.client.Pump();
    loop.client.Wait(1);
  });
  device_.longVersionCode = 3;
  MervaloApiClient client(backend.BaseUrl());
  auto task = gate_->CheckAndHandleAsync(&client);
  ASSERT_TRUE(t_.RunUntil([&] { return task.IsCompleted(); }, 5000, 0.001));
  EXPECT_FALSE(task.Result());
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(title_->text, "Mervalo 9");
  EXPECT_TRUE(log_.Contains(LogLevel::Info,
                            "[MervaloAppUpdateGate] Policy response enabled=True needsUpdate=True "
                            "required=True current=3 min=9 latest=9"));
  button_->onClick.Invoke();
  EXPECT_EQ(browser_.opened, (std::vector<std::string>{"https://downloads.example/mervalo-9.apk"}));
  platform::HttpClient::SetCurrent(&http_);
}

}  // namespace
}  // namespace Mervalo::Client::Auth
