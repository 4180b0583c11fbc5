// Scene loads under errors and reentrancy: a scene that throws while it is built, throwing event
// handlers, objects created and scenes loaded from OnDestroy while a scene is unloaded.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/log.h"
#include "engine/component_registry.h"
#include "engine/scene_manager.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

// Covers an exception that carries a what() text; ThrowsInt covers one that does not derive from
// std::exception, which a handler for std::exception alone would let through.
class ThrowsStd : public Component {
 public:
  ThrowsStd() { throw std::runtime_error("constructor failed"); }
};
class ThrowsInt : public Component {
 public:
  ThrowsInt() { throw 7; }
};
class Counter : public Component {
 public:
  int updates = 0;
  bool woke = false;

 protected:
  void Awake() override { woke = true; }
  void Update() override { ++updates; }
};

// Runs `onDestroy` from its OnDestroy, once.
class OnDestroyHook : public Component {
 public:
  std::function<void()> onDestroy;

 protected:
  void OnDestroy() override {
    // The function is moved into a local before the call, so a hook that loads scenes or creates
    // objects does not run out of the member. Without a hook the test is false and nothing
    // happens.
    if (auto hook = std::move(onDestroy)) hook();
  }
};

constexpr const char* kGood =
    R"({"objects":[{"name":"Keeper","components":[{"type":"T.Counter"}]}]})";

class SceneErrors : public ::testing::Test {
 protected:
  // Each failing type gets a scene named after it, such as "Bad.T.ThrowsStd". Its sound object
  // "Before" is listed ahead of "Broken", so the throw comes when part of the scene may already
  // exist.
  void SetUp() override {
    ComponentRegistry::Global().Register<ThrowsStd>("T.ThrowsStd");
    ComponentRegistry::Global().Register<ThrowsInt>("T.ThrowsInt");
    ComponentRegistry::Global().Register<Counter>("T.Counter");
    t.scenes().RegisterBuiltInScene("Good", kGood);
    for (const char* type : {"T.ThrowsStd", "T.ThrowsInt"})
      t.scenes().RegisterBuiltInScene(
          std::string("Bad.") + type,
          std::string(R"({"objects":[{"name":"Before","components":[{"type":"T.Counter"}]},)") +
              R"({"name":"Broken","components":[{"type":")" + type + R"("}]}]})");
  }
  // Compared before and after a failed load: an equal count means that no partly built object
  // stayed behind.
  int Objects() { return static_cast<int>(t.engine().AllObjects(true).size()); }

  // Declared before the engine on purpose of order: members are destroyed in reverse, so the sink
  // outlives `t` and also catches what is logged during its construction.
  platform::CapturingLogSink log;
  testing::TestEngine t;
};

TEST_F(SceneErrors, AnErrorWhileBuildingFailsThatLoadAndLeavesTheRunningSceneAlone) {
  Scene good = t.scenes().LoadScene("Good");
  ASSERT_TRUE(good.isLoaded());
  const int before = Objects();
  for (const char* name : {"Bad.T.ThrowsStd", "Bad.T.ThrowsInt"}) {
    SCOPED_TRACE(name);
    // Cleared for each name, so the error checked at the end of the pass comes from one of this
    // pass's two loads.
    log.Clear();
    EXPECT_FALSE(t.scenes().LoadScene(name).IsValid());
    EXPECT_EQ(t.scenes().GetActiveScene(), good);
    EXPECT_EQ(Objects(), before);
    // The two ways of loading report the same failure differently: LoadScene returns an invalid
    // Scene, while LoadSceneAsync still hands out an operation, which ends after the step as done
    // but not succeeded.
    AsyncOperationPtr op = t.scenes().LoadSceneAsync(name);
    ASSERT_NE(op, nullptr);
    t.Step();
    EXPECT_TRUE(op->isDone());
    EXPECT_FALSE(op->succeeded());
    EXPECT_NE(op->error().find(name), std::string::npos) << op->error();
    EXPECT_EQ(t.scenes().GetActiveScene(), good);
    EXPECT_EQ(t.scenes().sceneCount(), 1);
    EXPECT_EQ(Objects(), before);
    EXPECT_EQ(GameObject::Find("Before"), nullptr);
    EXPECT_TRUE(log.Contains(platform::LogLevel::Error, name));
  }
  // A later load works, and components made later still get their lifecycle.
  auto* counter = GameObject::Create("Later")->AddComponent<Counter>();
  t.Step();
  EXPECT_TRUE(counter->woke);
  EXPECT_EQ(counter->updates, 1);
}

TEST_F(SceneErrors, AParsedTreeBuildsAndFailsExactlyAsItsText) {
  const std::string bad =
      std::string(R"({"objects":[{"name":"Before","components":[)") +
      R"({"type":"T.Counter"}]},{"name":"B","components":[{"type":"T.ThrowsStd"}]}]})";
  // One description that builds, then a root that is not an object, "objects" of the wrong type, a
  // component that throws and a duplicate id.
  for (const std::string& text :
       {std::string(kGood), std::string("[1]"), std::string(R"({"objects":{}})"), bad,
        std::string(R"({"objects":[{"id":"a"},{"id":"a"}]})")}) {
    SCOPED_TRACE(text);
    // Folds the result into one comparable string: the root count or the error text, then the live
    // objects. kGood gives "objects 1, 1 live". An exception other than SceneDescriptionError
    // escapes and fails the test.
    const auto load = [&](bool fromTree) {
      std::string outcome;
      try {
        Scene scene = fromTree ? t.scenes().LoadSceneFromTree("S", platform::Json::Parse(text))
                               : t.scenes().LoadSceneFromDescription("S", text);
        outcome = "objects " + std::to_string(scene.rootCount());
      } catch (const SceneDescriptionError& e) {
        outcome = e.what();
      }
      return outcome + ", " + std::to_string(Objects()) + " live";
    };
    // C++ does not fix which argument is evaluated first, so the texts match only if each load
    // leaves the same number of live objects whichever ran before.
    EXPECT_EQ(load(true), load(false));
  }
}

