#include "engine/frame_pacer.h"

#include <algorithm>

namespace engine {

FramePacer::TimePoint FramePacer::AfterFrame(TimePoint now, int framesPerSecond, bool workReady) {
  if (workReady && promptFrames_ < kMaxPromptFrames) {
    ++promptFrames_;
    return now;
  }
  promptFrames_ = 0;
  const int fps = framesPerSecond > 0 ? framesPerSecond : 60;
  due_ += std::chrono::nanoseconds(1'000'000'000 / fps);
  if (due_ < now) due_ = now;  // a slow frame does not make the next ones rush
  return due_;
}

void FramePacer::Wake(TimePoint now) { due_ = std::min(due_, now); }

}  // namespace engine
