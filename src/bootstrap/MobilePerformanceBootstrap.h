#pragma once
// Start-up hook run before the first scene of each engine loads: vertical sync off, a target of
// 60 frames per second, and a screen that never sleeps while the app runs.

class MobilePerformanceBootstrap {
 public:
  MobilePerformanceBootstrap() = delete;
  static constexpr const char* kHookName = "MobilePerformanceBootstrap";

 private:
  friend struct MobilePerformanceBootstrapRegistration;
  static void Apply();
};
