// The frame and the engine's teardown under hostile game code: throws that are not
// std::exception, clocks that go back, OnDestroy that loads scenes or moves children, tasks that
// can never resume, and many objects destroyed at once.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/cancellation.h"
#include "engine/component_registry.h"
#include "engine/task.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

// Object names in the order their OnDestroy ran. It lives at file level so that it can still be
// read after the engine is gone.
std::vector<std::string> destroyed;

class Named : public Component {
 public:
  std::function<void()> onDestroy;

 protected:
  void OnDestroy() override {
    // The name is recorded before the hook runs, so an object comes ahead of whatever its hook
    // causes to be destroyed.
    destroyed.push_back(gameObject().name());
    // The hook is moved into a local and runs from there, not from the member. Without a hook the
    // condition is false and nothing is called.
    if (auto hook = std::move(onDestroy)) hook();
  }
};

// Kept outside the component because the predicate below captures nothing. The test sets it to
// zero before it creates a Waiter.
int predicateCalls = 0;
class Waiter : public Component {
 public:
  bool resumed = false;
  Routine Wait() {
    auto throwsLater = [] {
      // The first check returns false, so the routine is already waiting when a later check throws
      // an int.
      if (++predicateCalls > 1) throw 5;
      return false;
    };
    co_await WaitUntil(throwsLater);
    resumed = true;
  }

 protected:
  void Start() override { StartRoutine(Wait()); }
};

TEST(FrameErrors, AnythingThrownByHooksTimersPredicatesAndCancellationIsLogged) {
  platform::CapturingLogSink log;
  testing::TestEngine t;
  int pumps = 0, hooks = 0;
  // In each pair below the thrower is registered ahead of its harmless partner, so the partner's
  // count or flag shows that the throw did not end the pass.
  auto throwingPump = t.engine().AddPump([] { throw 1; });
  auto pump = t.engine().AddPump([&] { ++pumps; });
  auto throwingHook = t.engine().AddInputHook([] { throw std::string("input"); });
  auto hook = t.engine().AddInputHook([&] { ++hooks; });
  bool laterTimer = false;
  t.engine().AddTimer(0, [] { throw 2.0; });
  t.engine().AddTimer(0, [&] { laterTimer = true; });
  CancellationTokenSource source;
  bool laterCallback = false;
  (void)source.Token().Register([] { throw 3; });
  (void)source.Token().Register([&] { laterCallback = true; });
  source.CancelAfter(0);
  predicateCalls = 0;
  auto* waiter = GameObject::Create("Waiter")->AddComponent<Waiter>();

  EXPECT_NO_THROW(t.StepFrames(3));
  EXPECT_EQ(pumps, 3);
  EXPECT_EQ(hooks, 3);
  EXPECT_TRUE(laterTimer);
  EXPECT_TRUE(laterCallback);
  EXPECT_FALSE(waiter->resumed);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "routine wait: unknown error"));
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "cancellation callback: unknown error"));
  // Three frames of the pump, three of the input hook, then one timer, one cancellation callback
  // and one predicate make at least nine errors.
  EXPECT_GE(log.Texts(platform::LogLevel::Error).size(), 3u + 3u + 1u + 1u + 1u);
}

// A clock the test sets to any time, also an earlier one.
class SettableClock final : public Clock {
 public:
  double now = 0;
  double Now() const override { return now; }
  UtcTime UtcNow() const override { return {}; }
};

TEST(FrameErrors, TimeNeverMovesBackwards) {
  ManualClock manual;
  manual.Advance(1);
  EXPECT_THROW(manual.Advance(-0.5), std::invalid_argument);
  // NaN compares false with every number, so a plain check for a negative step would let it
  // through.
  EXPECT_THROW(manual.Advance(std::nan("")), std::invalid_argument);
  EXPECT_DOUBLE_EQ(manual.Now(), 1);

  SettableClock clock;
  // Built directly on the settable clock. That works because no other engine is current in this
  // test.
  Engine engine(clock);
  clock.now = 2;
  engine.Tick();
  EXPECT_DOUBLE_EQ(engine.unscaledTime(), 2);
  clock.now = 1;
  engine.Tick();
  // The clock reads 1 but the engine had reached 2, so its time stays there and the delta is 0.
  EXPECT_DOUBLE_EQ(engine.unscaledTime(), 2);
  EXPECT_DOUBLE_EQ(engine.unscaledDeltaTime(), 0);
  clock.now = 2.5;
  engine.Tick();
  // Measured from the highest time reached, 2, and not from the earlier reading of 1, which would
  // give 1.5.
  EXPECT_DOUBLE_EQ(engine.unscaledDeltaTime(), 0.5);
}

TEST(FrameErrors, AChildMovedOutOfADyingTreeGoesWithIt) {
  platform::CapturingLogSink log;
  testing::TestEngine t;
  auto* parent = GameObject::Create("Parent");
  auto* child = GameObject::Create("Child");
  child->SetParent(parent);
  child->AddComponent<Named>();
  // Runs while the parent's tree is already being destroyed. The child tries to become a root and
  // escape.
  parent->AddComponent<Named>()->onDestroy = [child] { child->SetParent(nullptr); };
  Ref<GameObject> ref(child);
  Destroy(parent);
  t.Step();
  // The child is gone in the same frame and no root is left behind; the attempt shows up as a
  // logged error.
  EXPECT_FALSE(ref);
  EXPECT_EQ(t.scenes().GetActiveScene().rootCount(), 0);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "while it is being destroyed"));
}

