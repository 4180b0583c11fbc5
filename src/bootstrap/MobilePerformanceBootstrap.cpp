#include "bootstrap/MobilePerformanceBootstrap.h"

#include "engine/application.h"

struct MobilePerformanceBootstrapRegistration {
  MobilePerformanceBootstrapRegistration() {
    engine::Application::AddBeforeFirstSceneLoad(MobilePerformanceBootstrap::kHookName,
                                                 &MobilePerformanceBootstrap::Apply);
  }
};

namespace {
const MobilePerformanceBootstrapRegistration registration;
}  // namespace

void MobilePerformanceBootstrap::Apply() {
  engine::Application::SetVSyncCount(0);
  engine::Application::SetTargetFrameRate(60);
  engine::Application::SetSleepTimeout(engine::Application::kNeverSleep);
}
