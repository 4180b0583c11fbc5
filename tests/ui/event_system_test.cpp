/*
 * Checks how pointer input finds its target and what events follow: hit order, hover, clicks,
 * selection and the settle time of new screens. Recorder components and field listeners write into
 * a journal, and the tests compare it with the exact expected order of events. Most tests clear
 * the journal between steps, so each comparison covers only the latest action. The fixture's
 * screen is 1000 by 1000 with no scaling, so canvas units and screen pixels agree unless a test
 * adds a scaler.
 */
#include "engine/ui/event_system.h"

#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::ui {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiDriver;
using engine::testing::UiTestScene;

// A global, because components are created by the engine and get no constructor arguments. It
// points at the running fixture's list and is null between tests.
std::vector<std::string>* journal = nullptr;

// Writes every pointer and selection event it gets into the journal.
class Recorder final : public UiComponent<Recorder>,
                       public PointerEnterHandler,
                       public PointerExitHandler,
                       public PointerDownHandler,
                       public PointerUpHandler,
                       public PointerClickHandler {
 public:
  void OnPointerEnter(const PointerEventData&) override { Note("enter"); }
  void OnPointerExit(const PointerEventData&) override { Note("exit"); }
  void OnPointerDown(const PointerEventData&) override { Note("down"); }
  void OnPointerUp(const PointerEventData&) override { Note("up"); }
  void OnPointerClick(const PointerEventData&) override { Note("click"); }

 private:
  // Needs a running EventSystemTest: the journal pointer is used without a check.
  void Note(const char* what) { journal->push_back(std::string(what) + " " + gameObject().name()); }
};

class EventSystemTest : public ::testing::Test {
 protected:
  EventSystemTest() { journal = &events; }
  ~EventSystemTest() override { journal = nullptr; }

  GameObject* Box(const std::string& name, GameObject* parent, Vector2 position, Vector2 size) {
    // Anchor and pivot at the bottom left make the position the box's lower left corner, measured
    // from that of its parent.
    GameObject* object = ui.Add(name, parent, {0, 0}, position, size, {0, 0});
    object->AddComponent<Image>();
    return object;
  }

  std::vector<std::string> events;
  // Declared before the scene and the driver, which are both built on this engine.
  TestEngine t;
  UiTestScene ui{t, 1000, 1000};
  UiDriver driver{t};
};