TEST(FrameErrors, TeardownDestroysScenesThatOnDestroyLoads) {
  // The scene description in the hook creates the component by this name, so it has to be
  // registered before teardown.
  ComponentRegistry::Global().Register<Named>("T.Named");
  destroyed.clear();
  {
    testing::TestEngine t;
    GameObject::Create("First")->AddComponent<Named>()->onDestroy = [] {
      Engine::Current().sceneManager().LoadSceneFromDescription(
          "Late", R"({"objects":[{"name":"Loaded","components":[{"type":"T.Named"}]}]})");
    };
    // No frame is stepped: the end of this scope destroys the engine and so triggers the OnDestroy
    // calls.
    GameObject::Create("Second")->AddComponent<Named>();
  }
  // The hook of First loads a scene in the middle of teardown. Second still goes before the newly
  // loaded object, whose component has no hook, so the chain ends there.
  EXPECT_EQ(destroyed, (std::vector<std::string>{"First", "Second", "Loaded"}));
}

// As a local of a coroutine it counts the end of that coroutine's frame, whether the body finished
// or the frame was destroyed while suspended.
struct Counted {
  int* count;
  ~Counted() { ++*count; }
};

// The source lives in the very frame that waits on it and is not handed out, so nothing can
// complete it. Such a frame ends only by being destroyed.
Task<void> WaitsOnItsOwnSource(int* ended) {
  Counted counted{ended};
  TaskCompletionSource<void> source;
  co_await source.GetTask();
}

Task<void> WaitsOnTask(int* ended) {
  Counted counted{ended};
  co_await WaitsOnItsOwnSource(ended);
}

Task<void> WaitsOn(Task<void> task, int* ended) {
  Counted counted{ended};
  co_await task;
}

TEST(FrameErrors, TeardownEndsTasksWaitingOnASourceInTheirOwnFrame) {
  int ended = 0, waitingOutside = 0;
  {
    TaskCompletionSource<void> outside;  // outlives the engine: its waiter is left alone
    {
      testing::TestEngine t;
      WaitsOnItsOwnSource(&ended).Detach();
      WaitsOnTask(&ended).Detach();
      WaitsOn(outside.GetTask(), &waitingOutside).Detach();
      t.StepFrames(2);
      EXPECT_EQ(ended, 0);
    }
    // One frame from the first call and two from the second, since WaitsOnTask waits on an inner
    // frame that counts as well.
    EXPECT_EQ(ended, 3);
    EXPECT_EQ(waitingOutside, 0);
  }
  // Destroying the source, once its scope closes, ends the frame that waited on it, though the
  // engine is long gone.
  EXPECT_EQ(waitingOutside, 1);
}

TEST(FrameErrors, DestroyingAndUnloadingManyObjectsIsLinear) {
  // Quadratic sibling removal took minutes here; the lists stay right meanwhile.
  constexpr int kObjects = 100000;
  testing::TestEngine t;
  auto* parent = GameObject::Create("Parent");
  std::vector<GameObject*> roots, children;
  for (int i = 0; i < kObjects; ++i) {
    roots.push_back(GameObject::Create("Root"));
    children.push_back(GameObject::Create("Child"));
    children.back()->SetParent(parent);
  }
  // What an OnDestroy in the middle of the batch sees: only what is still alive.
  int rootsSeen = -1, childrenSeen = -1;
  // The middle root, index 50000, looks at both lists while the batch is half done.
  roots[kObjects / 2]->AddComponent<Named>()->onDestroy = [&] {
    rootsSeen = t.scenes().GetActiveScene().rootCount();
    childrenSeen = parent->childCount();
  };
  // Roots and children are queued in turn, so when root 50000 goes, children 0 to 49999 are gone
  // and 50000 are left.
  for (int i = 0; i < kObjects; ++i) {
    Destroy(roots[static_cast<std::size_t>(i)]);
    Destroy(children[static_cast<std::size_t>(i)]);
  }
  t.Step();
  EXPECT_EQ(rootsSeen, kObjects / 2 + 1);  // itself, the later roots and the parent
  EXPECT_EQ(childrenSeen, kObjects / 2);
  EXPECT_EQ(parent->childCount(), 0);
  EXPECT_EQ(t.scenes().GetActiveScene().rootCount(), 1);
  EXPECT_EQ(parent->GetSiblingIndex(), 0);

  // The second half takes the other route: a scene load removes these roots together with the old
  // parent, leaving no objects at all.
  for (int i = 0; i < kObjects; ++i) GameObject::Create("Again")->SetParent(nullptr);
  t.scenes().LoadSceneFromDescription("Next", "{}");
  EXPECT_EQ(t.engine().AllObjects(true).size(), 0u);
}

}  // namespace
}  // namespace engine
