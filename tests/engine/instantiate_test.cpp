/*
 * Tests copying an object tree with Instantiate. The first test registers a component's fields and
 * checks that references into the copied tree lead to the copies, while those leading out of it
 * stay as they were. The second uses a component with its own Clone() that can be told to throw,
 * and checks that a failed copy leaves no objects behind and does not disturb later ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/component_registry.h"
#include "support/engine_test_support.h"

namespace engine {
namespace {

// A plain record, not a component. Its reference is found through the fields registered with
// RecordFields in the test.
struct Listener {
  Ref<GameObject> target;
  std::string method;
};

class Template : public Component {
 public:
  std::string_view TypeName() const override { return "Test.Template"; }
  std::string label;
  Ref<GameObject> icon;     // inside the copied tree
  Ref<GameObject> outside;  // outside it: kept
  std::vector<Ref<Template>> peers;
  std::vector<Listener> listeners;
  int awakes = 0;
  Ref<GameObject> manualTarget;  // not registered: remapped by the hook
  // Called on the copy, whose member still names the original's object until this line swaps it
  // for the counterpart.
  void RemapReferences(const ReferenceMap& map) override { manualTarget = map.Remap(manualTarget); }

 protected:
  void Awake() override { ++awakes; }
};

// Can be created but not copied, so a tree that holds one shows what Instantiate does with such a
// component.
class NoCopy : public Component {
 public:
  NoCopy() = default;
  NoCopy(const NoCopy&) = delete;
  std::string_view TypeName() const override { return "Test.NoCopy"; }
};

TEST(Instantiate, DeepCopyRemapsInnerReferencesAndWakesTheCopy) {
  ComponentRegistry::Global()
      .Register<Template>("Test.Template")
      .Field("label", &Template::label)
      .Field("icon", &Template::icon)
      .Field("outside", &Template::outside)
      .Field("peers", &Template::peers)
      .Field("listeners", &Template::listeners);
  RecordFields<Listener>::Get()
      .Field("target", &Listener::target)
      .Field("method", &Listener::method);
  testing::TestEngine t;
  platform::CapturingLogSink log;
  auto* elsewhere = GameObject::Create("Elsewhere");
  auto* original = GameObject::Create("Toast");
  auto* icon = GameObject::Create("Icon");
  icon->SetParent(original);
  // Done before the component is added, so the icon's Template never wakes and its count stays 0.
  icon->SetActive(false);
  auto* tpl = original->AddComponent<Template>();
  auto* iconTpl = icon->AddComponent<Template>();
  original->AddComponent<NoCopy>();
  tpl->label = "hello";
  tpl->icon = icon;
  tpl->outside = elsewhere;
  // One reference leads down to the child and one back to the component itself; both must be
  // remapped inside the vector.
  tpl->peers = {iconTpl, tpl};
  tpl->manualTarget = icon;
  tpl->listeners = {{icon, "Hide"}, {elsewhere, "Log"}};
  // Disabled after it has woken, so the copied count of awakes is already 1.
  tpl->SetEnabled(false);

  auto* parent = GameObject::Create("Canvas");
  GameObject* copy = Instantiate(original, parent);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Toast(Clone)");
  EXPECT_EQ(copy->parent(), parent);
  ASSERT_EQ(copy->childCount(), 1);
  GameObject* copyIcon = copy->GetChild(0);
  EXPECT_EQ(copyIcon->name(), "Icon");
  EXPECT_FALSE(copyIcon->activeSelf());
  EXPECT_NE(copy->GetInstanceID(), original->GetInstanceID());

  auto* copyTpl = copy->GetComponent<Template>();
  ASSERT_NE(copyTpl, tpl);
  EXPECT_EQ(copyTpl->label, "hello");
  EXPECT_FALSE(copyTpl->enabled());
  EXPECT_EQ(copyTpl->icon.get(), copyIcon);
  EXPECT_EQ(copyTpl->outside.get(), elsewhere);
  EXPECT_EQ(copyTpl->manualTarget.get(), copyIcon);
  ASSERT_EQ(copyTpl->peers.size(), 2u);
  EXPECT_EQ(copyTpl->peers[0].get(), copyIcon->GetComponent<Template>());
  EXPECT_EQ(copyTpl->peers[1].get(), copyTpl);
  ASSERT_EQ(copyTpl->listeners.size(), 2u);
  EXPECT_EQ(copyTpl->listeners[0].target.get(), copyIcon);
  EXPECT_EQ(copyTpl->listeners[1].target.get(), elsewhere);
  EXPECT_EQ(copyTpl->listeners[0].method, "Hide");
  EXPECT_EQ(copyTpl->awakes, 2);                             // the copied count, plus its own Awake
  EXPECT_EQ(copyIcon->GetComponent<Template>()->awakes, 0);  // inactive: not yet
  // The component that cannot be copied is logged and left out, and the rest of the tree is still
  // copied.
  EXPECT_EQ(copy->GetComponent<NoCopy>(), nullptr);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "Test.NoCopy cannot be copied"));

  // The original is untouched.
  EXPECT_EQ(tpl->icon.get(), icon);
  EXPECT_EQ(original->childCount(), 1);
}

// Copies through Clone(): one that throws, one whose remap throws.
class Fragile : public Component {
 public:
  bool failClone = false, failRemap = false;
  int awakes = 0;
  // Starts from a fresh object, so awakes begins at 0 and a later 1 means one Awake on the copy.
  // failRemap is carried over because RemapReferences runs on the copy, not on the original.
  std::unique_ptr<Component> Clone() const override {
    if (failClone) throw std::runtime_error("no copy");
    auto copy = std::make_unique<Fragile>();
    copy->failRemap = failRemap;
    return copy;
  }
  void RemapReferences(const ReferenceMap&) override {
    // Throws an int, so handling just std::exception would miss it.
    if (failRemap) throw 3;
  }

 protected:
  void Awake() override { ++awakes; }
};

TEST(Instantiate, ACopyThatThrowsLeavesNothingAndLaterComponentsStillWake) {
  testing::TestEngine t;
  auto* original = GameObject::Create("Original");
  original->AddComponent<Fragile>();
  for (int i = 0; i < 2; ++i) {
    auto* child = GameObject::Create("Child");
    child->SetParent(original);
    child->AddComponent<Fragile>();
  }
  const std::size_t before = t.engine().AllObjects(true).size();
  // The last child is the one that fails, so other parts of the tree may already be copied by
  // then.
  auto* last = original->GetChild(1)->GetComponent<Fragile>();
  // The first pass fails in Clone() and the second in RemapReferences(), with the other switch
  // turned off.
  for (bool clone : {true, false}) {
    last->failClone = clone;
    last->failRemap = !clone;
    if (clone) {
      EXPECT_THROW(Instantiate(original), std::runtime_error);
    } else {
      EXPECT_THROW(Instantiate(original), int);
    }
    // Compared straight after the throw, without a frame in between: the partial copy must not
    // wait for the end of the frame to disappear.
    EXPECT_EQ(t.engine().AllObjects(true).size(), before);
    EXPECT_EQ(GameObject::Find("Original(Clone)"), nullptr);
  }
  t.Step();
  // The same count after a frame shows that the failed copies left no deferred creation or removal
  // either.
  EXPECT_EQ(t.engine().AllObjects(true).size(), before);

  last->failRemap = false;
  GameObject* copy = Instantiate(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetComponent<Fragile>()->awakes, 1);
  // A plain new object must still wake at once, so the failures have not left waking held back.
  auto* fresh = GameObject::Create("Fresh")->AddComponent<Fragile>();
  EXPECT_EQ(fresh->awakes, 1);
}

}  // namespace
}  // namespace engine
