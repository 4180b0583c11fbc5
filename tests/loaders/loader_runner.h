#pragma once
// Runs a loader routine on a component of a TestEngine, with the HTTP client pumped each frame,
// and gives what it reported.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "loaders/loaders_test_support.h"
#include "platform/fake/fake_code_module.h"
#include "platform/fake/http_fake.h"
#include "support/engine_test_support.h"

namespace loaders_test {

class RoutineHost final : public engine::Component {};

struct Report {
  bool success = false;
  std::string message;
  bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Report& r) {
  return out << "(" << (r.success ? "true" : "false") << ", \"" << r.message << "\")";
}

// Starts the routine the factory makes with a completion that stores the report, and runs frames
// of `step` seconds until the routine ends. Nothing reported gives nullopt.
template <class MakeRoutine>
std::optional<Report> RunLoader(engine::testing::TestEngine& t, MakeRoutine make,
                                double step = engine::testing::TestEngine::kFrame,
                                int maxFrames = 2000) {
  auto report = std::make_shared<std::optional<Report>>();
  auto* host = engine::GameObject::Create("LoaderHost")->AddComponent<RoutineHost>();
  engine::RoutineHandle handle = host->StartRoutine(make([report](bool ok, const std::string& m) {
    EXPECT_FALSE(report->has_value()) << "reported twice";
    *report = Report{ok, m};
  }));
  t.RunUntil([&] { return !handle.IsRunning(); }, maxFrames, step);
  EXPECT_FALSE(handle.IsRunning()) << "the routine did not end";
  engine::Destroy(&host->gameObject());
  return *report;
}

// LoaderFixture with an engine, a scripted HTTP client pumped each frame and a fake platform
// loader installed.
class FakePlatformFixture : public LoaderFixture {
 protected:
  FakePlatformFixture() : useModules_(modules_) {
    previousHttp_ = platform::HttpClient::SetCurrent(&http_);
    pump_ = t_.engine().AddPump([this] { http_.Pump(); });
  }
  ~FakePlatformFixture() override { platform::HttpClient::SetCurrent(previousHttp_); }

  // Runs one loader's routine for `payload` (may be nullptr).
  template <class Loader>
  std::optional<Report> RunWith(const Loader& loader, const MervaloRemoteManifestPayload* payload) {
    return RunLoader(t_, [&](typename Loader::Completion done) {
      return loader.LoadFromManifestRoutine(payload, std::move(done));
    });
  }

  engine::testing::TestEngine t_;
  platform::FakeHttpClient http_;
  platform::HttpClient* previousHttp_;
  engine::HookRegistration pump_;
  platform::FakeCodeModuleLoader modules_;
  platform::CodeModuleLoader::Scoped useModules_;
};

}  // namespace loaders_test
