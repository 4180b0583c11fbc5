/*
 * Checks when components get their lifecycle calls as objects are created, activated, moved and
 * destroyed. Probe writes "tag.Method" lines to a shared journal, and tests compare the whole
 * list, so a missing, extra or misplaced call fails. The fixture gives a test its own engine and
 * empties the journal first. Once set up, a test acts on objects, steps frames and reads the
 * journal, often clearing it in between to look at one step alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

std::vector<std::string> journal;
bool journalFixedSteps = false;

class Probe : public Component {
 public:
  std::string tag = "p";
  std::string_view TypeName() const override { return "Test.Probe"; }

 protected:
  void Awake() override { journal.push_back(tag + ".Awake"); }
  void OnEnable() override { journal.push_back(tag + ".OnEnable"); }
  void Start() override { journal.push_back(tag + ".Start"); }
  void Update() override { journal.push_back(tag + ".Update"); }
  void FixedUpdate() override {
    // Off unless a test asks for it, since whether a frame holds a fixed step depends on the time
    // stepped.
    if (journalFixedSteps) journal.push_back(tag + ".FixedUpdate");
  }
  void OnDisable() override { journal.push_back(tag + ".OnDisable"); }
  void OnDestroy() override { journal.push_back(tag + ".OnDestroy"); }
};

// The tag is set after AddComponent. On an active object Awake and OnEnable have then already been
// written as "p"; on an inactive one they come later and carry the given tag.
Probe* AddProbe(GameObject* go, std::string tag) {
  auto* p = go->AddComponent<Probe>();
  p->tag = std::move(tag);
  return p;
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    // The previous test's engine is destroyed after its body, and probes still alive then write
    // more lines, so clearing at the start is needed.
    journal.clear();
    journalFixedSteps = false;
  }
  testing::TestEngine t;
};

using Lines = std::vector<std::string>;

TEST_F(Lifecycle, WakesAtOnceOnActiveObjectAndStartsBeforeFirstUpdate) {
  journalFixedSteps = true;
  auto* go = GameObject::Create("A");
  // Tag set after AddComponent, so the journal shows the default tag for the immediate calls.
  auto* p = go->AddComponent<Probe>();
  EXPECT_EQ(journal, (Lines{"p.Awake", "p.OnEnable"}));
  p->tag = "a";
  journal.clear();
  t.Step(0.01);  // no fixed step yet
  EXPECT_EQ(journal, (Lines{"a.Start", "a.Update"}));
  journal.clear();
  // The two steps of 0.01 s add up to one fixed step of 0.02 s, which runs before Update.
  t.Step(0.01);
  EXPECT_EQ(journal, (Lines{"a.FixedUpdate", "a.Update"}));
}

TEST_F(Lifecycle, InactiveObjectWakesAtFirstActivationAndTogglesEnable) {
  auto* go = GameObject::Create("A");
  go->SetActive(false);
  AddProbe(go, "x");
  EXPECT_TRUE(journal.empty());
  t.Step();
  EXPECT_TRUE(journal.empty());
  go->SetActive(true);
  EXPECT_EQ(journal, (Lines{"x.Awake", "x.OnEnable"}));
  go->SetActive(false);
  go->SetActive(true);
  // The second activation enables again but does not repeat Awake.
  EXPECT_EQ(journal, (Lines{"x.Awake", "x.OnEnable", "x.OnDisable", "x.OnEnable"}));
}

TEST_F(Lifecycle, ParentActivationReachesChildrenInOrder) {
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C");
  auto* grandchild = GameObject::Create("G");
  parent->SetActive(false);
  child->SetParent(parent);
  grandchild->SetParent(child);
  EXPECT_FALSE(grandchild->activeInHierarchy());
  EXPECT_TRUE(grandchild->activeSelf());
  // Added in the order g, p, c on purpose: the calls below follow the hierarchy, not the order of
  // adding.
  AddProbe(grandchild, "g");
  AddProbe(parent, "p");
  AddProbe(child, "c");
  parent->SetActive(true);
  EXPECT_EQ(journal,
            (Lines{"p.Awake", "p.OnEnable", "c.Awake", "c.OnEnable", "g.Awake", "g.OnEnable"}));
  journal.clear();
  child->SetActive(false);
  // Disabling the middle object reaches its descendant but not the parent above it.
  EXPECT_EQ(journal, (Lines{"c.OnDisable", "g.OnDisable"}));
}

TEST_F(Lifecycle, DisabledComponentWakesButIsNotEnabledOrUpdated) {
  auto* go = GameObject::Create("A");
  go->SetActive(false);
  auto* p = AddProbe(go, "d");
  p->SetEnabled(false);
  go->SetActive(true);
  t.Step();
  EXPECT_EQ(journal, (Lines{"d.Awake"}));
  p->SetEnabled(true);
  t.Step();
  // Start waited for the first frame in which the component was enabled, and Awake was not
  // repeated.
  EXPECT_EQ(journal, (Lines{"d.Awake", "d.OnEnable", "d.Start", "d.Update"}));
}

TEST_F(Lifecycle, DestroyIsDeferredToEndOfFrameAndRefBecomesNone) {
  auto* go = GameObject::Create("A");
  auto* child = GameObject::Create("B");
  child->SetParent(go);
  auto* p = AddProbe(go, "a");
  AddProbe(child, "b");
  Ref<GameObject> ref(go);
  Ref<Probe> childProbe(child->GetComponent<Probe>());
  t.Step();
  journal.clear();

  Destroy(go);
  EXPECT_TRUE(ref);
  EXPECT_EQ(p->gameObject().name(), "A");  // still usable until the frame ends
  EXPECT_TRUE(journal.empty());
  t.Step();
  // The object gets its last Update in full. Then OnDisable runs through the whole tree before the
  // first OnDestroy, parent ahead of child in both passes.
  EXPECT_EQ(journal, (Lines{"a.Update", "b.Update", "a.OnDisable", "b.OnDisable", "a.OnDestroy",
                            "b.OnDestroy"}));
  EXPECT_FALSE(ref);
  EXPECT_EQ(ref.get(), nullptr);
  EXPECT_TRUE(ref == nullptr);
  // References to components inside the destroyed tree become empty too, not just those to the
  // object named in Destroy.
  EXPECT_FALSE(childProbe);
  EXPECT_TRUE(t.scenes().GetActiveScene().GetRootGameObjects().empty());
}

TEST_F(Lifecycle, DestroyingOneComponentLeavesTheObject) {
  auto* go = GameObject::Create("A");
  auto* a = AddProbe(go, "a");
  AddProbe(go, "b");
  Destroy(a);
  Destroy(a);  // twice is once
  t.Step();
  // The first four lines carry the default tag because both probes woke inside AddComponent. Both
  // Starts come before either Update.
  EXPECT_EQ(journal, (Lines{"p.Awake", "p.OnEnable", "p.Awake", "p.OnEnable", "a.Start", "b.Start",
                            "a.Update", "b.Update", "a.OnDisable", "a.OnDestroy"}));
  ASSERT_EQ(go->components().size(), 1u);
  EXPECT_EQ(go->GetComponent<Probe>()->tag, "b");
}

TEST_F(Lifecycle, NeverWokenObjectGetsNoOnDestroy) {
  auto* go = GameObject::Create("A");
  go->SetActive(false);
  AddProbe(go, "n");
  Destroy(go);
  t.Step();
  // Without an Awake there is no OnDisable or OnDestroy to match it.
  EXPECT_TRUE(journal.empty());
}

TEST_F(Lifecycle, InstanceIdsAreNeverReused) {
  auto* a = GameObject::Create("A");
  // The id is read before the frame that frees the object; afterwards the pointer must not be
  // used.
  auto id = a->GetInstanceID();
  Destroy(a);
  t.Step();
  auto* b = GameObject::Create("B");
  EXPECT_GT(b->GetInstanceID(), id);
}

TEST_F(Lifecycle, ExceptionInUpdateIsLoggedAndFrameGoesOn) {
  struct Thrower : Component {
    std::string_view TypeName() const override { return "Test.Thrower"; }
    void Update() override { throw std::runtime_error("boom"); }
  };
  platform::CapturingLogSink log;
  GameObject::Create("A")->AddComponent<Thrower>();
  // Created after the thrower, so its lines show that the frame went on past the exception.
  AddProbe(GameObject::Create("B"), "b");
  journal.clear();
  t.Step();
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "Test.Thrower.Update: boom"));
  EXPECT_EQ(journal, (Lines{"b.Start", "b.Update"}));
}

TEST_F(Lifecycle, ReparentingUnderInactiveParentDisables) {
  auto* inactive = GameObject::Create("Off");
  inactive->SetActive(false);
  auto* go = GameObject::Create("A");
  AddProbe(go, "a");
  journal.clear();
  go->SetParent(inactive);
  // Moving under an inactive parent has the effect of a deactivation: OnDisable at once, without
  // waiting for a frame.
  EXPECT_EQ(journal, (Lines{"a.OnDisable"}));
  EXPECT_FALSE(go->activeInHierarchy());
  inactive->SetParent(go);  // a cycle is refused
  EXPECT_EQ(inactive->parent(), nullptr);
}

TEST_F(Lifecycle, ComponentQueriesFollowHierarchyOrder) {
  auto* root = GameObject::Create("Root");
  auto* a = GameObject::Create("A");
  auto* b = GameObject::Create("B");
  a->SetParent(root);
  b->SetParent(root);
  auto* pa = AddProbe(a, "a");
  auto* pb = AddProbe(b, "b");
  // With a inactive, the default search skips it and finds pb; passing true brings back hierarchy
  // order, where pa is first.
  a->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(), pb);
  EXPECT_EQ(root->GetComponentInChildren<Probe>(true), pa);
  // The search upwards begins with the component's own object.
  EXPECT_EQ(pb->GetComponentInParent<Probe>(), pb);
  EXPECT_EQ(root->GetComponentsInChildren<Probe>(true), (std::vector<Probe*>{pa, pb}));
  EXPECT_EQ(FindObjectsByType<Probe>(), (std::vector<Probe*>{pb}));
  EXPECT_EQ(FindObjectsByType<Probe>(true), (std::vector<Probe*>{pa, pb}));
  EXPECT_EQ(root->FindChild("B"), b);
  EXPECT_EQ(root->FindChild("Missing"), nullptr);
}

}  // namespace
}  // namespace engine
