// The whole road on the development backend over real TLS on loopback, on the manual clock: the
// shell's start scene boots (signed manifest, code module, catalog), the content system opens
// the demo lobby scene, a guest tap signs in, the lobby root shows the player and the session
// socket's "connect.authenticated" reaches the flow. A second launch over the same data folder
// and stores restores the saved session without a tap.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/screen_state.h"
#include "app/start_scene.h"
#include "backend/MervaloRemoteRuntimeConfig.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/MervaloRemoteManifestState.h"
#include "bootstrap/manifest_test_support.h"
#include "devserver/dev_backend.h"
#include "devserver/module_publishing.h"
#include "engine/game_object.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_recorder.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/text.h"
#include "loaders/loaders_test_support.h"
#include "login/MervaloLoginFlow.h"
#include "platform/fake/fake_credential_store.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/fake_environment.h"
#include "platform/fake/fake_prefs.h"
#include "platform/fake/fake_video.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"
#include "platform/log.h"
#include "platform/paths.h"
#include "platform/websocket.h"
#include "support/engine_test_support.h"
#include "support/ui_test_support.h"

namespace roadtest {
namespace {

using Mervalo::Client::Auth::MervaloLoginFlow;
using Mervalo::Client::RemoteContent::MervaloHotUpdateLoader;
using Mervalo::Client::RemoteContent::MervaloRemoteManifestState;
using Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig;

constexpr double kStep = 0.005;

// One run of the shell: its own engine, HTTP client, socket factory and content system, over the
// stores and folders that outlive it.
struct Launch {
  explicit Launch(devserver::DevBackend& backend, const std::string& catalogFile)
      : http(t.clock()), content(platform::LinuxContentSettings{"", catalogFile, 30, 30}) {
    MervaloHotUpdateLoader::ResetSessionForTests();
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
    engine::ui::Screen::SetSize(1920, 1080);
    engine::ui::Input::Reset();
    previousHttp = platform::HttpClient::SetCurrent(&http);
    previousContent = platform::ContentSystem::SetCurrent(&content);
    pump = t.engine().AddPump([this] {
      http.Pump();
      http.Wait(1);  // lets loopback traffic move between manual-clock frames
      sockets.Wait(1);
    });
    shell::StartSceneSettings settings;
    settings.manifestPublicKeyJson = backend.manifests().PublicKeyJson();
    settings.updateCheckBaseUrl = backend.BaseUrl();
    t.scenes().RegisterBuiltInScene(shell::kStartSceneName, shell::StartSceneDescription(settings));
    t.scenes().LoadScene(shell::kStartSceneName);
  }
  ~Launch() {
    // The lobby goes (closing its socket) while the clients it uses still live.
    t.scenes().RegisterBuiltInScene("Closed", R"({"objects":[]})");
    t.scenes().LoadScene("Closed");
    t.Step(kStep);
    pump.Reset();
    platform::ContentSystem::SetCurrent(previousContent);
    platform::HttpClient::SetCurrent(previousHttp);
    MervaloHotUpdateLoader::ResetSessionForTests();
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
  }

  MervaloLoginFlow* Flow() const { return engine::FindFirstObjectByType<MervaloLoginFlow>(); }
  bool RunUntilStatus(const std::string& text) {
    return t.RunUntil(
        [&] {
          MervaloLoginFlow* flow = Flow();
          return flow && flow->persistentStatusMessage() == text;
        },
        20000, kStep);
  }
  static std::string TextOf(const std::string& objectName) {
    engine::GameObject* object = engine::testing::UiDriver::Find(objectName);
    auto* text = object ? object->GetComponent<engine::ui::Text>() : nullptr;
    return text ? text->text : "<no text>";
  }

  engine::testing::TestEngine t;
  platform::CurlHttpClient http;
  platform::BeastWebSocketFactory sockets;
  platform::WebSocketFactory::Scoped useSockets{sockets};
  platform::LinuxContentSystem content;
  platform::HttpClient* previousHttp = nullptr;
  platform::ContentSystem* previousContent = nullptr;
  engine::HookRegistration pump;
};

class RoadTest : public ::testing::Test {
 protected:
  RoadTest() : settings_(backend_.server().ClientSettings()) {
    platform::CreateDirectories(persistent_.Path());
    platform::SetPersistentDataPath(persistent_.Path());
    platform::SetReadOnlyDataPath(readOnly_.Path());
    previousSettings_ = platform::HttpSettings::SetCurrent(&settings_);
    environment_.Set("MERVALO_BACKEND_URL", backend_.BaseUrl());
    devserver::PublishCodeModule(backend_, loaders_test::SampleModuleBytes());
  }
  ~RoadTest() override {
    launch_.reset();
    platform::HttpSettings::SetCurrent(previousSettings_);
  }

  Launch& NewLaunch() {
    launch_.reset();
    launch_.emplace(backend_, persistent_.File("built-in-catalog.json"));
    return *launch_;
  }
  bool Logged(const std::string& text) const {
    for (const auto& line : log_.Lines())
      if (line.text == text) return true;
    return false;
  }