TEST_F(EventSystemTest, HitTestingGoesFrontToBack) {
  // Back covers 0 to 500, Front 100 to 200 and Top 150 to 250 on both axes, so (160, 160) lies in
  // all three and (120, 120) misses Top.
  GameObject* back = Box("Back", ui.canvas(), {0, 0}, {500, 500});
  GameObject* front = Box("Front", ui.canvas(), {100, 100}, {100, 100});
  GameObject* overlay = GameObject::Create("Overlay");
  overlay->AddComponent<RectTransform>();
  overlay->AddComponent<Canvas>()->sortingOrder = 10;
  overlay->AddComponent<GraphicRaycaster>();
  GameObject* top = Box("Top", overlay, {150, 150}, {100, 100});
  auto names = [](Vector2 p) {
    std::vector<std::string> out;
    for (Graphic* g : EventSystem::RaycastAll(p)) out.push_back(g->gameObject().name());
    return out;
  };
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Top", "Front", "Back"}));
  EXPECT_EQ(names({120, 120}), (std::vector<std::string>{"Front", "Back"}));
  EXPECT_EQ(names({600, 600}), std::vector<std::string>{});
  // A nested canvas sorts with its parent unless it overrides the sorting; then it takes its own
  // place, here above the overlay.
  auto* nested = front->AddComponent<Canvas>();
  nested->sortingOrder = 20;
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Top", "Front", "Back"}));
  // Now the order of 20 counts, and Front rises above the overlay's 10.
  nested->overrideSorting = true;
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Front", "Top", "Back"}));
  // Below the overlay's 10 but still above the main canvas, so Front lands between Top and Back.
  nested->sortingOrder = 5;
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Top", "Front", "Back"}));
  // With its canvas disabled, Front sorts with the main canvas again, still ahead of Back.
  nested->SetEnabled(false);
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Top", "Front", "Back"}));

  // What does not catch pointers: raycastTarget off, a disabled graphic, a group that lets
  // pointers through, a canvas without a raycaster, a clipping mask.
  top->GetComponent<Image>()->raycastTarget = false;
  front->GetComponent<Image>()->SetEnabled(false);
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Back"}));
  // Back was the last graphic still catching pointers here, so the list becomes empty.
  back->AddComponent<CanvasGroup>()->blocksRaycasts = false;
  EXPECT_EQ(names({160, 160}), std::vector<std::string>{});
  back->GetComponent<CanvasGroup>()->blocksRaycasts = true;
  // Top catches pointers again, so its absence below is due to the overlay's disabled raycaster
  // alone.
  top->GetComponent<Image>()->raycastTarget = true;
  overlay->GetComponent<GraphicRaycaster>()->SetEnabled(false);
  EXPECT_EQ(names({160, 160}), (std::vector<std::string>{"Back"}));
  // The mask covers 600 to 650 while its child reaches 900, so (700, 700) is inside the image but
  // clipped away. Back ends at 500 and cannot interfere.
  GameObject* clip = ui.Add("Clip", ui.canvas(), {0, 0}, {600, 600}, {50, 50}, {0, 0});
  clip->AddComponent<RectMask2D>();
  Box("Clipped", clip, {0, 0}, {300, 300});
  EXPECT_EQ(names({620, 620}), (std::vector<std::string>{"Clipped"}));
  EXPECT_EQ(names({700, 700}), std::vector<std::string>{});
}

TEST_F(EventSystemTest, EnterExitFollowTheHierarchyAndHoverIsRecomputedEachFrame) {
  // The panel has no graphic and is never hit itself; it counts as entered only through its
  // children.
  GameObject* panel = ui.Add("Panel", ui.canvas(), {0, 0}, {0, 0}, {400, 400}, {0, 0});
  panel->AddComponent<Recorder>();
  GameObject* a = Box("A", panel, {0, 0}, {100, 100});
  a->AddComponent<Recorder>();
  GameObject* b = Box("B", panel, {200, 0}, {100, 100});
  b->AddComponent<Recorder>();

  driver.MoveTo({50, 50});
  // Enter events run from the hit object up to its ancestors.
  EXPECT_EQ(events, (std::vector<std::string>{"enter A", "enter Panel"}));
  events.clear();
  driver.MoveTo({250, 50});  // the panel stays entered
  EXPECT_EQ(events, (std::vector<std::string>{"exit A", "enter B"}));
  events.clear();
  // The pointer stays still; B moves away from under it.
  b->GetComponent<RectTransform>()->anchoredPosition = {600, 600};
  // No pointer input is queued: the step alone has to notice the change.
  t.Step();
  EXPECT_EQ(events, (std::vector<std::string>{"exit B", "exit Panel"}));
  EXPECT_TRUE(EventSystem::current()->hovered().empty());
}

TEST_F(EventSystemTest, ClickNeedsTheReleaseOnThePressedObject) {
  GameObject* a = Box("A", ui.canvas(), {0, 0}, {100, 100});
  a->AddComponent<Recorder>();
  GameObject* b = Box("B", ui.canvas(), {200, 0}, {100, 100});
  b->AddComponent<Recorder>();
  driver.Tap("A");
  EXPECT_EQ(events, (std::vector<std::string>{"enter A", "down A", "up A", "click A"}));
  events.clear();
  // The pointer is still over A from the tap, so no new enter event comes before the press.
  driver.PressAt({50, 50});
  driver.ReleaseAt({250, 50});
  // Hover moves to B before the release is handled, yet the release goes to A, where the press
  // began. Neither object gets a click.
  EXPECT_EQ(events, (std::vector<std::string>{"down A", "exit A", "enter B", "up A"}));
}

