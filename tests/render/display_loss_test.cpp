// The window on a real X server (Xvfb) that goes away under it: the server killed, or the window
// destroyed by another client. Xlib's own handlers would end the process with status 1 there; the
// window instead reports itself closed, so the program ends its run as usual. Each case runs in a
// child process (the display watch is for the life of a process). Skips where Xvfb is missing.

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/render/sdl_window_manager_info.h"
#include "engine/render/window.h"
#include "engine/render/x11_display_watch.h"
#include "support/engine_test_support.h"

extern char** environ;

namespace engine::render {
namespace {

const char* const kXvfb = "/usr/bin/Xvfb";

// An X server of its own on a free display number, ended with the object.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The server gets only its display-number pipe (as descriptor 3) and /dev/null: it holds no
    // descriptor of the test's, so it cannot keep a pipe of the test framework open.
    const char* argv[] = {kXvfb,        "-displayfd", "3",   "-screen", "0",
                          "640x480x24", "-nolisten",  "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, kXvfb, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c;
    while (pid_ > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() { Kill(); }
  const std::string& display() const { return display_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Pumps the window (and draws) until it reports itself closed; false when it stays open.
bool PumpsUntilClosed(Window& window, Renderer& renderer) {
  for (int i = 0; i < 400; ++i) {
    if (!window.PumpEvents()) return true;
    renderer.Render();
    window.Present(renderer);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

enum class Loss { ServerKilled, WindowDestroyed };

[[noreturn]] void Finish(Xvfb& server, int status) {
  server.Kill();
  std::_Exit(status);
}

// Runs in the child: exits 0 when the window closed and the process lived on.
[[noreturn]] void LoseTheDisplay(Loss loss) {
  static Xvfb server;  // a static: ended at exit, also when Xlib's own handler exits
  if (server.display().empty()) Finish(server, 10);
  setenv("DISPLAY", server.display().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  testing::TestEngine t;
  std::unique_ptr<Window> window = Window::Open("display loss", 320, 240);
  if (!window) Finish(server, 11);
  Renderer renderer;
  if (!window->PumpEvents()) Finish(server, 12);
  if (loss == Loss::ServerKilled) {
    server.Kill();
  } else {
    // Another client destroys the window (its id from SDL's window-manager record).
    engine::render::WindowManagerInfo wm{};
    SDL_VERSION(&wm.version);
    auto getInfo = reinterpret_cast<SDL_bool (*)(SDL_Window*, void*)>(
        dlsym(RTLD_DEFAULT, "SDL_GetWindowWMInfo"));
    SDL_Window* shown = SDL_GetWindowFromID(1);
    if (!getInfo || !shown || !getInfo(shown, &wm)) Finish(server, 15);
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto destroy = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(x11, "XDestroyWindow"));
    auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
    if (!open || !destroy || !sync) Finish(server, 13);
    void* other = open(server.display().c_str());
    if (!other) Finish(server, 14);
    destroy(other, wm.info.x11.window);
    sync(other, 0);
  }
  if (!PumpsUntilClosed(*window, renderer)) Finish(server, 16);
  if (!X11DisplayWatch::DisplayLost()) Finish(server, 17);
  window.reset();
  Finish(server, 0);
}

class DisplayLossTest : public ::testing::TestWithParam<Loss> {
 protected:
  void SetUp() override {
    if (access(kXvfb, X_OK) != 0) GTEST_SKIP() << "Xvfb is not installed (apt-get install xvfb)";
  }
};

TEST_P(DisplayLossTest, TheWindowClosesAndTheProcessLivesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LoseTheDisplay(GetParam()), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Losses, DisplayLossTest,
                         ::testing::Values(Loss::ServerKilled, Loss::WindowDestroyed),
                         [](const auto& info) {
                           return info.param == Loss::ServerKilled ? std::string("ServerKilled")
                                                                   : std::string("WindowDestroyed");
                         });

}  // namespace
}  // namespace engine::render
