// The shell program: starts the engine, loads the start scene and runs the frame loop at the
// target frame rate (60 frames per second unless a start-up hook set another) on the real clock,
// a frame with work ready or an HTTP answer arriving starting at once (engine/frame_pacer.h),
// for --seconds N or until SIGINT/SIGTERM or an application quit request. Exits with 0. The
// start scene's settings come from the environment (app/start_scene.h). With --guest or
// --phone NUMBER the shell plays the demo road (app/demo_road.h): it signs in as a guest or by
// one-time code, then visits the lobby, the referral panel and the card table.
// With --window the shell opens a window (where there is a display; otherwise it runs headless)
// and draws into it, redrawing only what changed; the window's input drives the UI and closing
// it quits. With --screenshots DIR it writes a PNG each time the screen settles into a new state
// and one at exit, headless or windowed. Labels measure with the installed font.
// With --until-ready it quits once the content status reaches Ready and prints one line of
// figures for the boot benchmark: CPU time and resident memory then, and the wall-clock instant.

#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "app/demo_road.h"
#include "app/otp_code_tap.h"
#include "app/screen_state.h"
#include "app/start_scene.h"
#include "base/credentials.h"
#include "base/data_folder.h"
#include "base/file_worker.h"
#include "base/log.h"
#include "base/prefs.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/application.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/frame_pacer.h"
#include "engine/game_object.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_recorder.h"
#include "engine/render/window.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "login/ToastNotification.h"
#include "platform/http.h"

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
               "usage: mervalo-shell [--seconds N] [--guest | --phone NUMBER] [--window] "
               "[--screenshots DIR] [--size WxH] [--until-ready]\n");
}

