/*
 * Keeps the process-wide settings, the start-up hooks and the quit flag in function-local statics.
 * Each is built on first use, so code that runs during static initialization can already register
 * a hook. Setters store values as given, without a range check. The quit flag alone is atomic; the
 * settings and the hook list have no locking.
 */
#include "engine/application.h"

#include <atomic>
#include <exception>
#include <utility>
#include <vector>

#include "engine/unhandled_error.h"

namespace engine {
namespace {
struct Settings {
  int targetFrameRate = -1;
  int vSyncCount = 1;
  int sleepTimeout = Application::kSystemSetting;
};
Settings& TheSettings() {
  static Settings settings;
  return settings;
}
std::vector<std::pair<std::string, std::function<void()>>>& Hooks() {
  static std::vector<std::pair<std::string, std::function<void()>>> hooks;
  return hooks;
}
std::atomic<bool>& QuitFlag() {
  static std::atomic<bool> flag{false};
  return flag;
}
}  // namespace

int Application::TargetFrameRate() { return TheSettings().targetFrameRate; }
void Application::SetTargetFrameRate(int fps) { TheSettings().targetFrameRate = fps; }
int Application::VSyncCount() { return TheSettings().vSyncCount; }
void Application::SetVSyncCount(int count) { TheSettings().vSyncCount = count; }
int Application::SleepTimeout() { return TheSettings().sleepTimeout; }
void Application::SetSleepTimeout(int timeout) { TheSettings().sleepTimeout = timeout; }

void Application::AddBeforeFirstSceneLoad(std::string name, std::function<void()> hook) {
  Hooks().emplace_back(std::move(name), std::move(hook));
}

void Application::RunBeforeFirstSceneLoadHooks() {
  // Loops over a copy, so a hook may add another one without invalidating the iteration; the added
  // hook first runs on the next call.
  auto hooks = Hooks();
  for (auto& [name, hook] : hooks) {
    try {
      hook();
    } catch (...) {
      LogCurrentException("Unhandled exception in start-up hook " + name);
    }
  }
}

void Application::Quit() { QuitFlag() = true; }
bool Application::IsQuitRequested() { return QuitFlag(); }

void Application::ResetSettings() {
  TheSettings() = Settings{};
  QuitFlag() = false;
}

}  // namespace engine
