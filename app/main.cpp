// The shell program: starts the engine, loads the start scene and runs the frame loop at the
// target frame rate (60 frames per second unless a start-up hook set another) on the real clock,
// for --seconds N or until SIGINT/SIGTERM or an application quit request. Exits with 0.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/start_scene.h"
#include "engine/application.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "platform/log.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void HandleStopSignal(int) { stopRequested = 1; }

void InstallSignalHandlers() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = HandleStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void PrintUsage() { std::fprintf(stderr, "usage: mervalo-shell [--seconds N]\n"); }

}  // namespace

int main(int argc, char** argv) {
  double seconds = -1;  // run until asked to stop
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (!end || *end != '\0' || seconds < 0) {
        PrintUsage();
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      PrintUsage();
      return 0;
    } else {
      PrintUsage();
      return 2;
    }
  }

  InstallSignalHandlers();
  platform::Log::Info("[mervalo-shell] started");
  {
    engine::RealClock clock;
    engine::Engine engine(clock);
    engine.sceneManager().RegisterBuiltInScene(shell::kStartSceneName,
                                               shell::kStartSceneDescription);
    engine.sceneManager().LoadScene(shell::kStartSceneName);

    auto next = std::chrono::steady_clock::now();
    while (!stopRequested && !engine::Application::IsQuitRequested() &&
           (seconds < 0 || clock.Now() < seconds)) {
      engine.Tick();
      int fps = engine::Application::TargetFrameRate();
      if (fps <= 0) fps = 60;
      next += std::chrono::nanoseconds(1'000'000'000 / fps);
      auto now = std::chrono::steady_clock::now();
      if (next < now) next = now;  // a slow frame does not make the next ones rush
      std::this_thread::sleep_until(next);
    }
    platform::Log::Info("[mervalo-shell] stopping after " + std::to_string(engine.frameCount()) +
                        " frames");
  }
  platform::Log::Info("[mervalo-shell] stopped");
  return 0;
}