TEST_F(EventSystemTest, ButtonsClickOnlyWhenInteractable) {
  GameObject* object = Box("Ok", ui.canvas(), {0, 0}, {100, 100});
  // Covers the whole button, so each tap below hits the label first, also when the button is
  // tapped by name.
  GameObject* label = Box("Label", object, {0, 0}, {100, 100});  // in front, no handler
  (void)label;
  auto* button = object->AddComponent<Button>();
  int clicks = 0;
  button->onClick.AddListener([&] { ++clicks; });
  driver.Tap("Label");
  EXPECT_EQ(clicks, 1);  // the nearest handler above the hit object
  // Selection goes to the button that handles the press, not to the label that was hit.
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), object);
  button->interactable = false;
  driver.Tap("Ok");
  // The button's own flag is switched back on, so only the group around it holds back the second
  // tap.
  object->AddComponent<CanvasGroup>()->interactable = false;
  button->interactable = true;
  driver.Tap("Ok");
  EXPECT_EQ(clicks, 1);
  object->GetComponent<CanvasGroup>()->interactable = true;
  // The button can be clicked again but has no listeners left, so the count stays at 1.
  button->onClick.RemoveAllListeners();
  driver.Tap("Ok");
  EXPECT_EQ(clicks, 1);
}

// Logs selection events of an input field into the journal.
void Watch(InputField* field) {
  // The listeners hold their own copy of the name, since they run long after this function has
  // returned.
  const std::string name = field->gameObject().name();
  field->onSelect.AddListener([name](std::string) { journal->push_back("select " + name); });
  field->onDeselect.AddListener([name](std::string) { journal->push_back("deselect " + name); });
}

TEST_F(EventSystemTest, SelectionOrderWhenAPressLandsOutsideTheSelectedField) {
  GameObject* fieldObject = Box("Field", ui.canvas(), {0, 0}, {300, 60});
  auto* field = fieldObject->AddComponent<InputField>();
  Watch(field);
  GameObject* other = Box("Other", ui.canvas(), {0, 200}, {300, 60});
  auto* otherField = other->AddComponent<InputField>();
  Watch(otherField);
  // A keypad key: reacts to the press, is not selectable, and puts the focus back on the field.
  GameObject* key = Box("Key", ui.canvas(), {500, 0}, {80, 80});
  key->AddComponent<Recorder>();
  auto* keyButton = key->AddComponent<Button>();
  // Without navigation the button is not selectable, so pressing it clears the selection instead
  // of taking it.
  keyButton->navigation = NavigationMode::None;

  driver.Tap("Field");
  EXPECT_EQ(events, (std::vector<std::string>{"select Field"}));
  EXPECT_TRUE(field->isFocused());
  events.clear();

  // Press and release are sent apart so that the selection can be checked, and changed, while the
  // key is held.
  driver.PressAt(UiDriver::ScreenCenterOf(*key));
  // The old field is deselected before the key hears of the press, so a press handler may select
  // the field again without losing it afterwards.
  EXPECT_EQ(events, (std::vector<std::string>{"enter Key", "deselect Field", "down Key"}));
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
  EXPECT_FALSE(field->isFocused());
  // Stands for what a keypad key does in its press handler; the release must leave this selection
  // alone.
  field->Select();
  driver.ReleaseAt(UiDriver::ScreenCenterOf(*key));
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), fieldObject);
  // Drops the key's release events and the field's new select event.
  events.clear();

  driver.Tap("Other");
  // Other has no Recorder, so the pointer entering it leaves no trace; only the key's exit and the
  // two selection events appear.
  EXPECT_EQ(events, (std::vector<std::string>{"exit Key", "deselect Field", "select Other"}));
  events.clear();
  driver.TapAt({900, 900});  // empty space clears the selection
  EXPECT_EQ(events, (std::vector<std::string>{"deselect Other"}));
  EXPECT_EQ(EventSystem::current()->currentSelectedGameObject(), nullptr);
}

