#pragma once
// The content service on a TestEngine with a fake content system, fake preferences, device and
// environment, a captured log, and a recorder of everything the service publishes, in order:
// "status:<text>", "progress:<value>" (4 significant digits) and "visible:<true|false>".

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/log.h"
#include "content/MervaloLocalLoadingScope.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/game_object.h"
#include "platform/fake/fake_content_system.h"
#include "platform/fake/fake_device.h"
#include "support/engine_test_support.h"

namespace contenttest {

using Mervalo::Client::RemoteContent::MervaloLocalLoadingScope;
using Mervalo::Client::RemoteContent::MervaloRemoteContentService;

inline std::string P(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "progress:%.4g", static_cast<double>(value));
  return buffer;
}

class ContentFixture : public ::testing::Test {
 protected:
  ContentFixture() {
    MervaloLocalLoadingScope::activeScopeId = 0;
    device.versionName = "1.4.2";
  }

  // A service on a new object, with the recorder attached.
  MervaloRemoteContentService* MakeService(const std::string& objectName = "Boot") {
    auto* s = engine::GameObject::Create(objectName)->AddComponent<MervaloRemoteContentService>();
    Record(*s);
    return s;
  }
  void Record(MervaloRemoteContentService& s) {
    s.StatusChanged.Add(std::function<void(const std::string&)>(
        [this](const std::string& m) { events.push_back("status:" + m); }));
    s.ProgressChanged.Add(std::function<void(float)>([this](float p) { events.push_back(P(p)); }));
    s.DownloadProgressVisibilityChanged.Add(std::function<void(bool)>(
        [this](bool v) { events.push_back(std::string("visible:") + (v ? "true" : "false")); }));
  }
  // Runs frames until the service is free (or 2000 frames passed).
  void RunToEnd(MervaloRemoteContentService& s) {
    ASSERT_TRUE(t.RunUntil([&] { return !s.IsBusy(); }, 2000));
  }
  // Runs `body` on a service of its own over a fresh fake content system set up by `script`,
  // with the log and the recorder cleared first; the service is destroyed afterwards.
  void OnFreshContent(const std::string& name,
                      const std::function<void(platform::FakeContentSystem&)>& script,
                      const std::function<void(MervaloRemoteContentService&)>& body) {
    platform::FakeContentSystem fresh;
    platform::ContentSystem::Scoped scope(fresh);
    script(fresh);
    log.Clear();
    events.clear();
    auto* s = MakeService(name);
    body(*s);
    engine::Destroy(&s->gameObject());
    t.Step();
  }
  std::vector<std::string> Statuses() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e.rfind("status:", 0) == 0) out.push_back(e.substr(7));
    return out;
  }
  bool Has(const std::string& event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }

  engine::testing::TestEngine t;
  platform::FakePrefs prefs;
  platform::Prefs::Scoped prefsScope{prefs};
  platform::FakeContentSystem content;
  platform::ContentSystem::Scoped contentScope{content};
  platform::FakeDevice device;
  platform::Device::Scoped deviceScope{device};
  platform::FakeEnvironment environment;
  platform::Environment::Scoped environmentScope{environment};
  platform::CapturingLogSink log;
  std::vector<std::string> events;
};

}  // namespace contenttest
