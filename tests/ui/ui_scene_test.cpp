/*
 * Checks the UI layer end to end through two tests, one that builds its controls from a JSON scene
 * and one that builds them in code and then clones them. Both rely on a small counting component
 * as the target of button clicks, so a click shows up as a number. The first drives the controls
 * with simulated taps and typing after the scene has settled; the second calls them directly and
 * compares the clone with its source. Screen and input are set through static calls, so the first
 * test sets both before it loads anything.
 */
#include <gtest/gtest.h>

#include "engine/component_registry.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::ui {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiDriver;

// Click target for both tests. Listeners name their method by string, so the name given to
// OnMessage has to match the "method" value in the scene and the string in sceneListeners.
class Counter final : public UiComponent<Counter> {
 public:
  Counter() { OnMessage("Bump", &Counter::Bump); }
  void Bump() { ++count; }
  int count = 0;
};

// The initializer registers the type as a side effect during static initialization, so the scene
// loader can create "Test.Counter" by name. Nothing reads the constant itself, hence maybe_unused.
[[maybe_unused]] const bool kRegistered = [] {
  ComponentRegistry::Global().Register<Counter>("Test.Counter");
  return true;
}();

// Components point at each other through "ref" values that match an "id". The input field refers
// to "inputText" before that object appears in the text, so references can't depend on declaration
// order.
constexpr const char* kScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "engine.ui.EventSystem"}]},
  {"name": "Counter", "components": [{"type": "Test.Counter", "id": "counter"}]},
  {"id": "canvas", "name": "Canvas", "components": [
    {"type": "engine.ui.RectTransform"},
    {"type": "engine.ui.Canvas", "fields": {"sortingOrder": 3}},
    {"type": "engine.ui.CanvasScaler",
     "fields": {"uiScaleMode": 1, "referenceResolution": {"x": 960, "y": 540}}},
    {"type": "engine.ui.GraphicRaycaster"}],
   "children": [
    {"name": "Card", "components": [
      {"type": "engine.ui.RectTransform",
       "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 0, "y": 0},
                  "pivot": {"x": 0, "y": 0}, "sizeDelta": {"x": 300, "y": 200}}},
      {"type": "engine.ui.VerticalLayoutGroup",
       "fields": {"padding": {"left": 10, "right": 10, "top": 10, "bottom": 10}, "spacing": 5,
                  "childForceExpandHeight": false}}],
     "children": [
      {"id": "ok", "name": "Ok", "components": [
        {"type": "engine.ui.RectTransform"},
        {"type": "engine.ui.Image", "fields": {"color": {"r": 0, "g": 1, "b": 0, "a": 1}}},
        {"type": "engine.ui.LayoutElement", "fields": {"preferredHeight": 40}},
        {"type": "engine.ui.Button", "fields": {"onClick": {"sceneListeners": [
          {"target": {"ref": "counter"}, "method": "Bump"}]}}}]},
      {"name": "Input", "components": [
        {"type": "engine.ui.RectTransform"},
        {"type": "engine.ui.Image"},
        {"type": "engine.ui.LayoutElement", "fields": {"preferredHeight": 50}},
        {"type": "engine.ui.InputField",
         "fields": {"textComponent": {"ref": "inputText"}, "characterLimit": 3}}],
       "children": [
        {"id": "inputText", "name": "Text", "components": [
          {"type": "engine.ui.RectTransform",
           "fields": {"anchorMin": {"x": 0, "y": 0}, "anchorMax": {"x": 1, "y": 1},
                      "sizeDelta": {"x": 0, "y": 0}}},
          {"type": "engine.ui.RichText", "fields": {"fontSize": 22, "alignment": 3}}]}]}]}]}
]})";

