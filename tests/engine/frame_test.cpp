/*
 * Pins down what one engine frame does: the order of its phases, how scaled and unscaled time and
 * fixed steps follow from the clock, and what an engine's start and end mean for the current
 * engine and the load hooks. Stepper writes a word for its callbacks into a shared list. Tests
 * clear that list after their set-up steps, so only the frame of interest is compared. Time comes
 * from the seconds passed to Step, not from the real clock.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/application.h"
#include "engine/task.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

std::vector<std::string> order;

class Stepper : public Component {
 public:
  std::string_view TypeName() const override { return "Test.Stepper"; }
  int fixedSteps = 0;
  Routine Loop() {
    while (true) {
      // Waiting comes before the first push, so starting the routine writes nothing.
      co_await NextFrame();
      order.push_back("routine");
    }
  }

 protected:
  void Start() override { StartRoutine(Loop()); }
  void FixedUpdate() override {
    ++fixedSteps;
    order.push_back("fixed");
  }
  void Update() override { order.push_back("update"); }
  void OnDestroy() override { order.push_back("destroy"); }
};

TEST(Frame, PhasesRunInTheStatedOrder) {
  testing::TestEngine t;
  auto* stepper = GameObject::Create("S")->AddComponent<Stepper>();
  t.Step(0.02);  // Start, first fixed step, routine starts
  order.clear();

  auto pump = t.engine().AddPump([] { order.push_back("pump"); });
  auto input = t.engine().AddInputHook([] { order.push_back("input"); });
  TaskCompletionSource<void> source;
  auto continuation = [](Task<void> task) -> Task<void> {
    co_await task;
    order.push_back("continuation");
  };
  // Runs up to its await at once. SetResult does not resume it on the spot: its word comes after
  // "pump" in the next frame.
  Task<void> task = continuation(source.GetTask());
  source.SetResult();
  // Requested before the frame, yet the object still gets its fixed step, update and routine turn;
  // removal is the last phase.
  Destroy(stepper);
  t.Step(0.02);
  EXPECT_EQ(order, (std::vector<std::string>{"pump", "continuation", "fixed", "input", "update",
                                             "routine", "destroy"}));

  order.clear();
  // Resetting the handles unregisters the pump and the hook. With the stepper destroyed too,
  // nothing is left to write.
  pump.Reset();
  input.Reset();
  t.Step(0.02);
  EXPECT_TRUE(order.empty());
}

TEST(Frame, TimesAndFixedStepsFollowScaledTimeWithCap) {
  testing::TestEngine t;
  auto* stepper = GameObject::Create("S")->AddComponent<Stepper>();
  t.Step(0.1);
  // A fixed step is 0.02 s, so 0.1 s holds five.
  EXPECT_EQ(stepper->fixedSteps, 5);
  EXPECT_DOUBLE_EQ(t.engine().deltaTime(), 0.1);
  EXPECT_EQ(t.engine().frameCount(), 1);

  t.engine().SetTimeScale(0.5);
  t.Step(0.1);
  EXPECT_EQ(stepper->fixedSteps, 7);  // 0.05 of scaled time: two steps, 0.01 carried
  EXPECT_DOUBLE_EQ(t.engine().unscaledDeltaTime(), 0.1);
  EXPECT_DOUBLE_EQ(t.engine().deltaTime(), 0.05);
  EXPECT_NEAR(t.engine().time(), 0.15, 1e-12);
  EXPECT_NEAR(t.engine().unscaledTime(), 0.2, 1e-12);

  // A long stall: scaled delta is capped, and so is the number of fixed steps.
  t.engine().SetTimeScale(4);
  t.Step(10.0);
  // The cap applies before the time scale, so the delta is four times the maximum. Unscaled time
  // still takes the whole stall: 0.2 + 10 = 10.2.
  EXPECT_DOUBLE_EQ(t.engine().deltaTime(), Engine::kMaximumDeltaTime * 4);
  EXPECT_EQ(stepper->fixedSteps, 7 + Engine::kMaxFixedStepsPerFrame);
  EXPECT_NEAR(t.engine().unscaledTime(), 10.2, 1e-9);
}

TEST(Frame, UtcNowFollowsTheManualClock) {
  testing::TestEngine t;
  auto before = t.engine().UtcNow();
  t.Step(2.5);
  EXPECT_EQ(
      std::chrono::duration_cast<std::chrono::milliseconds>(t.engine().UtcNow() - before).count(),
      2500);
}

TEST(Frame, OnlyOneEngineIsCurrent) {
  testing::TestEngine t;
  EXPECT_EQ(&Engine::Current(), &t.engine());
  ManualClock clock;
  // The constructor refuses while the engine of t is alive.
  EXPECT_THROW(Engine second(clock), std::logic_error);
}

TEST(Frame, TeardownRunsOnDestroyAndClearsCurrent) {
  order.clear();
  {
    testing::TestEngine t;
    GameObject::Create("S")->AddComponent<Stepper>();
    t.Step();
    // Drops the lines of the start-up frame, leaving just what teardown writes.
    order.clear();
  }
  EXPECT_EQ(order, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(Engine::TryCurrent(), nullptr);
}

TEST(Frame, BeforeFirstSceneLoadHooksRunOncePerEngine) {
  static int runs = 0;
  static bool registered = false;
  // The registration outlasts a single engine, so the guard keeps a repeated run in one process
  // from adding the hook twice.
  if (!registered) {
    registered = true;
    Application::AddBeforeFirstSceneLoad("Test.Performance", [] {
      ++runs;
      Application::SetTargetFrameRate(60);
      Application::SetVSyncCount(0);
      Application::SetSleepTimeout(Application::kNeverSleep);
    });
  }
  runs = 0;
  testing::TestEngine t;
  // Neither registering the hook nor creating the engine runs it; the first scene load does, and
  // the second does not repeat it.
  EXPECT_EQ(Application::TargetFrameRate(), -1);
  t.scenes().LoadSceneFromDescription("A", "{}");
  t.scenes().LoadSceneFromDescription("B", "{}", LoadSceneMode::Additive);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Application::TargetFrameRate(), 60);
  EXPECT_EQ(Application::VSyncCount(), 0);
  EXPECT_EQ(Application::SleepTimeout(), Application::kNeverSleep);
}

}  // namespace
}  // namespace engine