TEST_F(EventSystemTest, TheLastEnabledEventSystemIsCurrent) {
  EventSystem* first = EventSystem::current();
  ASSERT_NE(first, nullptr);
  // The scene already has an event system, so this one is the newer of two.
  auto* second = GameObject::Create("Second")->AddComponent<EventSystem>();
  EXPECT_EQ(EventSystem::current(), second);
  second->SetEnabled(false);
  EXPECT_EQ(EventSystem::current(), first);
  // Enabled again so that it is the current one when it is destroyed; the first must then take
  // over once more.
  second->SetEnabled(true);
  engine::Destroy(&second->gameObject());
  t.Step();
  EXPECT_EQ(EventSystem::current(), first);
}

TEST_F(EventSystemTest, KeysAreDownForTheFrameAfterTheyArePressed) {
  std::vector<bool> seen;
  class Probe final : public UiComponent<Probe> {
   public:
    std::vector<bool>* seen = nullptr;

   protected:
    // Adds one entry per frame, so the list shows in which frames the key counted as down.
    void Update() override { seen->push_back(Input::GetKeyDown(KeyCode::V)); }
  };
  // The pointer is set before the first step, because Update uses it without a check.
  GameObject::Create("Probe")->AddComponent<Probe>()->seen = &seen;
  t.Step();
  Input::QueueKey(KeyCode::V);
  t.Step();
  t.Step();
  // One frame before the key, the frame that takes it, and one after, in which it is no longer
  // down.
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST_F(EventSystemTest, InputAdvancesEachFrameAlsoWhenTheEventSystemGoes) {
  std::vector<bool> seen;
  class Probe final : public UiComponent<Probe> {
   public:
    std::vector<bool>* seen = nullptr;

   protected:
    void Update() override {
      // True only when the key and the press are seen in the same frame.
      seen->push_back(Input::GetKeyDown(KeyCode::V) && Input::pointerPressedThisFrame());
    }
  };
  GameObject::Create("Probe")->AddComponent<Probe>()->seen = &seen;
  // The key and the tap arrive in the frame in which the event system goes.
  Input::QueueKey(KeyCode::V);
  Input::QueuePointer({PointerAction::Kind::Down, {10, 10}});
  // Destroyed before the step, with the input still waiting in the queue.
  engine::Destroy(&EventSystem::current()->gameObject());
  t.Step();
  t.Step();
  t.Step();
  EXPECT_EQ(EventSystem::current(), nullptr);
  // The input is delivered once and then expires, though no event system is left to handle it;
  // otherwise the key would stay down in the later frames.
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));
}

TEST_F(EventSystemTest, LinkHitTestOnATwoLineRichLabel) {
  // 10 glyphs of 5 units a line at font size 10, with the canvas scaled by 2.
  auto* scaler = ui.canvas()->AddComponent<CanvasScaler>();
  scaler->scaleFactor = 2;
  GameObject* object = ui.Add("Consent", ui.canvas(), {0, 0}, {100, 100}, {50, 20}, {0, 0});
  auto* label = object->AddComponent<RichText>();
  label->fontSize = 10;
  // The entity counts as one glyph, so "T&C" is three glyphs and ends at x 15.
  label->text = "I agree <link=\"terms\">to T&amp;C</link>";  // "I agree to" / "T&C"
  EXPECT_EQ(label->CurrentLayout().lineWidths.size(), 2u);
  // Screen points are twice the canvas ones; the label's box starts at canvas (100, 100).
  EXPECT_EQ(label->FindLinkAt({2 * (100 + 42), 2 * (100 + 15)}), "terms");  // "to"
  EXPECT_EQ(label->FindLinkAt({2 * (100 + 7), 2 * (100 + 5)}), "terms");    // "T&C"
  EXPECT_EQ(label->FindLinkAt({2 * (100 + 7), 2 * (100 + 15)}), "");        // "I agree"
  // x 30 is beyond the 15 units that "T&C" takes up, so the empty rest of the line does not belong
  // to the link.
  EXPECT_EQ(label->FindLinkAt({2 * (100 + 30), 2 * (100 + 5)}), "");        // after the link
  // Without rich text the tags are ordinary characters, and there is no link to find.
  label->richText = false;
  EXPECT_EQ(label->FindLinkAt({2 * (100 + 7), 2 * (100 + 5)}), "");
}

