#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/component_registry.h"
#include "platform/log.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

std::vector<std::string> wakes;

struct Color {
  float r = 0, g = 0, b = 0, a = 1;
};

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
  int ExecutionOrder() const override { return -5000; }

 protected:
  void Awake() override { wakes.push_back("toggle.Awake"); }
  void OnEnable() override { wakes.push_back("toggle.OnEnable"); }
};

void RegisterTypes() {
  RecordFields<Color>::Get().Field("r", &Color::r).Field("g", &Color::g).Field("a", &Color::a);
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
  ASSERT_EQ(roots.size(), 2u);
  GameObject* first = roots[0];
  ASSERT_EQ(first->childCount(), 2);
  GameObject* second = first->GetChild(0);
  EXPECT_EQ(first->GetChild(1)->name(), "Fourth");
  GameObject* third = roots[1];
  EXPECT_FALSE(third->activeSelf());

  auto* p1 = first->GetComponent<Panel>();
  auto* p2 = second->GetComponent<Panel>();
  EXPECT_TRUE(p1->visible);
  EXPECT_EQ(p1->count, -7);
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
  EXPECT_FALSE(p1->others[1]);
  EXPECT_EQ(p2->buddy.get(), p1);
}

TEST_F(Scenes, ObjectsWakeInListingOrderAfterEarlyExecutionOrder) {
  t.scenes().RegisterBuiltInScene("Main", kScene);
  t.scenes().LoadScene("Main");
  EXPECT_EQ(wakes, (std::vector<std::string>{"toggle.Awake", "toggle.OnEnable", "First.Awake",
                                             "First.OnEnable", "Second.Awake", "Second.OnEnable",
                                             "Fourth.Awake", "Fourth.OnEnable"}));
}

TEST_F(Scenes, BadDescriptionsThrowAndLeaveLoadedScenesAlone) {
  struct Case {
    const char* json;
    const char* fragment;
  };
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
  GameObject::Create("Keeper");
  for (const auto& c : cases) {
    try {
      t.scenes().LoadSceneFromDescription("Bad", c.json);
      ADD_FAILURE() << c.json;
    } catch (const SceneDescriptionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find("nowhere\"}"), std::string::npos);
    }
    EXPECT_EQ(t.scenes().sceneCount(), 1);
    EXPECT_EQ(t.scenes().GetActiveScene().rootCount(), 1);
  }
  EXPECT_TRUE(wakes.empty());
}

TEST_F(Scenes, UnknownTypeAndFieldAreSkippedWithWarnings) {
  platform::CapturingLogSink log;
  Scene scene = t.scenes().LoadSceneFromDescription(
      "S", R"({"objects": [{"name": "A", "components": [{"type": "No.Such"},
               {"type": "Test.UI.Panel", "fields": {"nope": 1}}]}]})");
  ASSERT_TRUE(scene.isLoaded());
  EXPECT_EQ(scene.GetRootGameObjects()[0]->components().size(), 1u);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "'No.Such'"));
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "no field 'nope'"));
}

TEST_F(Scenes, UnknownBuiltInSceneLogsError) {
  platform::CapturingLogSink log;
  EXPECT_FALSE(t.scenes().LoadScene("Nowhere").IsValid());
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "'Nowhere'"));
}

}  // namespace
}  // namespace engine
