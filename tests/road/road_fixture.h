/*
 * Runs the shell in-process against a local development backend, one launch at a time. RoadTest
 * sets up the folders, settings, fake stores and a published code module, then NewLaunch builds a
 * Launch, which installs its clients as the current ones and loads the start scene. Stepping the
 * engine runs a pump that moves network traffic, so boot and sign-in advance only while a test
 * steps. Launches share process-wide state (current clients, manifest, runtime config, screen,
 * input), so one must be torn down before the next starts.
 */
#pragma once
// The road tests' shell launches: each Launch is one run of the shell (its own engine, HTTP
// client behind the demo road's code tap, socket factory and content system) over the stores
// and folders of the RoadTest fixture that outlive it, against one development backend.

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/otp_code_tap.h"
#include "app/start_scene.h"
#include "backend/MervaloRemoteRuntimeConfig.h"
#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/MervaloRemoteManifestState.h"
#include "bootstrap/manifest_test_support.h"
#include "devserver/dev_backend.h"
#include "devserver/module_publishing.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/text.h"
#include "loaders/loaders_test_support.h"
#include "login/MervaloLoginFlow.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/fake_video.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"
#include "platform/websocket.h"
#include "support/engine_test_support.h"
#include "support/ui_test_support.h"

namespace roadtest {

using Mervalo::Client::Auth::MervaloLoginFlow;
using Mervalo::Client::RemoteContent::MervaloHotUpdateLoader;
using Mervalo::Client::RemoteContent::MervaloRemoteManifestState;
using Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig;

// Manual-clock seconds per frame: 70 frames of this step come to 0.35 s.
inline constexpr double kStep = 0.005;

// One run of the shell: its own engine, HTTP client, socket factory and content system, over the
// stores and folders that outlive it.
struct Launch {
  explicit Launch(devserver::DevBackend& backend, const std::string& catalogFile)
      : http(t.clock()),
        tap(http),
        content(platform::LinuxContentSettings{"", catalogFile, 30, 30}) {
    // These statics outlive a launch, so they are cleared here to make each launch boot as a fresh
    // process would.
    MervaloHotUpdateLoader::ResetSessionForTests();
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
    engine::ui::Screen::SetSize(1920, 1080);
    engine::ui::Input::Reset();
    // The tap becomes the current client, not the client it wraps, so requests made through the
    // current client pass through it.
    previousHttp = platform::HttpClient::SetCurrent(&tap);
    previousContent = platform::ContentSystem::SetCurrent(&content);
    pump = t.engine().AddPump([this] {
      http.Pump();
      http.Wait(1);  // lets loopback traffic move between manual-clock frames
      sockets.Wait(1);
    });
    shell::StartSceneSettings settings;
    // The key comes from the same backend that serves the manifests, so their signatures can be
    // checked.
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
    // The pump's callback captures this launch and uses its clients, so it goes only after the
    // closing frame has run.
    pump.Reset();
    platform::ContentSystem::SetCurrent(previousContent);
    platform::HttpClient::SetCurrent(previousHttp);
    MervaloHotUpdateLoader::ResetSessionForTests();
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
  }

  // Null while the loaded scene has no login flow.
  MervaloLoginFlow* Flow() const { return engine::FindFirstObjectByType<MervaloLoginFlow>(); }
  bool RunUntilStatus(const std::string& text) {
    return t.RunUntil(
        [&] {
          // Looked up afresh on each check, because a scene change during boot can replace the
          // flow.
          MervaloLoginFlow* flow = Flow();
          return flow && flow->persistentStatusMessage() == text;
        },
        20000, kStep);
  }
  static std::string TextOf(const std::string& objectName) {
    // A missing object and a missing text component both give the placeholder, so a comparison
    // fails readably instead of crashing.
    engine::GameObject* object = engine::testing::UiDriver::Find(objectName);
    auto* text = object ? object->GetComponent<engine::ui::Text>() : nullptr;
    return text ? text->text : "<no text>";
  }

  // Declaration order matters: the client takes the engine's clock and the tap takes the client,
  // and destruction runs in reverse.
  engine::testing::TestEngine t;
  platform::CurlHttpClient http;
  shell::OtpCodeTap tap;
  platform::BeastWebSocketFactory sockets;
  platform::WebSocketFactory::Scoped useSockets{sockets};
  platform::LinuxContentSystem content;
  platform::HttpClient* previousHttp = nullptr;
  platform::ContentSystem* previousContent = nullptr;
  engine::HookRegistration pump;
};

class RoadTest : public ::testing::Test {
 protected:
  // Reads the backend's settings, so backend_ must stay declared before settings_.
  RoadTest() : settings_(backend_.server().ClientSettings()) {
    platform::CreateDirectories(persistent_.Path());
    platform::SetPersistentDataPath(persistent_.Path());
    platform::SetReadOnlyDataPath(readOnly_.Path());
    previousSettings_ = platform::HttpSettings::SetCurrent(&settings_);
    environment_.Set("MERVALO_BACKEND_URL", backend_.BaseUrl());
    devserver::PublishCodeModule(backend_, loaders_test::SampleModuleBytes());
  }
  ~RoadTest() override {
    // The launch goes first, while the settings, stores and backend it uses still exist.
    launch_.reset();
    platform::HttpSettings::SetCurrent(previousSettings_);
  }

  Launch& NewLaunch() {
    // Ends the old launch before the new one saves the current clients as its previous ones.
    // References from earlier calls dangle afterwards.
    launch_.reset();
    launch_.emplace(backend_, persistent_.File("built-in-catalog.json"));
    return *launch_;
  }
  bool Logged(const std::string& text) const {
    // Matches whole lines only. The sink belongs to the fixture, so lines from an earlier launch
    // in the same test can match too.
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

}  // namespace roadtest