TEST_F(SceneErrors, ThrowingEventHandlersAreLoggedAndTheLoadGoesOn) {
  t.scenes().activeSceneChanged.Add([&](Scene, Scene) { throw std::runtime_error("changed"); });
  // An int has no message, so the log entry for this handler reads "unknown error" where the
  // others show their what() text.
  t.scenes().sceneUnloaded.Add([&](Scene) { throw 1; });
  t.scenes().sceneLoaded.Add([&](Scene, LoadSceneMode) { throw std::runtime_error("loaded"); });
  int laterHandlers = 0;
  // Added after the throwing handler of the same event, so its count rises only if the throw does
  // not stop the handlers behind it.
  t.scenes().sceneLoaded.Add([&](Scene, LoadSceneMode) { ++laterHandlers; });

  Scene first = t.scenes().LoadScene("Good");
  ASSERT_TRUE(first.isLoaded());
  auto* counter = GameObject::Find("Keeper")->GetComponent<Counter>();
  EXPECT_TRUE(counter->woke);
  EXPECT_EQ(laterHandlers, 1);

  // Replaces `first`, which brings the throwing sceneUnloaded handler into play as well.
  AsyncOperationPtr op = t.scenes().LoadSceneAsync("Good");
  t.Step();
  ASSERT_TRUE(op->isDone());
  EXPECT_TRUE(op->succeeded());
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(t.scenes().sceneCount(), 1);
  EXPECT_EQ(t.scenes().GetActiveScene(), op->scene());
  EXPECT_EQ(GameObject::Create("New")->scene(), op->scene());
  EXPECT_EQ(laterHandlers, 2);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "activeSceneChanged: changed"));
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "sceneUnloaded: unknown error"));
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "sceneLoaded: loaded"));
}

TEST_F(SceneErrors, ObjectsCreatedInOnDestroyDuringAnUnloadLandInTheNextScene) {
  Scene first = t.scenes().LoadScene("Good");
  GameObject* spawned = nullptr;
  GameObject::Find("Keeper")->AddComponent<OnDestroyHook>()->onDestroy = [&] {
    spawned = GameObject::Create("Spawned");
    spawned->AddComponent<Counter>();
  };
  // The single load destroys "Keeper", and its hook creates "Spawned" in the middle of that
  // unload. "{}" describes no objects, so the one root counted below must be the spawned one.
  Scene second = t.scenes().LoadSceneFromDescription("Second", "{}");
  ASSERT_NE(spawned, nullptr);
  EXPECT_FALSE(first.IsValid());
  EXPECT_EQ(spawned->scene(), second);
  EXPECT_EQ(GameObject::Find("Spawned"), spawned);
  EXPECT_EQ(second.rootCount(), 1);

  // The same for an additive scene unloaded while it is active.
  Scene extra = t.scenes().LoadSceneFromDescription("Extra", kGood, LoadSceneMode::Additive);
  // Made active so that "Late" is created while the active scene is itself going away. No new
  // scene is coming in here, so `second` has to take over as the active one.
  ASSERT_TRUE(t.scenes().SetActiveScene(extra));
  GameObject* late = nullptr;
  extra.GetRootGameObjects()[0]->AddComponent<OnDestroyHook>()->onDestroy = [&] {
    late = GameObject::Create("Late");
  };
  ASSERT_TRUE(t.scenes().UnloadScene(extra));
  ASSERT_NE(late, nullptr);
  EXPECT_EQ(late->scene(), second);
  EXPECT_EQ(t.scenes().GetActiveScene(), second);
}

TEST_F(SceneErrors, SingleLoadInsideAnotherSingleLoadsUnloadLeavesOneSceneAndReportsEachOnce) {
  ASSERT_TRUE(t.scenes().LoadScene("Good").isLoaded());
  std::vector<std::string> unloaded;
  t.scenes().sceneUnloaded.Add([&](Scene s) { unloaded.push_back(s.name()); });
  Scene inner;
  // Runs while "Outer" is unloading "Good", so the load of "Inner" starts and ends inside the
  // other load.
  GameObject::Find("Keeper")->AddComponent<OnDestroyHook>()->onDestroy = [&] {
    inner = t.scenes().LoadSceneFromDescription("Inner", kGood);
  };
  Scene outer = t.scenes().LoadSceneFromDescription("Outer", "{}");
  EXPECT_TRUE(outer.isLoaded());
  EXPECT_EQ(t.scenes().sceneCount(), 1);
  EXPECT_EQ(t.scenes().GetActiveScene(), outer);
  EXPECT_FALSE(inner.IsValid());
  // "Inner" did load and was then unloaded in favour of "Outer"; "Good" appears once although two
  // loads were replacing it.
  EXPECT_EQ(unloaded, (std::vector<std::string>{"Good", "Inner"}));
  // "Inner" is built from kGood too, so a "Keeper" found here would be a leftover of either scene.
  EXPECT_EQ(GameObject::Find("Keeper"), nullptr);
}

}  // namespace
}  // namespace engine
