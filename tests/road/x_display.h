#pragma once
// A person at a real window: an Xvfb server on a free display number (Xvfb picks it and prints
// it), the mouse and keyboard through xdotool (XTEST, as real devices), and the window's pixels
// through ImageMagick's `import`. Every wait polls with a deadline; nothing here sleeps on a
// manual clock, since the shell runs on the real one.

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/image.h"
#include "road/shell_processes.h"

namespace roadtest {

// The first executable `program` on PATH, or "".
inline std::string OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Polls `done` every 20 ms until it holds or `seconds` have passed; true when it held.
template <class Done>
bool PollFor(double seconds, Done done) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class XDisplay {
 public:
  // What the road needs and is missing ("" when all is there).
  static std::string Missing() {
    std::string missing;
    for (const char* tool : {"Xvfb", "xdotool", "import"})
      if (OnPath(tool).empty()) missing += std::string(missing.empty() ? "" : ", ") + tool;
    return missing;
  }

  // Starts Xvfb with one screen of `width` x `height`; Name() is empty when it did not come up.
  XDisplay(const std::string& logFile, int width = 1600, int height = 1600) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = std::make_unique<ShellProcess>(
        std::vector<std::string>{OnPath("Xvfb"), "-displayfd", "1", "-screen", "0", screen,
                                 "-nolisten", "tcp", "-noreset"},
        std::vector<std::string>{"PATH=/usr/bin:/bin"}, logFile);
    if (!server_->Started()) return;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (server_->Lines().empty() && Clock::now() < deadline)
      if (server_->ReadUntil(std::min(deadline, Clock::now() + std::chrono::milliseconds(50))))
        break;  // the server ended
    if (!server_->Lines().empty()) name_ = ":" + server_->Lines().front();
  }

  const std::string& Name() const { return name_; }

  // Runs an X client program to its end; its output lines joined with '\n' ("" on a failure).
  std::optional<std::string> Run(const std::vector<std::string>& args, double seconds = 10) const {
    std::vector<std::string> argv = args;
    argv[0] = OnPath(argv[0]);
    ShellProcess client(argv, {"DISPLAY=" + name_, "PATH=/usr/bin:/bin"}, "/dev/null");
    if (!client.Started() || !client.Finish(seconds)) return std::nullopt;
    std::string out;
    for (const auto& line : client.Lines()) out += (out.empty() ? "" : "\n") + line;
    return out;
  }

  // The id of a mapped window titled `title`, waiting for it to appear.
  std::string WaitForWindow(const std::string& title, double seconds) const {
    std::string id;
    PollFor(seconds, [&] {
      auto out = Run({"xdotool", "search", "--onlyvisible", "--name", title});
      if (out && !out->empty()) id = out->substr(0, out->find('\n'));
      return !id.empty();
    });
    return id;
  }

  // A press and release of the left button at (x, y) of the window, counted from its top left.
  bool Click(const std::string& window, int x, int y) const {
    return Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                "click", "1"})
        .has_value();
  }
  // Two clicks `gapMs` apart at one point.
  bool DoubleClick(const std::string& window, int x, int y, int gapMs) const {
    return Run({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                "click", "--repeat", "2", "--delay", std::to_string(gapMs), "1"})
        .has_value();
  }
  // Types `text` on the keyboard into the focused window.
  bool Type(const std::string& window, const std::string& text) const {
    return Run({"xdotool", "windowfocus", "--sync", window, "type", "--delay", "40", text})
        .has_value();
  }
  // Presses keys by their X names ("BackSpace") in the focused window.
  bool Keys(const std::string& window, const std::vector<std::string>& keys) const {
    std::vector<std::string> args{"xdotool", "windowfocus", "--sync", window, "key"};
    args.insert(args.end(), keys.begin(), keys.end());
    return Run(args).has_value();
  }
  // Moves the window to the screen's top left (so all of it shows) and resizes it.
  bool Resize(const std::string& window, int width, int height) const {
    return Run({"xdotool", "windowmove", "--sync", window, "0", "0", "windowsize", "--sync", window,
                std::to_string(width), std::to_string(height)})
        .has_value();
  }
  // The window's pixels as they show now (rows bottom first, as textures keep them).
  std::shared_ptr<platform::Texture> Capture(const std::string& window,
                                             const std::string& pngPath) const {
    if (!Run({"import", "-window", window, pngPath})) return nullptr;
    auto image = std::make_shared<platform::Texture>(1, 1);
    const std::string bytes = platform::ReadFileBytes(pngPath);
    if (!image->LoadImage(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())))
      return nullptr;
    return image;
  }

 private:
  std::unique_ptr<ShellProcess> server_;
  std::string name_;
};

}  // namespace roadtest