// Two screens in one place: the guest button's click swaps the first for the second, whose play
// button lies under the same point, as a login screen gives way to a lobby.
TEST_F(EventSystemTest, AScreenThatJustAppearedIgnoresTheSecondTapOfADoubleTap) {
  // The scene helper sets this to 0, so the delay under test has to be switched on.
  EventSystem::current()->pressSettleSeconds = 0.3;
  const Vector2 point{500, 450};
  struct Case {
    double gap;  // from the first tap's release to the second tap's press
    int plays;
  };
  // Three gaps lie below the settle time of 0.3 and must not play; 0.35 lies above it and must.
  for (const Case& c : {Case{0.08, 0}, Case{0.15, 0}, Case{0.25, 0}, Case{0.35, 1}}) {
    SCOPED_TRACE(c.gap);
    GameObject* first = ui.AddStretched("First", ui.canvas());
    GameObject* second = ui.AddStretched("Second", ui.canvas());
    // Hidden until the guest button's click, so its settle time starts at the swap.
    second->SetActive(false);
    Box("Guest", first, {400, 400}, {200, 100})->AddComponent<Button>()->onClick.AddListener([&] {
      first->SetActive(false);
      second->SetActive(true);
    });
    int plays = 0;
    Box("Play", second, {400, 400}, {200, 100})->AddComponent<Button>()->onClick.AddListener([&] {
      ++plays;
    });
    t.Step(0.5);  // the first screen has settled
    Input::QueuePointer({PointerAction::Kind::Down, point});
    t.Step(0.04);
    Input::QueuePointer({PointerAction::Kind::Up, point});
    // This step handles the release, and with it the click that swaps the screens.
    t.Step(0.02);
    ASSERT_TRUE(second->activeSelf());
    // The step before already used 0.02 of the gap: for 0.08, another 0.06 passes before the
    // second press.
    t.Step(c.gap - 0.02);
    Input::QueuePointer({PointerAction::Kind::Down, point});
    t.Step(0.04);
    Input::QueuePointer({PointerAction::Kind::Up, point});
    t.Step(0.02);
    EXPECT_EQ(plays, c.plays);
    // The listeners refer to this round's local variables, so both screens are removed before the
    // next round begins.
    engine::Destroy(first);
    engine::Destroy(second);
    t.Step();
  }
}

TEST_F(EventSystemTest, APressCountsOnlyOnTheScreenItBeganOn) {
  EventSystem::current()->pressSettleSeconds = 0.3;
  GameObject* screen = ui.AddStretched("Screen", ui.canvas());
  int clicks = 0;
  Box("Play", screen, {400, 400}, {200, 100})->AddComponent<Button>()->onClick.AddListener([&] {
    ++clicks;
  });
  t.Step(0.5);
  // A plain tap first, to show that the button works once the screen has settled.
  driver.TapAt({500, 450});
  EXPECT_EQ(clicks, 1);
  // The screen goes and comes back while the finger is down: the release is on another showing.
  Input::QueuePointer({PointerAction::Kind::Down, {500, 450}});
  t.Step(0.04);
  screen->SetActive(false);
  t.Step(0.04);
  screen->SetActive(true);
  // Longer than the settle time, so a missing click can only come from the press having begun on
  // the earlier showing.
  t.Step(0.5);
  Input::QueuePointer({PointerAction::Kind::Up, {500, 450}});
  t.Step(0.02);
  // Still the one click of the first tap, though the release was over the same button.
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace engine::ui
