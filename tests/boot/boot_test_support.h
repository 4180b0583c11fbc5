#pragma once
// The boot component on a TestEngine with fake preferences, device, environment, content system
// and video playback, temporary data folders, a captured log, and the statuses the content
// service publishes, in order. MakeBoot builds the start scene's boot object: content service,
// loading screen under a child object, and the boot component with the settings `setup` gives.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/MervaloRemoteRuntimeConfig.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/MervaloRemoteBootstrap.h"
#include "bootstrap/MervaloRemoteManifestState.h"
#include "bootstrap/manifest_test_support.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/game_object.h"
#include "platform/fake/fake_content_system.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/fake_video.h"
#include "support/engine_test_support.h"

namespace boottest {

using Mervalo::Client::RemoteContent::MervaloHotUpdateLoader;
using Mervalo::Client::RemoteContent::MervaloRemoteBootstrap;
using Mervalo::Client::RemoteContent::MervaloRemoteContentService;
using Mervalo::Client::RemoteContent::MervaloRemoteManifestState;
using Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig;

class BootFixture : public ::testing::Test {
 protected:
  BootFixture() {
    platform::CreateDirectories(persistent.Path());
    platform::SetPersistentDataPath(persistent.Path());
    platform::SetReadOnlyDataPath(readOnly.Path());
    MervaloHotUpdateLoader::ResetSessionForTests();
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
  }
  ~BootFixture() override {
    platform::SetFileFaultHook(nullptr);
    MervaloHotUpdateLoader::ResetSessionForTests();
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
  }

  // A boot object whose component is added inactive, set up, then woken by activation.
  MervaloRemoteBootstrap* MakeBoot(const std::function<void(MervaloRemoteBootstrap&)>& setup) {
    engine::GameObject* object = engine::GameObject::Create("Bootstrap");
    object->SetActive(false);
    auto* content = object->AddComponent<MervaloRemoteContentService>();
    content->StatusChanged.Add(std::function<void(const std::string&)>(
        [this](const std::string& m) { statuses.push_back(m); }));
    auto* boot = object->AddComponent<MervaloRemoteBootstrap>();
    boot->checkForAppUpdate = false;
    boot->playSplashVideo = false;
    boot->signedManifestPublicKey = manifest_test::Key();
    setup(*boot);
    object->SetActive(true);
    return boot;
  }

  // Runs frames until the boot routine has ended.
  void RunBoot(MervaloRemoteBootstrap& boot, double step = engine::testing::TestEngine::kFrame) {
    t.Step(step);
    ASSERT_TRUE(t.RunUntil([&] { return !boot.IsBooting(); }, 20000, step));
  }

  bool Logged(platform::LogLevel level, const std::string& text) const {
    for (const auto& line : log.Lines())
      if (line.level == level && line.text == text) return true;
    return false;
  }

  manifest_test::TempDir persistent;
  manifest_test::TempDir readOnly;
  engine::testing::TestEngine t;
  platform::FakePrefs prefs;
  platform::Prefs::Scoped prefsScope{prefs};
  platform::FakeContentSystem content;
  platform::ContentSystem::Scoped contentScope{content};
  platform::FakeDevice device;
  platform::Device::Scoped deviceScope{device};
  platform::FakeEnvironment environment;
  platform::Environment::Scoped environmentScope{environment};
  platform::FakeVideoPlayback video;
  platform::VideoPlayback::Scoped videoScope{video};
  platform::CapturingLogSink log;
  std::vector<std::string> statuses;
};

}  // namespace boottest