// "ready_unix_ns=... cpu_ms=... rss_kb=...": the instant (for a wall time from the caller's own
// start), the CPU time of the process so far and its resident set.
void PrintReadyFigures() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  long rssKb = 0;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) rssKb = std::strtol(line.c_str() + 6, nullptr, 10);
  std::printf("ready_unix_ns=%lld cpu_ms=%.2f rss_kb=%ld\n",
              static_cast<long long>(std::chrono::nanoseconds(now).count()), cpuMs, rssKb);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = -1;  // run until asked to stop
  std::optional<shell::DemoRoad::Mode> road;
  std::string phoneNumber;
  bool untilReady = false;
  bool wantWindow = false;
  std::string screenshotDir;
  int drawWidth = 1280, drawHeight = 720;  // of the window or the headless screen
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
      road = shell::DemoRoad::Mode::Guest;
    } else if (arg == "--phone" && i + 1 < argc) {
      road = shell::DemoRoad::Mode::Phone;
      phoneNumber = argv[++i];
    } else if (arg == "--until-ready") {
      untilReady = true;
    } else if (arg == "--window") {
      wantWindow = true;
    } else if (arg == "--screenshots" && i + 1 < argc) {
      screenshotDir = argv[++i];
    } else if (arg == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &drawWidth, &drawHeight) != 2 || drawWidth < 1 ||
          drawHeight < 1 || drawWidth > 8192 || drawHeight > 8192) {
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
  // Before any store opens: the data folder is made private and checked (a read-only or
  // untrusted one is logged here); the player is told once, by the first toast the UI can show.
  platform::PersistentDataFolder();
  std::string nothingSavedNotice = platform::TakeNothingSavedNotice();
  // The stores open (and sync what opening writes) before the first frame; durable cache writes
  // then run on the file worker, their results handed back once a frame.
  platform::Prefs::Current();
  platform::CredentialStore::Current();
  platform::FileWorker::Shared().Start();
  {
    engine::RealClock clock;
    engine::Engine engine(clock);
    engine::render::FontTextMetrics fontMetrics;
    engine::ui::TextMetrics::SetDefault(&fontMetrics);
    std::unique_ptr<engine::render::Window> window;
    if (wantWindow) window = engine::render::Window::Open("Mervalo", drawWidth, drawHeight);
    std::unique_ptr<engine::render::Renderer> renderer;
    std::unique_ptr<engine::render::ScreenshotRecorder> screenshots;
    if (window || !screenshotDir.empty()) {
      if (!window) engine::ui::Screen::SetSize(drawWidth, drawHeight);
      renderer = std::make_unique<engine::render::Renderer>();
    }
    if (!screenshotDir.empty())
      screenshots = std::make_unique<engine::render::ScreenshotRecorder>(screenshotDir,
                                                                         shell::ScreenStateName);
    // HTTP runs on the engine's clock and is pumped at the start of every frame.
    platform::CurlHttpClient curl(clock);
    shell::OtpCodeTap http(curl);  // the demo road reads the backend's one-time code
    platform::HttpClient* previousHttp = platform::HttpClient::SetCurrent(&http);
    std::optional<shell::DemoRoad> demo;
    if (road) demo.emplace(*road, phoneNumber, &http);
    auto httpPump = engine.AddPump([&http] { http.Pump(); });
    auto filePump = engine.AddPump([] { platform::FileWorker::Shared().Poll(); });
    // The start scene carries the manifest key and the backend settings the run passed in.
    engine.sceneManager().RegisterBuiltInScene(
        shell::kStartSceneName,
        shell::StartSceneDescription(shell::StartSceneSettingsFromEnvironment()));
    engine.sceneManager().LoadScene(shell::kStartSceneName);
    // The content service keeps its status off the log; the shell shows it so that a run's log
    // tells how far the boot came, and which scene opened once it is ready.
    using Mervalo::Client::RemoteContent::MervaloRemoteContentService;
    engine::GameObject* bootObject = engine::GameObject::Find("Bootstrap");
    bool ready = false;
    if (auto* service =
            bootObject ? bootObject->GetComponent<MervaloRemoteContentService>() : nullptr)
      service->StatusChanged.Add(
          std::function<void(const std::string&)>([&engine, &ready](const std::string& status) {
            platform::Log::Info("[mervalo-shell] Content status: " + status);
            if (status == "Ready") {
              ready = true;
              // Most of what the boot allocated (answers, parse trees) is freed by now: the
              // free pages inside the heap go back to the system.
              malloc_trim(0);
              platform::Log::Info("[mervalo-shell] Active scene: " +
                                  engine.sceneManager().GetActiveScene().name());
            }
          }));

    engine::FramePacer pacer(std::chrono::steady_clock::now());
    while (!stopRequested && !engine::Application::IsQuitRequested() &&
           (seconds < 0 || clock.Now() < seconds)) {
      if (window && !window->PumpEvents()) {
        platform::Log::Info("[mervalo-shell] window closed");
        break;
      }
      engine.Tick();
      if (!nothingSavedNotice.empty() && ToastNotification::Root() != nullptr) {
        ToastNotification::Show(nothingSavedNotice);
        nothingSavedNotice.clear();
      }
      if (untilReady && ready) {
        PrintReadyFigures();
        break;
      }
      if (demo) demo->Step(clock.Now());
      if (renderer) {
        renderer->Render();
        if (window) window->Present(*renderer);
        if (screenshots) screenshots->OnFrame(*renderer, clock.Now());
      }
      const auto now = std::chrono::steady_clock::now();
      const auto next =
          pacer.AfterFrame(now, engine::Application::TargetFrameRate(), engine.HasReadyWork());
      if (next <= now) continue;
      // Until the next frame is due, an HTTP answer that arrives starts the next frame at once,
      // so a chain of requests (the boot) is not held to one step per frame.
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
      if (http.InFlight() > 0 && wait > 0) {
        curl.Wait(static_cast<int>(wait));
        pacer.Wake(std::chrono::steady_clock::now());
      } else {
        std::this_thread::sleep_until(next);
      }
    }
    if (screenshots) {
      renderer->Render();
      screenshots->WriteFinal(*renderer);
    }
    platform::Log::Info("[mervalo-shell] stopping after " + std::to_string(engine.frameCount()) +
                        " frames");
    // Entries written without an explicit save (the local-server flag) survive a clean quit.
    platform::Prefs::Current().Save();
    platform::FileWorker::Shared().Stop();  // what is queued is written before the program ends
    filePump.Reset();
    httpPump.Reset();
    platform::HttpClient::SetCurrent(previousHttp);
    engine::ui::TextMetrics::SetDefault(nullptr);
  }
  platform::Log::Info("[mervalo-shell] stopped");
  return 0;
}
