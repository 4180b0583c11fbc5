/*
 * Exercises coroutine tasks on the engine's main-thread dispatcher. A TaskCompletionSource stands
 * for the pending work: small coroutines await its task, the test completes or fails the source,
 * and Step() then runs the queued continuations. Completing a source therefore does not resume its
 * waiters on the spot, and most tests check the state on both sides of a step. The rest covers
 * errors, abandoned work and components destroyed during a wait.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "base/log.h"
#include "engine/task.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

// The source is a copy that shares its state with the caller's, so a SetResult on the caller's
// copy completes the task awaited here.
Task<int> AddLater(TaskCompletionSource<int> source, int more) {
  int value = co_await source.GetTask();
  co_return value + more;
}

// Records which type of exception arrived. It handles the error itself, so its own task ends
// successfully; `kind` must outlive the coroutine.
Task<void> Rethrow(Task<int> inner, std::string* kind) {
  try {
    co_await inner;
  } catch (const platform::InvalidOperationError& e) {
    *kind = std::string("invalid:") + e.what();
  } catch (const platform::JsonReaderError& e) {
    *kind = std::string("json:") + e.what();
  } catch (const OperationCanceledError&) {
    *kind = "canceled";
  }
}

TEST(Task, ContinuationRunsInTheDispatcherStep) {
  testing::TestEngine t;
  TaskCompletionSource<int> source;
  Task<int> task = AddLater(source, 1);
  EXPECT_FALSE(task.IsCompleted());
  source.SetResult(41);
  EXPECT_FALSE(task.IsCompleted());  // waits for the main-thread dispatcher
  t.Step();
  ASSERT_TRUE(task.IsCompleted());
  EXPECT_EQ(task.Result(), 42);
}

TEST(Task, FinishedTaskDoesNotSuspend) {
  testing::TestEngine t;
  TaskCompletionSource<int> source;
  source.SetResult(1);
  Task<int> task = AddLater(source, 2);
  // No step is needed: the awaited task is already complete, so the coroutine runs to its end
  // inside the call and yields 1 + 2 = 3.
  ASSERT_TRUE(task.IsCompleted());
  EXPECT_EQ(task.Result(), 3);
}

TEST(Task, ExceptionKindsArePreserved) {
  struct Case {
    std::exception_ptr error;
    std::string expected;
  };
  Case cases[] = {
      {std::make_exception_ptr(platform::InvalidOperationError("refused")), "invalid:refused"},
      {std::make_exception_ptr(platform::JsonReaderError("bad json")), "json:bad json"},
      {std::make_exception_ptr(OperationCanceledError()), "canceled"},
  };
  testing::TestEngine t;
  for (auto& c : cases) {
    TaskCompletionSource<int> source;
    std::string kind;
    Task<void> outer = Rethrow(AddLater(source, 0), &kind);
    source.SetException(c.error);
    // The error passes through two coroutines, AddLater and then Rethrow; several frames leave
    // room for each to be resumed in its own step.
    t.StepFrames(3);
    EXPECT_TRUE(outer.IsCompletedSuccessfully());
    EXPECT_EQ(kind, c.expected);
  }
}

TEST(Task, ResultRethrowsAndSecondCompletionIsRefused) {
  testing::TestEngine t;
  TaskCompletionSource<int> source;
  Task<int> task = source.GetTask();
  source.SetException(platform::JsonReaderError("x"));
  // The first completion stands: the Try form reports the refusal as false, SetResult throws, and
  // the stored JsonReaderError is kept.
  EXPECT_FALSE(source.TrySetResult(1));
  EXPECT_THROW(source.SetResult(1), platform::InvalidOperationError);
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_THROW((void)task.Result(), platform::JsonReaderError);
}

Task<void> FailAfter(TaskCompletionSource<void> source) {
  co_await source.GetTask();
  throw platform::InvalidOperationError("Request to x failed: 500");
}

TEST(Task, ForgottenTaskLogsEscapedExceptionAsUnhandledError) {
  testing::TestEngine t;
  platform::CapturingLogSink log;
  TaskCompletionSource<void> a, b;
  // Detach() and Forget() both give up the task, so nobody is left to receive the exception and
  // each one ends up in the log.
  FailAfter(a).Detach();
  Forget(FailAfter(b));
  a.SetResult();
  b.SetResult();
  EXPECT_TRUE(log.Lines().empty());
  t.Step();
  EXPECT_EQ(log.Texts(platform::LogLevel::Error),
            (std::vector<std::string>{"Unhandled exception: Request to x failed: 500",
                                      "Unhandled exception: Request to x failed: 500"}));
}

TEST(Task, AwaitedFailureIsNotLogged) {
  testing::TestEngine t;
  platform::CapturingLogSink log;
  TaskCompletionSource<void> source;
  Task<void> task = FailAfter(source);
  source.SetResult();
  t.Step();
  // The task is still held here, so the failure stays readable from it and nothing is logged.
  EXPECT_TRUE(task.IsFaulted());
  EXPECT_TRUE(log.Lines().empty());
}

TEST(Task, AbandonedSourceDestroysWaitersWithoutLeaking) {
  testing::TestEngine t;
  bool destroyed = false;
  struct Flag {
    bool* f;
    ~Flag() { *f = true; }
  };
  auto waiter = [](Task<int> inner, bool* flag) -> Task<int> {
    // Lives in the coroutine's frame, so its destructor shows when the frame is destroyed.
    Flag guard{flag};
    co_return co_await inner;
  };
  Task<int> task;
  {
    TaskCompletionSource<int> source;
    // Only the task is passed on, not the source, so the end of the block destroys the last
    // source. No result can arrive after that, and the suspended waiter is destroyed.
    task = waiter(source.GetTask(), &destroyed);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(task.IsCompleted());
}

class Fetcher : public Component {
 public:
  std::string_view TypeName() const override { return "Test.Fetcher"; }
  std::string status;
  // The pattern for continuations: hold a Ref to yourself and test it after each co_await.
  Task<void> FetchAsync(Task<int> request, bool* resumedWithoutMe) {
    // Taken before the first co_await, while `this` is certainly alive. After resuming, only the
    // frame's own variables may be used until `self` has been tested; `status` is a member.
    Ref<Fetcher> self(this);
    int value = co_await request;
    if (!self) {
      *resumedWithoutMe = true;
      co_return;
    }
    status = "got " + std::to_string(value);
  }
};

TEST(Task, ContinuationCanTellThatItsComponentIsGone) {
  testing::TestEngine t;
  auto* fetcher = GameObject::Create("F")->AddComponent<Fetcher>();
  TaskCompletionSource<int> first, second;
  bool gone = false;
  Task<void> kept = fetcher->FetchAsync(first.GetTask(), &gone);
  first.SetResult(1);
  t.Step();
  EXPECT_EQ(fetcher->status, "got 1");

  Task<void> orphan = fetcher->FetchAsync(second.GetTask(), &gone);
  // The order matters: the step carries out the destruction before the result arrives, so the
  // continuation resumes without its component.
  Destroy(&fetcher->gameObject());
  t.Step();
  second.SetResult(2);
  t.Step();
  EXPECT_TRUE(gone);
  EXPECT_TRUE(orphan.IsCompletedSuccessfully());
}

TEST(Task, YieldResumesInTheNextDispatcherStep) {
  testing::TestEngine t;
  int stage = 0;
  auto body = [](int* s) -> Task<void> {
    *s = 1;
    co_await Yield();
    *s = 2;
  };
  Task<void> task = body(&stage);
  EXPECT_EQ(stage, 1);
  t.Step();
  EXPECT_EQ(stage, 2);
  EXPECT_TRUE(task.IsCompleted());
}

TEST(Task, CallbacksOfDispatcherRunInPostingOrder) {
  testing::TestEngine t;
  std::vector<int> order;
  t.engine().Post([&] {
    order.push_back(1);
    // Posted while the callbacks of this step are running, so it waits for the next one even
    // though the queue is still being worked through.
    t.engine().Post([&] { order.push_back(3); });  // next frame
  });
  t.engine().Post([&] { order.push_back(2); });
  t.Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  t.Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace engine
