#pragma once
// ScreenshotRecorder: writes a PNG of the renderer's surface each time the screen settles into a
// new state. A state is a short name the caller derives from what shows (for example "login" or
// "loading-40"); it has settled once the same name has held for `settleSeconds` of clock time,
// and it is shot once per change of name. Files are numbered in order, "NNN-name.png" (the name
// keeps letters, digits, '-' and '+'); WriteFinal adds "NNN-exit-name.png". The folder is made
// when missing. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/render/renderer.h"

namespace engine::render {

class ScreenshotRecorder {
 public:
  ScreenshotRecorder(std::string directory, std::function<std::string()> stateName,
                     double settleSeconds = 0.05);

  // After each rendered frame; `now` is the clock time in seconds.
  void OnFrame(const Renderer& renderer, double now);
  void WriteFinal(const Renderer& renderer);
  // The paths written, in order.
  const std::vector<std::string>& written() const { return written_; }

 private:
  void Write(const Renderer& renderer, const std::string& name);

  std::string directory_;
  std::function<std::string()> stateName_;
  double settleSeconds_;
  std::string candidate_;
  double candidateSince_ = 0;
  bool hasCandidate_ = false;
  std::string lastShot_;
  bool shotAny_ = false;
  std::vector<std::string> written_;
};

}  // namespace engine::render
