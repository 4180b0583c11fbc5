/*
 * Watches the state name frame by frame and writes a PNG once a name has held long enough. OnFrame
 * tracks a candidate name and the time it appeared, and Write numbers the file and records its
 * path on success.
 */
#include "engine/render/screenshot_recorder.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "base/log.h"

namespace engine::render {
namespace {

std::string SafeName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '+';
    out += keep ? c : '-';
    if (out.size() >= 64) break;
  }
  return out.empty() ? "screen" : out;
}

}  // namespace

ScreenshotRecorder::ScreenshotRecorder(std::string directory,
                                       std::function<std::string()> stateName, double settleSeconds)
    : directory_(std::move(directory)),
      stateName_(std::move(stateName)),
      settleSeconds_(settleSeconds) {
  std::error_code error;
  std::filesystem::create_directories(directory_, error);
}

void ScreenshotRecorder::OnFrame(const Renderer& renderer, double now) {
  const std::string name = SafeName(stateName_());
  // A new name restarts the clock: first seen at 10.00 with 0.05 to settle, it is shot at the
  // first frame from 10.05 on.
  if (!hasCandidate_ || name != candidate_) {
    candidate_ = name;
    candidateSince_ = now;
    hasCandidate_ = true;
  }
  // A brief change away and back, before the other name settles, gives no second shot.
  if (shotAny_ && candidate_ == lastShot_) return;
  // The tiny addend keeps floating-point rounding from delaying a shot that is exactly due.
  if (now - candidateSince_ + 1e-9 < settleSeconds_) return;
  Write(renderer, candidate_);
  lastShot_ = candidate_;
  shotAny_ = true;
}

void ScreenshotRecorder::WriteFinal(const Renderer& renderer) {
  Write(renderer, "exit-" + SafeName(stateName_()));
}

void ScreenshotRecorder::Write(const Renderer& renderer, const std::string& name) {
  char number[16];
  // Counts successful writes, so a failed one leaves its number to the next file.
  std::snprintf(number, sizeof number, "%03zu", written_.size() + 1);
  const std::string path =
      (std::filesystem::path(directory_) / (std::string(number) + "-" + name + ".png")).string();
  if (!renderer.WritePng(path)) {
    platform::Log::Warning("[Screenshots] could not write " + path);
    return;
  }
  platform::Log::Info("[Screenshots] " + path);
  written_.push_back(path);
}

}  // namespace engine::render
