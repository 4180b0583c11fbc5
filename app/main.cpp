// The shell program: starts the engine, loads the start scene and runs the frame loop at the
// target frame rate (60 frames per second unless a start-up hook set another) on the real clock,
// for --seconds N or until SIGINT/SIGTERM or an application quit request. Exits with 0. The
// start scene's settings come from the environment (app/start_scene.h). With --guest the shell
// presses the lobby's guest button once it is shown (a demo of the whole sign-in road).
// With --window the shell opens a window (where there is a display; otherwise it runs headless)
// and draws into it, redrawing only what changed; the window's input drives the UI and closing
// it quits. With --screenshots DIR it writes a PNG each time the screen settles into a new state
// and one at exit, headless or windowed. Labels measure with the installed font.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "app/screen_state.h"
#include "app/start_scene.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/application.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_recorder.h"
#include "engine/render/window.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "login/MervaloLoginFlow.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/prefs.h"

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

void PrintUsage() {
  std::fprintf(stderr,
               "usage: mervalo-shell [--seconds N] [--guest] [--window] [--screenshots DIR]\n");
}

constexpr int kDrawWidth = 1280;
constexpr int kDrawHeight = 720;

// Presses the login flow's guest button once the flow has started (its buttons are bound and it
// has a status), is idle and shows the button; answers whether it did.
bool TryPressGuestButton() {
  auto* flow = engine::FindFirstObjectByType<Mervalo::Client::Auth::MervaloLoginFlow>();
  engine::ui::Button* button = flow ? flow->guestButton.get() : nullptr;
  if (!button || flow->persistentStatusMessage().empty() || flow->isBusy() ||
      !button->isActiveAndEnabled() || !button->IsInteractable())
    return false;
  platform::Log::Info("[mervalo-shell] --guest: pressing the guest button");
  button->Press();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = -1;  // run until asked to stop
  bool pressGuest = false;
  bool wantWindow = false;
  std::string screenshotDir;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      char* end = nullptr;
      seconds = std::strtod(argv[++i], &end);
      if (!end || *end != '\0' || seconds < 0) {
        PrintUsage();
        return 2;
      }
    } else if (arg == "--guest") {
      pressGuest = true;
    } else if (arg == "--window") {
      wantWindow = true;
    } else if (arg == "--screenshots" && i + 1 < argc) {
      screenshotDir = argv[++i];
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
    engine::render::FontTextMetrics fontMetrics;
    engine::ui::TextMetrics::SetDefault(&fontMetrics);
    std::unique_ptr<engine::render::Window> window;
    if (wantWindow) window = engine::render::Window::Open("Mervalo", kDrawWidth, kDrawHeight);
    std::unique_ptr<engine::render::Renderer> renderer;
    std::unique_ptr<engine::render::ScreenshotRecorder> screenshots;
    if (window || !screenshotDir.empty()) {
      if (!window) engine::ui::Screen::SetSize(kDrawWidth, kDrawHeight);
      renderer = std::make_unique<engine::render::Renderer>();
    }
    if (!screenshotDir.empty())
      screenshots = std::make_unique<engine::render::ScreenshotRecorder>(screenshotDir,
                                                                         shell::ScreenStateName);
    // HTTP runs on the engine's clock and is pumped at the start of every frame.
    platform::CurlHttpClient http(clock);
    platform::HttpClient* previousHttp = platform::HttpClient::SetCurrent(&http);
    auto httpPump = engine.AddPump([&http] { http.Pump(); });
    // The start scene carries the manifest key and the backend settings the run passed in.
    engine.sceneManager().RegisterBuiltInScene(
        shell::kStartSceneName,
        shell::StartSceneDescription(shell::StartSceneSettingsFromEnvironment()));
    engine.sceneManager().LoadScene(shell::kStartSceneName);
    // The content service keeps its status off the log; the shell shows it so that a run's log
    // tells how far the boot came, and which scene opened once it is ready.
    using Mervalo::Client::RemoteContent::MervaloRemoteContentService;
    engine::GameObject* bootObject = engine::GameObject::Find("Bootstrap");
    if (auto* service =
            bootObject ? bootObject->GetComponent<MervaloRemoteContentService>() : nullptr)
      service->StatusChanged.Add(
          std::function<void(const std::string&)>([&engine](const std::string& status) {
            platform::Log::Info("[mervalo-shell] Content status: " + status);
            if (status == "Ready")
              platform::Log::Info("[mervalo-shell] Active scene: " +
                                  engine.sceneManager().GetActiveScene().name());
          }));

    auto next = std::chrono::steady_clock::now();
    while (!stopRequested && !engine::Application::IsQuitRequested() &&
           (seconds < 0 || clock.Now() < seconds)) {
      if (window && !window->PumpEvents()) {
        platform::Log::Info("[mervalo-shell] window closed");
        break;
      }
      engine.Tick();
      if (pressGuest && TryPressGuestButton()) pressGuest = false;
      if (renderer) {
        renderer->Render();
        if (window) window->Present(*renderer);
        if (screenshots) screenshots->OnFrame(*renderer, clock.Now());
      }
      int fps = engine::Application::TargetFrameRate();
      if (fps <= 0) fps = 60;
      next += std::chrono::nanoseconds(1'000'000'000 / fps);
      auto now = std::chrono::steady_clock::now();
      if (next < now) next = now;  // a slow frame does not make the next ones rush
      std::this_thread::sleep_until(next);
    }
    if (screenshots) {
      renderer->Render();
      screenshots->WriteFinal(*renderer);
    }
    platform::Log::Info("[mervalo-shell] stopping after " + std::to_string(engine.frameCount()) +
                        " frames");
    // Entries written without an explicit save (the local-server flag) survive a clean quit.
    platform::Prefs::Current().Save();
    httpPump.Reset();
    platform::HttpClient::SetCurrent(previousHttp);
    engine::ui::TextMetrics::SetDefault(nullptr);
  }
  platform::Log::Info("[mervalo-shell] stopped");
  return 0;
}
