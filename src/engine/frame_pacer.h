#pragma once
// FramePacer: when a program's frame loop starts its next frame. Frames are paced at the target
// frame rate (60 per second when it is 0 or less): each one is due one period after the paced
// frame before, and after a slow frame the next is due at once without the ones after it rushing.
// A frame that has work ready (Engine::HasReadyWork: posted work, a due timer, a prompt-frame
// request) starts at once instead, so a chain of steps that each go on in the next frame is not
// held to one step per period; such prompt frames do not move the paced schedule, and at most
// kMaxPromptFrames come in a row before the loop waits for the next paced frame (work that posts
// more work every frame cannot make the loop spin). Wake (an answer arrived while waiting) makes
// the next frame due at once, and the paced ones after it follow from there.
// Pure arithmetic on the instants it is given; the caller does the waiting.

#include <chrono>

namespace engine {

class FramePacer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr int kMaxPromptFrames = 32;

  explicit FramePacer(TimePoint start) : due_(start) {}

  // Called after each frame: the instant the next frame is due (`now` for a prompt frame).
  TimePoint AfterFrame(TimePoint now, int framesPerSecond, bool workReady);
  // Something the loop waits for arrived at `now`: the next frame is due now.
  void Wake(TimePoint now);

 private:
  TimePoint due_;  // of the next paced frame, once AfterFrame has answered it
  int promptFrames_ = 0;
};

}  // namespace engine
