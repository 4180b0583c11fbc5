// When the program's frame loop starts the next frame: paced at the target rate while idle, at
// once while work is ready (a bounded run of such frames), and what counts as ready work.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "engine/frame_pacer.h"
#include "engine/scene_manager.h"
#include "engine/task.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

using std::chrono::milliseconds;
using TimePoint = FramePacer::TimePoint;

// Milliseconds after `start` that the pacer names for the frame after one that ended at `endMs`.
double NextMs(FramePacer& pacer, TimePoint start, double endMs, bool ready, int fps = 50) {
  const auto end = start + std::chrono::microseconds(static_cast<long>(endMs * 1000));
  return std::chrono::duration<double, std::milli>(pacer.AfterFrame(end, fps, ready) - start)
      .count();
}

TEST(FramePacer, IdleFramesArePacedAndReadyOnesStartAtOnceWithoutMovingThePace) {
  const TimePoint start{};
  FramePacer pacer(start);
  struct Case {
    double endMs;  // when the frame ended
    bool ready;
    double nextMs;  // when the next one is due
  };
  // 50 frames per second: a frame every 20 ms.
  const std::vector<Case> cases = {
      {1, false, 20},   // idle: the rest of the period
      {21, true, 21},   // work ready: at once
      {22, true, 22},   // and again
      {23, false, 40},  // idle again: the paced frame after the one at 20 ms
      {75, false, 75},  // a slow frame: the next at once...
      {76, false, 95},  // ...and the one after a period later, not rushed
      {96, true, 96},   // ready right after a paced frame
      {97, false, 115},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(NextMs(pacer, start, c.endMs, c.ready), c.nextMs) << c.endMs;
}

TEST(FramePacer, ARunOfReadyFramesIsBoundedAndWakeStartsTheNextFrame) {
  const TimePoint start{};
  FramePacer pacer(start);
  double end = 0;
  for (int i = 0; i < FramePacer::kMaxPromptFrames; ++i, end += 0.5)
    ASSERT_DOUBLE_EQ(NextMs(pacer, start, end, true), end) << i;
  EXPECT_DOUBLE_EQ(NextMs(pacer, start, end, true), 20);  // work that never ends waits its turn
  EXPECT_DOUBLE_EQ(NextMs(pacer, start, 20.5, true), 20.5);

  // An answer arrives at 30 ms while the loop waits for the frame due at 40 ms.
  EXPECT_DOUBLE_EQ(NextMs(pacer, start, 21, false), 40);
  pacer.Wake(start + milliseconds(30));
  EXPECT_DOUBLE_EQ(NextMs(pacer, start, 31, false), 50);
  // A rate of 0 or less paces at 60 per second.
  EXPECT_NEAR(NextMs(pacer, start, 51, false, 0), 50 + 1000.0 / 60, 1e-6);
}

TEST(FramePacer, ReadyWorkIsPostedWorkADueTimerOrAPromptFrameRequest) {
  testing::TestEngine t;
  Engine& engine = t.engine();
  t.Step();
  EXPECT_FALSE(engine.HasReadyWork());

  engine.Post([] {});
  EXPECT_TRUE(engine.HasReadyWork());
  t.Step();
  EXPECT_FALSE(engine.HasReadyWork());

  // A continuation that resumes in the next frame.
  TaskCompletionSource<void> source;
  auto awaiting = [](Task<void> task) -> Task<void> { co_await task; };
  Task<void> task = awaiting(source.GetTask());
  source.SetResult();
  EXPECT_TRUE(engine.HasReadyWork());
  t.Step();
  EXPECT_TRUE(task.IsCompleted());
  EXPECT_FALSE(engine.HasReadyWork());

  // An asynchronous scene load finishes in the next frame's dispatcher step.
  t.scenes().RegisterBuiltInScene("Next", R"({"objects":[]})");
  AsyncOperationPtr load = t.scenes().LoadSceneAsync("Next", LoadSceneMode::Single);
  EXPECT_TRUE(engine.HasReadyWork());
  t.Step();
  EXPECT_TRUE(load->isDone());

  // A timer is ready once the clock has reached it, not before.
  engine.AddTimer(0.5, [] {});
  t.clock().Advance(0.4);
  EXPECT_FALSE(engine.HasReadyWork());
  t.clock().Advance(0.1);
  EXPECT_TRUE(engine.HasReadyWork());
  t.Step();
  EXPECT_FALSE(engine.HasReadyWork());

  // A request holds until the next frame begins; one made inside a frame is for the next.
  engine.RequestPromptFrame();
  EXPECT_TRUE(engine.HasReadyWork());
  t.Step();
  EXPECT_FALSE(engine.HasReadyWork());
  auto pump = engine.AddPump([&engine] { engine.RequestPromptFrame(); });
  t.Step();
  EXPECT_TRUE(engine.HasReadyWork());
}

}  // namespace
}  // namespace engine