TEST(UiSceneTest, ASceneDescriptionHoldsAWorkingUi) {
  TestEngine t;
  // Against the 960x540 reference resolution both axes give the same ratio, 1920/960 = 1080/540 =
  // 2, so the scale is 2 whichever axis counts.
  Screen::SetSize(1920, 1080);
  Input::Reset();
  t.scenes().LoadSceneFromDescription("Ui", kScene);
  t.Step(0.3);  // the new screen settles before it takes presses
  GameObject* ok = UiDriver::Find("Ok");
  // The rectangle is in canvas units, not pixels. Width is 300 - 10 - 10 = 280; the top edge is
  // 200 - 10 = 190, and a preferred height of 40 puts the bottom at y = 150.
  ASSERT_NE(ok, nullptr);
  // Canvas scale 2: the card's column puts Ok at the top, 280 wide and 40 high.
  EXPECT_EQ(ok->GetComponent<RectTransform>()->WorldRect(), (Rect{10, 150, 280, 40}));
  EXPECT_EQ(ok->GetComponent<Image>()->color, (Color{0, 1, 0, 1}));
  UiDriver driver(t);
  driver.Tap("Ok");
  EXPECT_EQ(UiDriver::Find("Counter")->GetComponent<Counter>()->count, 1);

  driver.Tap("Input");
  // One character more than the characterLimit of 3, so the last one must be dropped from both the
  // field and its text component.
  driver.Type("abcd");
  auto* field = UiDriver::Find("Input")->GetComponent<InputField>();
  EXPECT_EQ(field->text(), "abc");
  EXPECT_EQ(UiDriver::Find("Text")->GetComponent<RichText>()->text, "abc");
  // The scene stores the enum as the number 3, so reordering TextAnchor would break saved scenes
  // and this check.
  EXPECT_EQ(UiDriver::Find("Text")->GetComponent<RichText>()->alignment, TextAnchor::MiddleLeft);
}

TEST(UiSceneTest, InstantiateCopiesControlsAndRemapsReferencesInsideTheCopy) {
  TestEngine t;
  engine::testing::UiTestScene ui(t, 1000, 1000);
  GameObject* prefab = ui.Add("Row", ui.canvas(), {0, 0}, {0, 0}, {400, 60}, {0, 0});
  auto* counter = prefab->AddComponent<Counter>();
  GameObject* outside = GameObject::Create("Outside");
  auto* outsideCounter = outside->AddComponent<Counter>();
  GameObject* buttonObject = ui.Add("Button", prefab, {0, 0}, {0, 0}, {100, 60}, {0, 0});
  auto* image = buttonObject->AddComponent<Image>();
  auto* button = buttonObject->AddComponent<Button>();
  button->targetGraphic = image;
  // One target sits inside the prefab and one outside it, so a single press of the clone tests
  // both remapping and keeping a reference.
  button->onClick.sceneListeners = {{counter, "Bump"}, {outsideCounter, "Bump"}};
  int runtimeCalls = 0;
  button->onClick.AddListener([&] { ++runtimeCalls; });
  GameObject* fieldObject = ui.Add("Field", prefab, {0, 0}, {200, 0}, {200, 60}, {0, 0});
  fieldObject->AddComponent<Image>();
  auto* field = fieldObject->AddComponent<InputField>();
  GameObject* label = ui.AddStretched("Text", fieldObject);
  field->textComponent = label->AddComponent<Text>();
  field->characterLimit = 2;

  GameObject* copy = Instantiate(prefab, ui.canvas());
  // Moving only the clone's root lets the last check show that its children follow their new
  // parent.
  copy->GetComponent<RectTransform>()->anchoredPosition = {0, 500};
  auto* copiedButton = copy->FindChild("Button")->GetComponent<Button>();
  EXPECT_EQ(copiedButton->targetGraphic.get(), copy->FindChild("Button")->GetComponent<Image>());
  EXPECT_EQ(copiedButton->onClick.RuntimeListenerCount(), 0u);  // run-time listeners stay behind
  copiedButton->Press();
  EXPECT_EQ(copy->GetComponent<Counter>()->count, 1);  // remapped into the copy
  EXPECT_EQ(outsideCounter->count, 1);                 // outside the copy: kept
  EXPECT_EQ(counter->count, 0);
  EXPECT_EQ(runtimeCalls, 0);
  auto* copiedField = copy->FindChild("Field")->GetComponent<InputField>();
  EXPECT_EQ(copiedField->textComponent.get(),
            copy->FindChild("Field/Text")->GetComponent<TextGraphic>());
  EXPECT_EQ(copiedField->characterLimit, 2);
  // With a limit of 2, "xyz" becomes "xy". It must land in the clone's own label, while the source
  // label stays empty.
  copiedField->SetText("xyz");
  EXPECT_EQ(copy->FindChild("Field/Text")->GetComponent<TextGraphic>()->text, "xy");
  EXPECT_EQ(label->GetComponent<TextGraphic>()->text, "");
  // The button sits at (0, 0) in its row, so its world position is the row's (0, 500).
  EXPECT_EQ(copy->FindChild("Button")->GetComponent<RectTransform>()->WorldRect(),
            (Rect{0, 500, 100, 60}));
}

}  // namespace
}  // namespace engine::ui
