/*
 * Tests coroutines that a component starts and the frame resumes: nesting, waits on frames, time,
 * tasks, conditions and other routines, as well as stopping and failure. Runner records its
 * progress in trace, so a test can tell how far a body got at a given frame. Calling a routine
 * function only creates it; StartRoutine runs it to its first suspension, and later steps of the
 * engine carry it on. The handle tells whether it is still running.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "engine/task.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

class Runner : public Component {
 public:
  std::vector<std::string> trace;
  std::string_view TypeName() const override { return "Test.Runner"; }

  // With n of 0 it ends without suspending; otherwise it takes n frames.
  Routine Child(int n) {
    trace.push_back("child-begin");
    for (int i = 0; i < n; ++i) co_await NextFrame();
    trace.push_back("child-end");
  }
  Routine Parent() {
    trace.push_back("parent-begin");
    co_await Child(2);
    trace.push_back("parent-after-child");
    co_await WaitSeconds(1.0);
    trace.push_back("parent-end");
  }
  // A chain of `depth` routines, each awaiting the next; the innermost waits `frames` frames.
  Routine Nest(int depth, int frames) {
    if (depth > 0) {
      co_await Nest(depth - 1, frames);
    } else {
      for (int i = 0; i < frames; ++i) co_await NextFrame();
    }
    // Written on the way out, so the innermost level comes first. Depth 200000 leaves three
    // entries: 0, 100000 and 200000.
    if (depth == 0 || depth % 100000 == 0) trace.push_back("nest-" + std::to_string(depth));
  }
  Routine Forever() {
    while (true) {
      trace.push_back("tick");
      co_await NextFrame();
    }
  }
};

class Routines : public ::testing::Test {
 protected:
  // Must stay above runner: members are initialised in order, and creating an object needs a
  // current engine.
  testing::TestEngine t;
  Runner* runner = GameObject::Create("R")->AddComponent<Runner>();
};

TEST_F(Routines, BodyRunsToFirstSuspensionInsideStart) {
  Routine routine = runner->Parent();
  // Taken before the routine is moved into StartRoutine. It stays valid and equals the handle
  // returned there.
  RoutineHandle early = routine.Handle();
  EXPECT_TRUE(early);
  EXPECT_FALSE(early.IsRunning());
  EXPECT_TRUE(runner->trace.empty());  // nothing runs before the start call
  RoutineHandle handle = runner->StartRoutine(std::move(routine));
  EXPECT_TRUE(handle == early);
  EXPECT_TRUE(handle.IsRunning());
  EXPECT_EQ(runner->trace, (std::vector<std::string>{"parent-begin", "child-begin"}));
}

TEST_F(Routines, NestedRoutineRunsToItsEndThenWaitSecondsOnManualClock) {
  auto handle = runner->StartRoutine(runner->Parent());
  t.Step();  // child frame 1
  EXPECT_EQ(runner->trace.size(), 2u);
  t.Step();  // child frame 2 ends, parent continues in the same frame
  EXPECT_EQ(runner->trace.back(), "parent-after-child");
  t.Step(0.5);
  // 0.5 + 0.49 = 0.99 s is still short of the one second; the next 0.01 completes it.
  t.Step(0.49);
  EXPECT_TRUE(handle.IsRunning());
  t.Step(0.01);
  EXPECT_EQ(runner->trace.back(), "parent-end");
  EXPECT_FALSE(handle.IsRunning());
}

TEST_F(Routines, WaitSecondsIgnoresTimeScaleAndScaledWaitHonoursIt) {
  t.engine().SetTimeScale(0);
  bool unscaledDone = false, scaledDone = false;
  // Captures nothing and takes a pointer instead: parameters are kept in the coroutine's frame,
  // while captures would live in the lambda object.
  auto unscaled = [](bool* done) -> Routine {
    co_await WaitSeconds(0.5);
    *done = true;
  };
  auto scaled = [](bool* done) -> Routine {
    co_await WaitSecondsScaled(0.5);
    *done = true;
  };
  runner->StartRoutine(unscaled(&unscaledDone));
  runner->StartRoutine(scaled(&scaledDone));
  // One second of real time passes in these frames, but none of scaled time, as the scale is 0.
  t.StepFrames(60, 1.0 / 60);
  EXPECT_TRUE(unscaledDone);
  EXPECT_FALSE(scaledDone);
  t.engine().SetTimeScale(1);
  // 30 frames make exactly 0.5 s; one more gives room for rounding.
  t.StepFrames(31, 1.0 / 60);
  EXPECT_TRUE(scaledDone);
}

TEST_F(Routines, StoppedByDestroyByDeactivationAndByStop) {
  auto a = runner->StartRoutine(runner->Forever());
  auto b = runner->StartRoutine(runner->Forever());
  runner->StopRoutine(a);
  EXPECT_FALSE(a.IsRunning());
  EXPECT_TRUE(b.IsRunning());
  // Deactivating the object stops its routines at once, not at the next frame, and the trace stays
  // the same size afterwards.
  runner->gameObject().SetActive(false);
  EXPECT_FALSE(b.IsRunning());
  auto before = runner->trace.size();
  t.StepFrames(3);
  EXPECT_EQ(runner->trace.size(), before);

  // Disabling the component alone does not stop it; destroying it does.
  runner->gameObject().SetActive(true);
  auto c = runner->StartRoutine(runner->Forever());
  runner->SetEnabled(false);
  t.Step();
  EXPECT_TRUE(c.IsRunning());
  Destroy(&runner->gameObject());
  t.Step();
  EXPECT_FALSE(c.IsRunning());
}

TEST_F(Routines, StartOnInactiveObjectIsRefused) {
  platform::CapturingLogSink log;
  runner->gameObject().SetActive(false);
  auto handle = runner->StartRoutine(runner->Forever());
  EXPECT_FALSE(handle.IsRunning());
  // A refused routine does not run even to its first suspension.
  EXPECT_TRUE(runner->trace.empty());
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "is inactive"));
}

TEST_F(Routines, RoutineStoppingItselfEndsAtItsNextSuspension) {
  RoutineHandle self;
  auto body = [](Runner* r, RoutineHandle* h) -> Routine {
    r->trace.push_back("a");
    co_await NextFrame();
    r->StopRoutine(*h);
    r->trace.push_back("b");  // still runs: the frame is in use
    co_await NextFrame();
    r->trace.push_back("never");
  };
  Routine routine = body(runner, &self);
  // The handle has to be stored before the start call, because the routine object is moved away
  // there and the body needs it to stop itself.
  self = routine.Handle();
  runner->StartRoutine(std::move(routine));
  t.StepFrames(3);
  EXPECT_EQ(runner->trace, (std::vector<std::string>{"a", "b"}));
}

TEST_F(Routines, WaitsOnTaskAndWaitUntil) {
  TaskCompletionSource<int> source;
  int got = 0;
  bool flag = false;
  auto body = [](Task<int> task, int* out, bool* f) -> Routine {
    *out = co_await task;
    co_await WaitUntil([f] { return *f; });
    *out += 100;
  };
  runner->StartRoutine(body(source.GetTask(), &got, &flag));
  t.StepFrames(2);
  source.SetResult(7);
  // The routine resumes in this frame, stores 7 and then waits on the flag, which is why got stays
  // 7 until the flag is set.
  t.Step();
  EXPECT_EQ(got, 7);
  t.StepFrames(2);
  EXPECT_EQ(got, 7);
  flag = true;
  t.Step();
  EXPECT_EQ(got, 107);
}

TEST_F(Routines, EscapedExceptionEndsRoutineAndIsLogged) {
  platform::CapturingLogSink log;
  auto child = []() -> Routine {
    co_await NextFrame();
    throw std::runtime_error("child failed");
  };
  bool after = false;
  // The child lambda is passed by value, so the parent's frame holds its own copy.
  auto parent = [](decltype(child) c, bool* a) -> Routine {
    co_await c();
    *a = true;
  };
  auto handle = runner->StartRoutine(parent(child, &after));
  t.Step();
  EXPECT_FALSE(handle.IsRunning());
  // The child's exception passes through the co_await and ends the parent as well, so the line
  // after it is not reached. The log entry names the type of the component that ran them.
  EXPECT_FALSE(after);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "Test.Runner: child failed"));
}

TEST_F(Routines, AwaitingAnotherRoutineHandle) {
  auto other = runner->StartRoutine(runner->Child(3));
  bool done = false;
  auto waiter = [](RoutineHandle h, bool* d) -> Routine {
    co_await h;
    *d = true;
  };
  runner->StartRoutine(waiter(other, &done));
  // The other routine needs three frames, so after two the waiter is still suspended; two more are
  // enough for both to finish.
  t.StepFrames(2);
  EXPECT_FALSE(done);
  t.StepFrames(2);
  EXPECT_TRUE(done);
}

// Deep chains cost heap, not stack: entering, finishing in one frame, finishing a frame later and
// being stopped while suspended each go level by level without recursing.
TEST_F(Routines, TwoHundredThousandNestedRoutinesFinishOrStopWithoutRecursing) {
  constexpr int kDepth = 200000;
  auto now = runner->StartRoutine(runner->Nest(kDepth, 0));
  // With no frames to wait for, the whole chain is entered and finished inside StartRoutine.
  EXPECT_FALSE(now.IsRunning());
  EXPECT_EQ(runner->trace, (std::vector<std::string>{"nest-0", "nest-100000", "nest-200000"}));

  runner->trace.clear();
  auto later = runner->StartRoutine(runner->Nest(kDepth, 1));
  EXPECT_TRUE(later.IsRunning());
  // Only the innermost level waits for a frame. Once it resumes, the levels above finish in the
  // same step.
  t.Step();
  EXPECT_FALSE(later.IsRunning());
  EXPECT_EQ(runner->trace.size(), 3u);

  auto stopped = runner->StartRoutine(runner->Nest(kDepth, 5));
  t.Step();
  // After one of five frames the chain is still suspended at its full depth, so the stop has to
  // end every level.
  runner->StopRoutine(stopped);
  EXPECT_FALSE(stopped.IsRunning());
  t.Step();
}

}  // namespace
}  // namespace engine