  manifest_test::TempDir persistent_;
  manifest_test::TempDir readOnly_;
  devserver::DevBackend backend_;
  platform::HttpSettings settings_;
  const platform::HttpSettings* previousSettings_ = nullptr;
  platform::FakePrefs prefs_;
  platform::Prefs::Scoped usePrefs_{prefs_};
  platform::FakeCredentialStore credentials_;
  platform::CredentialStore::Scoped useCredentials_{credentials_};
  platform::FakeDevice device_;
  platform::Device::Scoped useDevice_{device_};
  platform::FakeEnvironment environment_;
  platform::Environment::Scoped useEnvironment_{environment_};
  platform::FakeVideoPlayback video_;
  platform::VideoPlayback::Scoped useVideo_{video_};
  platform::CapturingLogSink log_;
  std::optional<Launch> launch_;
};

TEST_F(RoadTest, BootGuestTapLobbyThenRestoreOnTheNextLaunch) {
  Launch& first = NewLaunch();
  ASSERT_TRUE(first.RunUntilStatus("Use mobile or guest to sign in."));
  EXPECT_EQ(first.t.scenes().GetActiveScene().name(), "MainScene");
  EXPECT_TRUE(Logged("[MervaloLoginFlow] Checking for any saved session..."));
  EXPECT_EQ(Launch::TextOf("StatusLabel"), "Use mobile or guest to sign in.");

  engine::testing::UiDriver(first.t).Tap("GuestButton");
  ASSERT_TRUE(first.t.RunUntil([&] { return !prefs_.GetString("mervalo.player-id").empty(); },
                               20000, kStep));
  const std::string playerId = prefs_.GetString("mervalo.player-id");
  ASSERT_TRUE(first.RunUntilStatus("HTTP auth complete. Websocket authenticated for player " +
                                   playerId + "."));
  EXPECT_TRUE(Logged("[MervaloLoginFlow] New guest account created and sent to lobby."));
  EXPECT_EQ(backend_.sessionSocket().MessagesOfType("connect.authenticate").size(), 1u);
  engine::GameObject* lobbyRoot = engine::testing::UiDriver::Find("LobbyRoot");
  ASSERT_NE(lobbyRoot, nullptr);
  EXPECT_TRUE(lobbyRoot->activeInHierarchy());
  const std::string name = prefs_.GetString("mervalo.profile.display-name");
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(Launch::TextOf("PlayerName"), name);
  EXPECT_EQ(Launch::TextOf("PlayerId"), "ID:" + playerId);

  // The next launch: the same data folder and stores, no tap.
  Launch& second = NewLaunch();
  ASSERT_TRUE(second.RunUntilStatus("HTTP auth complete. Websocket authenticated for player " +
                                    playerId + "."));
  EXPECT_TRUE(Logged("[MervaloLoginFlow] Guest session restored and sent to lobby."));
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), playerId);
  EXPECT_EQ(Launch::TextOf("PlayerName"), name);
  EXPECT_EQ(backend_.sessionSocket().MessagesOfType("connect.authenticate").size(), 2u);
}

// The same road drawn: each screen the player passes is drawn and shot once it settles, named by
// what shows, and the guest button is drawn where the tap lands.
TEST_F(RoadTest, TheRoadIsDrawnAndShotScreenByScreen) {
  Launch& launch = NewLaunch();
  engine::render::FontTextMetrics metrics;
  engine::ui::TextMetrics::SetDefault(&metrics);
  engine::ui::Screen::SetSize(1280, 720);
  engine::render::Renderer renderer;
  engine::render::ScreenshotRecorder recorder(persistent_.File("shots"), shell::ScreenStateName);
  auto draw = launch.t.engine().AddPump([&] {
    renderer.Render();
    recorder.OnFrame(renderer, launch.t.engine().unscaledTime());
  });
  ASSERT_TRUE(launch.RunUntilStatus("Use mobile or guest to sign in."));
  launch.t.StepFrames(20, kStep);
  engine::GameObject* guest = engine::testing::UiDriver::Find("GuestButton");
  ASSERT_NE(guest, nullptr);
  const engine::ui::Vector2 at = engine::testing::UiDriver::ScreenCenterOf(*guest);
  // The button's gold (as its colour tint shows it), not the backdrop's green.
  const platform::Color32 ink =
      renderer.PixelAt(static_cast<int>(at.x), 719 - static_cast<int>(at.y));
  EXPECT_GT(ink.r, 200);
  EXPECT_GT(ink.g, 150);
  EXPECT_LT(ink.b, 80);
  engine::testing::UiDriver(launch.t).Tap(*guest);
  ASSERT_TRUE(launch.t.RunUntil([&] { return engine::GameObject::Find("LobbyRoot") != nullptr; },
                                20000, kStep));
  launch.t.StepFrames(20, kStep);
  recorder.WriteFinal(renderer);
  std::vector<std::string> names;
  for (const std::string& path : recorder.written()) {
    std::string name = std::filesystem::path(path).stem().string();
    names.push_back(name.substr(name.find('-') + 1));
    EXPECT_TRUE(std::filesystem::file_size(path) > 1000) << path;
  }
  const auto position = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  ASSERT_LT(position("login"), static_cast<long>(names.size())) << ::testing::PrintToString(names);
  ASSERT_LT(position("lobby"), static_cast<long>(names.size())) << ::testing::PrintToString(names);
  EXPECT_LT(position("login"), position("lobby"));
  EXPECT_EQ(names.back(), "exit-lobby");
  draw.Reset();
  engine::ui::TextMetrics::SetDefault(nullptr);
}

}  // namespace
}  // namespace roadtest
