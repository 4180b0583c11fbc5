/*
 * Checks how JSON scene descriptions become live objects, and how scenes then replace, join and
 * outlive each other. Test components are registered by type name with their fields, a description
 * is loaded through the engine's scene manager, and the resulting objects, references, log lines
 * and errors are examined. The components report their lifecycle calls into one global list,
 * `wakes`, which the fixture clears before each test, so its order and its emptiness both serve as
 * evidence. Later tests drive frames with Step() to cover asynchronous loads and scene changes
 * made from inside Update or a routine.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/component_registry.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

std::vector<std::string> wakes;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

// Has a field for each kind of value that the tests read from a description: plain values, an
// optional, a list, a nested record and references to objects and components.
class Panel : public Component {
 public:
  std::string_view TypeName() const override { return "Test.UI.Panel"; }
  bool visible = false;
  int count = 0;
  std::int64_t big = 0;
  double ratio = 0;
  std::string title;
  std::optional<std::string> subtitle;
  std::vector<int> numbers;
  Color tint;
  Ref<GameObject> target;
  Ref<Panel> buddy;
  std::vector<Ref<Panel>> others;

 protected:
  void Awake() override { wakes.push_back(gameObject().name() + ".Awake"); }
  void OnEnable() override { wakes.push_back(gameObject().name() + ".OnEnable"); }
};

class EarlyToggle : public Component {
 public:
  std::string_view TypeName() const override { return "Test.EarlyToggle"; }
  // Below the order that Panel runs with, so this component wakes first even though kScene lists
  // it last.
  int ExecutionOrder() const override { return -5000; }

 protected:
  void Awake() override { wakes.push_back("toggle.Awake"); }
  void OnEnable() override { wakes.push_back("toggle.OnEnable"); }
};

void RegisterTypes() {
  // Color is no component, so its fields are bound separately; this lets the "tint" object inside
  // Panel's fields be read member by member.
  RecordFields<Color>::Get().Field("r", &Color::r).Field("g", &Color::g).Field("a", &Color::a);
  // Binds each JSON field name to a member. A name in a description that is not bound here is
  // skipped with a warning, so a new Panel field needs a line here before a scene can set it.
  ComponentRegistry::Global()
      .Register<Panel>("Test.UI.Panel")
      .Field("visible", &Panel::visible)
      .Field("count", &Panel::count)
      .Field("big", &Panel::big)
      .Field("ratio", &Panel::ratio)
      .Field("title", &Panel::title)
      .Field("subtitle", &Panel::subtitle)
      .Field("numbers", &Panel::numbers)
      .Field("tint", &Panel::tint)
      .Field("target", &Panel::target)
      .Field("buddy", &Panel::buddy)
      .Field("others", &Panel::others);
  ComponentRegistry::Global().Register<EarlyToggle>("Test.EarlyToggle");
}

// References point forward and backward: "first" names "second" and "third" before they are
// listed, and "second" points back to "firstPanel". "Fourth" is attached through "parent" instead
// of being nested in "children", and "Third" is inactive.
constexpr const char* kScene = R"({
  "objects": [
    { "id": "first", "name": "First",
      "components": [ { "type": "Test.UI.Panel", "id": "firstPanel",
        "fields": { "visible": true, "count": -7, "big": 9007199254740993, "ratio": 0.25,
                    "title": "Hello", "subtitle": null, "numbers": [1, 2, 3],
                    "tint": { "r": 0.5, "a": 0.75 },
                    "target": { "ref": "third" }, "buddy": { "ref": "second" },
                    "others": [ { "ref": "secondPanel" }, null ] } } ],
      "children": [
        { "id": "second", "name": "Second",
          "components": [ { "type": "Test.UI.Panel", "id": "secondPanel",
                            "fields": { "buddy": { "ref": "firstPanel" } } } ] } ] },
    { "id": "third", "name": "Third", "active": false,
      "components": [ { "type": "Test.UI.Panel" } ] },
    { "name": "Fourth", "parent": "first",
      "components": [ { "type": "Test.UI.Panel" }, { "type": "Test.EarlyToggle" } ] }
  ]
})";

class Scenes : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTypes();
    // The list outlives each test, so entries from an earlier one would break the exact
    // comparisons.
    wakes.clear();
  }
  testing::TestEngine t;
};

TEST_F(Scenes, DescriptionWithCrossReferencesLoadsThroughRegistry) {
  t.scenes().RegisterBuiltInScene("Main", kScene);
  Scene scene = t.scenes().LoadScene("Main");
  ASSERT_TRUE(scene.isLoaded());
  EXPECT_EQ(scene.name(), "Main");
  EXPECT_EQ(t.scenes().GetActiveScene(), scene);
  auto roots = scene.GetRootGameObjects();
  // Three entries stand at the top level of kScene, but "Fourth" names "first" as its parent and
  // so is not a root.
  ASSERT_EQ(roots.size(), 2u);
  GameObject* first = roots[0];
  // The nested child takes index 0 and the one linked through "parent" comes after it.
  ASSERT_EQ(first->childCount(), 2);
  GameObject* second = first->GetChild(0);
  EXPECT_EQ(first->GetChild(1)->name(), "Fourth");
  GameObject* third = roots[1];
  EXPECT_FALSE(third->activeSelf());

  auto* p1 = first->GetComponent<Panel>();
  auto* p2 = second->GetComponent<Panel>();
  EXPECT_TRUE(p1->visible);
  EXPECT_EQ(p1->count, -7);
  // 2^53 + 1, which a double cannot hold: a reader that went through double would give
  // 9007199254740992.
  EXPECT_EQ(p1->big, 9007199254740993LL);
  EXPECT_DOUBLE_EQ(p1->ratio, 0.25);
  EXPECT_EQ(p1->title, "Hello");
  EXPECT_FALSE(p1->subtitle.has_value());
  EXPECT_EQ(p1->numbers, (std::vector<int>{1, 2, 3}));
  EXPECT_FLOAT_EQ(p1->tint.r, 0.5f);
  EXPECT_FLOAT_EQ(p1->tint.a, 0.75f);
  EXPECT_EQ(p1->target.get(), third);
  EXPECT_EQ(p1->buddy.get(), p2);  // an object id takes that object's component
  ASSERT_EQ(p1->others.size(), 2u);
  EXPECT_EQ(p1->others[0].get(), p2);
  // The null entry keeps its place in the list as an empty reference, so the size stays 2.
  EXPECT_FALSE(p1->others[1]);
  EXPECT_EQ(p2->buddy.get(), p1);
}

TEST_F(Scenes, ObjectsWakeInListingOrderAfterEarlyExecutionOrder) {
  t.scenes().RegisterBuiltInScene("Main", kScene);
  t.scenes().LoadScene("Main");
  // Each object gets Awake and OnEnable together before the next one starts. "Third" is absent
  // because it is inactive, although it has a Panel.
  EXPECT_EQ(wakes, (std::vector<std::string>{"toggle.Awake", "toggle.OnEnable", "First.Awake",
                                             "First.OnEnable", "Second.Awake", "Second.OnEnable",
                                             "Fourth.Awake", "Fourth.OnEnable"}));
}

TEST_F(Scenes, BadDescriptionsThrowAndLeaveLoadedScenesAlone) {
  struct Case {
    const char* json;
    const char* fragment;
  };
  // Each description is paired with a piece of text that its error must contain. 4294967296 is
  // 2^32, a whole number that does not fit a 32-bit int, while 1.5 fails for not being whole.
  Case cases[] = {
      {"{not json", "not valid JSON"},
      {R"({"objects": [{"id": "a"}, {"id": "a"}]})", "duplicate id 'a'"},
      {R"({"objects": [{"components": [{"type": "Test.UI.Panel",
          "fields": {"count": 1.5}}]}]})",
       "Test.UI.Panel.count: expected an integer"},
      {R"({"objects": [{"components": [{"type": "Test.UI.Panel",
          "fields": {"count": 4294967296}}]}]})",
       "integer out of range"},
      {R"({"objects": [{"components": [{"type": "Test.UI.Panel",
          "fields": {"target": {"ref": "nowhere"}}}]}]})",
       "unknown reference 'nowhere'"},
      {R"({"objects": [{"id": "a", "parent": "b"}, {"id": "b", "parent": "a"}]})", "parent cycle"},
  };
  // Children nested beyond the reader's depth limit (a build that followed them would run out
  // of stack long before the end).
  std::string deep = R"({"objects":[)";
  for (int i = 0; i < 100000; ++i) deep += R"({"children":[)";
  for (int i = 0; i < 100000; ++i) deep += "]}";
  deep += "]}";
  // The one root in the running scene. Each failed load below must leave the count at 1: a 0 would
  // mean the scene was lost, a higher number that parts of the bad one got in.
  GameObject::Create("Keeper");
  try {
    t.scenes().LoadSceneFromDescription("Deep", deep);
    ADD_FAILURE() << "deep description built";
  } catch (const SceneDescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find("not valid JSON"), std::string::npos) << e.what();
  }
  EXPECT_EQ(t.scenes().GetActiveScene().rootCount(), 1);
  // A chain of objects through "parent", listed from the leaf or from the root.
  auto chain = [](int length, bool leafFirst) {
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < length; ++i) {
      const int n = leafFirst ? length - 1 - i : i;
      nlohmann::json o = {{"id", "o" + std::to_string(n)}};
      if (n > 0) o["parent"] = "o" + std::to_string(n - 1);
      objects.push_back(o);
    }
    return nlohmann::json{{"objects", objects}}.dump();
  };
  // Owns the generated texts. `all` keeps only pointers from c_str(), so this array has to live
  // until the loop below has ended.
  const std::string generated[][2] = {
      {chain(130, true), "deeper than 128 levels"},
      {chain(130, false), "deeper than 128 levels"},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  for (const auto& g : generated) all.push_back({g[0].c_str(), g[1].c_str()});
  for (const auto& c : all) {
    try {
      t.scenes().LoadSceneFromDescription("Bad", c.json);
      // Cut to 80 characters because the generated chains are very long.
      ADD_FAILURE() << std::string(c.json).substr(0, 80);
    } catch (const SceneDescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
      // The error may quote the unknown id, but it must not carry along the raw JSON that follows
      // it.
      EXPECT_EQ(std::string(e.what()).find("nowhere\"}"), std::string::npos);
    }
    EXPECT_EQ(t.scenes().sceneCount(), 1);
    EXPECT_EQ(t.scenes().GetActiveScene().rootCount(), 1);
  }
  // Two of the cases contain a complete Panel entry with a bad field; the error has to come before
  // any of its lifecycle calls.
  EXPECT_TRUE(wakes.empty());
}

TEST_F(Scenes, AHierarchyOfOneHundredAndTwentyEightLevelsBuilds) {
  nlohmann::json objects = nlohmann::json::array();
  // Goes down to 0 inclusive, so there are 129 objects and o128 sits exactly 128 levels below o0.
  // This is the deepest chain accepted; one more link gives the error tested above.
  for (int n = 128; n >= 0; --n) {
    nlohmann::json o = {{"id", "o" + std::to_string(n)}, {"name", "o" + std::to_string(n)}};
    if (n > 0) o["parent"] = "o" + std::to_string(n - 1);
    objects.push_back(o);
  }
  t.scenes().LoadSceneFromDescription("Deep", nlohmann::json{{"objects", objects}}.dump());
  EXPECT_NE(GameObject::Find("o128"), nullptr);
}

TEST_F(Scenes, UnknownTypeAndFieldAreSkippedWithWarnings) {
  platform::CapturingLogSink log;
  Scene scene = t.scenes().LoadSceneFromDescription(
      "S", R"({"objects": [{"name": "A", "components": [{"type": "No.Such"},
               {"type": "Test.UI.Panel", "fields": {"nope": 1}}]}]})");
  ASSERT_TRUE(scene.isLoaded());
  // Of the two components listed only the Panel remains, and its unknown field did not cost it its
  // place.
  EXPECT_EQ(scene.GetRootGameObjects()[0]->components().size(), 1u);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "'No.Such'"));
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "no field 'nope'"));
}

TEST_F(Scenes, UnknownBuiltInSceneLogsError) {
  platform::CapturingLogSink log;
  EXPECT_FALSE(t.scenes().LoadScene("Nowhere").IsValid());
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "'Nowhere'"));
}

class Survivor : public Component {
 public:
  std::string_view TypeName() const override { return "Test.Survivor"; }

 protected:
  // Called while the scene is still loading, so the object leaves its scene as soon as it wakes
  // and a later single load does not destroy it.
  void Awake() override { DontDestroyOnLoad(&gameObject()); }
  void OnDestroy() override { wakes.push_back(gameObject().name() + ".OnDestroy"); }
};

TEST_F(Scenes, SingleAndAdditiveLoadsActiveSceneAndSurvivors) {
  ComponentRegistry::Global().Register<Survivor>("Test.Survivor");
  std::vector<std::string> loaded;
  t.scenes().sceneLoaded.Add([&](Scene s, LoadSceneMode mode) {
    loaded.push_back(s.name() + (mode == LoadSceneMode::Single ? ":single" : ":additive"));
  });
  t.scenes().RegisterBuiltInScene(
      "Start", R"({"objects": [{"name": "Boot", "components": [{"type": "Test.Survivor"}]},
                               {"name": "Splash", "components": [{"type": "Test.Survivor"}]}]})");
  t.scenes().RegisterBuiltInScene("Lobby", R"({"objects": [{"name": "LobbyRoot"}]})");
  t.scenes().RegisterBuiltInScene("Game", R"({"objects": [{"name": "Table"}]})");

  // Both objects move themselves out on waking, so "Start" stays loaded with no roots of its own.
  Scene start = t.scenes().LoadScene("Start");
  EXPECT_EQ(t.scenes().sceneCount(), 1);  // "Untitled" went away
  auto* loose = GameObject::Create("Loose");
  EXPECT_EQ(loose->scene(), start);  // new objects go into the active scene
  // A Ref turns false once its object is destroyed, so it can be tested after the load where the
  // raw pointer `loose` must not be used.
  Ref<GameObject> looseRef(loose);

  Scene lobby = t.scenes().LoadScene("Lobby");
  EXPECT_FALSE(start.IsValid());
  EXPECT_FALSE(looseRef);
  EXPECT_EQ(t.scenes().GetActiveScene(), lobby);
  auto kept = t.scenes().DontDestroyOnLoadScene().GetRootGameObjects();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]->name(), "Boot");
  EXPECT_EQ(t.scenes().DontDestroyOnLoadScene().name(), "DontDestroyOnLoad");

  Scene game = t.scenes().LoadScene("Game", LoadSceneMode::Additive);
  EXPECT_EQ(t.scenes().sceneCount(), 2);
  // An additive load does not change the active scene; "Game" only joins the list, at the index
  // after "Lobby".
  EXPECT_EQ(t.scenes().GetActiveScene(), lobby);
  EXPECT_EQ(t.scenes().GetSceneAt(1), game);
  EXPECT_EQ(t.scenes().GetSceneByName("Game"), game);
  // Survivors and both scenes are found, loaded scenes first.
  std::vector<std::string> names;
  for (GameObject* o : t.engine().AllObjects(false)) names.push_back(o->name());
  EXPECT_EQ(names, (std::vector<std::string>{"LobbyRoot", "Table", "Boot", "Splash"}));

  EXPECT_TRUE(t.scenes().UnloadScene(game));
  EXPECT_FALSE(game.isLoaded());
  platform::CapturingLogSink log;
  EXPECT_FALSE(t.scenes().UnloadScene(lobby));  // the last one stays
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "last loaded scene"));
  EXPECT_EQ(loaded, (std::vector<std::string>{"Start:single", "Lobby:single", "Game:additive"}));
  // Survivor writes to the list only from OnDestroy, so one entry would mean that a survivor was
  // destroyed.
  EXPECT_TRUE(wakes.empty());  // survivors were never destroyed
}

class Loader : public Component {
 public:
  std::vector<std::string> trace;
  // Takes the name by value: a coroutine keeps its parameters across suspensions, whereas a
  // reference to the caller's temporary would dangle after the first co_await.
  Routine Load(std::string name) {
    AsyncOperationPtr op = Engine::Current().sceneManager().LoadSceneAsync(name);
    // LoadSceneAsync returns null for a name that is not registered, so this has to be tested
    // before the operation is used.
    if (!op) {
      trace.push_back("no operation");
      co_return;
    }
    while (!op->isDone()) {
      trace.push_back("waiting " + std::to_string(op->progress()));
      co_await NextFrame();
    }
    trace.push_back("loaded " + op->scene().name());
  }

 protected:
  // Loading "Lobby" destroys the scene this object was created in, and the routine would stop with
  // it before it could record the result.
  void Awake() override { DontDestroyOnLoad(&gameObject()); }
};

TEST_F(Scenes, AsyncLoadFinishesInTheNextFrame) {
  t.scenes().RegisterBuiltInScene("Lobby", R"({"objects": [{"name": "LobbyRoot"}]})");
  auto* loader = GameObject::Create("Service")->AddComponent<Loader>();
  loader->StartRoutine(loader->Load("Lobby"));
  EXPECT_EQ(t.scenes().GetActiveScene().name(), "Untitled");
  t.Step();
  EXPECT_EQ(t.scenes().GetActiveScene().name(), "Lobby");
  // StartRoutine runs the body at once up to its first co_await, hence one entry before the step.
  // The load is finished by the time the routine resumes in that step, so there is no second
  // waiting entry.
  EXPECT_EQ(loader->trace, (std::vector<std::string>{"waiting 0.000000", "loaded Lobby"}));

  platform::CapturingLogSink log;
  loader->StartRoutine(loader->Load("Nowhere"));
  EXPECT_EQ(loader->trace.back(), "no operation");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "'Nowhere'"));

  AsyncOperationPtr unused = t.scenes().UnloadUnusedAssets();
  bool done = false;
  // Has no captures and gets the flag as a parameter. Captures would live in the lambda object,
  // not in the coroutine, and could be gone when it resumes.
  auto wait = [](AsyncOperationPtr op, bool* d) -> Routine {
    co_await *op;
    *d = true;
  };
  loader->StartRoutine(wait(unused, &done));
  t.Step();
  EXPECT_TRUE(done);
}

class SceneSwitcher : public Component {
 public:
  std::string_view TypeName() const override { return "Test.SceneSwitcher"; }
  bool switchInUpdate = false;
  // Must be set before the next frame, since Update uses it without a null test.
  std::vector<std::string>* trace = nullptr;
  Routine SwitchLater() {
    co_await NextFrame();
    Engine::Current().sceneManager().LoadScene("Lobby");
    // The load has torn down the owner, so IsAlive() is false, yet the routine carries on to its
    // next co_await. It is not resumed after that, so "never" must not appear.
    trace->push_back("after load, owner torn down: " + std::string(IsAlive() ? "no" : "yes"));
    co_await NextFrame();
    trace->push_back("never");
  }

 protected:
  void Update() override {
    trace->push_back(gameObject().name() + ".Update");
    if (switchInUpdate) {
      // Cleared before the load, because the load tears down this component; nothing after that
      // call touches a member.
      switchInUpdate = false;
      Engine::Current().sceneManager().LoadScene("Lobby");
    }
  }
};

TEST_F(Scenes, SingleLoadFromInsideAFrameStopsTheOldSceneSafely) {
  t.scenes().RegisterBuiltInScene("Lobby", R"({"objects": [{"name": "LobbyRoot"}]})");
  std::vector<std::string> trace;
  t.scenes().LoadSceneFromDescription("Old", R"({"objects": [{"name": "A"}, {"name": "B"}]})");
  auto roots = t.scenes().GetActiveScene().GetRootGameObjects();
  auto* a = roots[0]->AddComponent<SceneSwitcher>();
  auto* b = roots[1]->AddComponent<SceneSwitcher>();
  a->trace = b->trace = &trace;
  a->switchInUpdate = true;
  // The load happens while the frame is still going through the components of A and B.
  t.Step();
  EXPECT_EQ(trace, (std::vector<std::string>{"A.Update"}));  // B was unloaded before its turn
  EXPECT_EQ(t.scenes().GetActiveScene().name(), "Lobby");

  trace.clear();
  t.scenes().LoadSceneFromDescription("Old", R"({"objects": [{"name": "C"}]})");
  auto* c = t.scenes().GetActiveScene().GetRootGameObjects()[0]->AddComponent<SceneSwitcher>();
  c->trace = &trace;
  c->StartRoutine(c->SwitchLater());
  // The first frame updates C and then resumes the routine, which loads "Lobby". The other two
  // would give "never" the chance to show up.
  t.StepFrames(3);
  EXPECT_EQ(trace, (std::vector<std::string>{"C.Update", "after load, owner torn down: yes"}));
}

TEST_F(Scenes, DontDestroyOnLoadRefusesChildObjects) {
  platform::CapturingLogSink log;
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C");
  child->SetParent(parent);
  DontDestroyOnLoad(child);
  // The refused call changes nothing: the child stays in the scene it shares with its parent.
  EXPECT_EQ(child->scene(), t.scenes().GetActiveScene());
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "root GameObjects"));
}

}  // namespace
}  // namespace engine
