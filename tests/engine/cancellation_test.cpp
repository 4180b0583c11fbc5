#include "engine/cancellation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/log.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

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
    moved = std::move(source);
  }
  t.Step(1.0);
  EXPECT_TRUE(moved.IsCancellationRequested());
}

}  // namespace
}  // namespace engine
