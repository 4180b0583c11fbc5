/*
 * Drives delays, cancellation sources and callback registrations through a test engine whose time
 * the tests advance with Step, so a deadline can be hit to the frame. Sources hand out tokens;
 * tokens carry callbacks and cut delays short. Several tests turn on ownership: what becomes of a
 * pending time-out when its source is moved, destroyed, or outlives the engine it was set on.
 */
#include "engine/cancellation.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

// Turns the way a task ends into a string, so one comparison covers both the kind of ending and
// its message.
Task<std::string> Outcome(Task<void> task) {
  try {
    co_await task;
    co_return "done";
  } catch (const OperationCanceledError& e) {
    co_return std::string("canceled: ") + e.what();
  }
}

TEST(Cancellation, DelayEndsOnTheManualClock) {
  testing::TestEngine t;
  auto outcome = Outcome(Delay(1.0));
  t.Step(0.5);
  t.Step(0.49);
  // 0.99 of the second has passed; the next 0.01 lands exactly on the deadline, and that frame
  // must already complete the delay.
  EXPECT_FALSE(outcome.IsCompleted());
  t.Step(0.01);
  ASSERT_TRUE(outcome.IsCompleted());
  EXPECT_EQ(outcome.Result(), "done");
}

TEST(Cancellation, CancelledDelayFailsWithCancellationKind) {
  testing::TestEngine t;
  CancellationTokenSource source;
  auto outcome = Outcome(Delay(10.0, source.Token()));
  t.Step();
  source.Cancel();
  t.Step();
  ASSERT_TRUE(outcome.IsCompleted());
  EXPECT_EQ(outcome.Result(), "canceled: The operation was canceled.");
  // Already cancelled: fails at once.
  EXPECT_TRUE(Delay(1.0, source.Token()).IsFaulted());
}

TEST(Cancellation, CancelAfterUsesEngineTimeAndLinkedSourcesFollowTheirParents) {
  testing::TestEngine t;
  CancellationTokenSource outer, timeout;
  auto linked = CancellationTokenSource::CreateLinked({outer.Token(), timeout.Token()});
  timeout.CancelAfter(8.0);
  t.Step(7.9);
  EXPECT_FALSE(linked.IsCancellationRequested());
  t.Step(0.1);
  EXPECT_TRUE(timeout.IsCancellationRequested());
  EXPECT_TRUE(linked.IsCancellationRequested());
  EXPECT_FALSE(outer.IsCancellationRequested());

  CancellationTokenSource parent;
  auto child = CancellationTokenSource::CreateLinked({parent.Token()});
  child.Cancel();  // a child does not cancel its parent
  EXPECT_FALSE(parent.IsCancellationRequested());
}

TEST(Cancellation, CallbacksRunOnceInOrderAndDisposedOnesDoNot) {
  testing::TestEngine t;
  CancellationTokenSource source;
  std::vector<int> calls;
  source.Token().Register([&] { calls.push_back(1); });
  auto removed = source.Token().Register([&] { calls.push_back(2); });
  source.Token().Register([&] { calls.push_back(3); });
  removed.Dispose();
  source.Cancel();
  source.Cancel();
  source.Token().Register([&] { calls.push_back(4); });  // late: runs at once
  EXPECT_EQ(calls, (std::vector<int>{1, 3, 4}));
}

TEST(Cancellation, DisposedSourceWithTimeoutNeverCancelsAndLeavesNoTimer) {
  testing::TestEngine t;
  CancellationToken token;
  {
    CancellationTokenSource source;
    source.CancelAfter(1.0);
    token = source.Token();
  }
  t.Step(2.0);
  EXPECT_FALSE(token.IsCancellationRequested());
}

TEST(Cancellation, MovedSourceKeepsItsTimeout) {
  testing::TestEngine t;
  CancellationTokenSource moved;
  {
    CancellationTokenSource source;
    source.CancelAfter(1.0);
    // The pending timer has to follow the move: source is destroyed at the end of this block, and
    // its destructor must not take the time-out along.
    moved = std::move(source);
  }
  t.Step(1.0);
  EXPECT_TRUE(moved.IsCancellationRequested());
}

// Listens with a raw `this` callback and disposes its registration when destroyed.
struct Listener {
  explicit Listener(const CancellationToken& token, int* hits)
      : hits(hits), registration(token.Register([this] { ++*this->hits; })) {}
  ~Listener() { registration.Dispose(); }
  // Declared before registration so that it is set first: registering on an already cancelled
  // token runs the callback at once, and that callback reads hits.
  int* hits;
  CancellationRegistration registration;
};

TEST(Cancellation, RegistrationDisposedDuringCancelDoesNotRun) {
  testing::TestEngine t;
  CancellationTokenSource source;
  int hits = 0;
  Listener* listener = nullptr;
  // Registered first, so it runs first and deletes the listener while Cancel is still going
  // through the callbacks. The listener's own callback must then be skipped, since it would use a
  // destroyed object.
  source.Token().Register([&] { delete std::exchange(listener, nullptr); });
  listener = new Listener(source.Token(), &hits);
  source.Cancel();
  EXPECT_EQ(listener, nullptr);
  EXPECT_EQ(hits, 0);
}

TEST(Cancellation, TimersDueInTheSameFrameCanBeCancelledOrReplaced) {
  testing::TestEngine t;
  bool fired = false;
  Engine::TimerId second = 0;
  // Both timers are due in the one frame of 0.2; the one added first runs first and must still be
  // able to stop the second.
  t.engine().AddTimer(0.1, [&] { t.engine().CancelTimer(second); });
  second = t.engine().AddTimer(0.1, [&] { fired = true; });

  // A CancelAfter replaced by an earlier timer of the frame in which it was due.
  CancellationTokenSource source;
  t.engine().AddTimer(0.1, [&] { source.CancelAfter(5); });
  source.CancelAfter(0.1);
  t.Step(0.2);
  EXPECT_FALSE(fired);
  EXPECT_FALSE(source.IsCancellationRequested());
  t.Step(5);
  EXPECT_TRUE(source.IsCancellationRequested());
}

TEST(Cancellation, SourceOutlivingItsEngineLeavesTheNextEnginesTimersAlone) {
  std::optional<CancellationTokenSource> source;
  {
    testing::TestEngine first;
    source.emplace();
    source->CancelAfter(1);
  }
  testing::TestEngine second;
  bool fired = false;
  second.engine().AddTimer(0.5, [&] { fired = true; });
  // The time-out belonged to the first engine; disposing it now must not remove a timer of the
  // second, even if their ids coincide.
  source.reset();  // disposes its time-out
  second.Step(1);
  EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace engine
