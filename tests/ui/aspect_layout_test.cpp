// An object with an AspectLayout takes its landscape or its portrait placement from the screen's
// aspect, from the scene description, and switches on a resize in the frame that hit-tests.

#include <string>

#include <gtest/gtest.h>

#include "engine/ui/aspect_layout.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "support/ui_test_support.h"

namespace engine::ui {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiDriver;

// Two cards: side by side in landscape, stacked in portrait; the second card holds a button in
// a column that its layout group places after the card has moved.
constexpr const char* kScene = R"({"objects": [
  {"name": "EventSystem", "components": [{"type": "engine.ui.EventSystem"}]},
  {"id": "canvas", "name": "Canvas", "components": [
    {"type": "engine.ui.RectTransform"},
    {"type": "engine.ui.Canvas"},
    {"type": "engine.ui.CanvasScaler", "fields": {"uiScaleMode": 1,
      "referenceResolution": {"x": 1920, "y": 1080}, "matchWidthOrHeight": 0.5}},
    {"type": "engine.ui.GraphicRaycaster"}],
   "children": [
    {"name": "Left", "components": [
      {"type": "engine.ui.RectTransform",
       "fields": {"anchoredPosition": {"x": -300, "y": 0}, "sizeDelta": {"x": 500, "y": 600}}},
      {"type": "engine.ui.AspectLayout", "fields": {
        "landscape": {"anchoredPosition": {"x": -300, "y": 0}, "sizeDelta": {"x": 500, "y": 600}},
        "portrait": {"anchorMin": {"x": 0.5, "y": 1}, "anchorMax": {"x": 0.5, "y": 1},
                     "pivot": {"x": 0.5, "y": 1}, "anchoredPosition": {"x": 0, "y": -100},
                     "sizeDelta": {"x": 900, "y": 600}}}}]},
    {"name": "Right", "components": [
      {"type": "engine.ui.RectTransform",
       "fields": {"anchoredPosition": {"x": 300, "y": 0}, "sizeDelta": {"x": 500, "y": 600}}},
      {"type": "engine.ui.AspectLayout", "fields": {
        "landscape": {"anchoredPosition": {"x": 300, "y": 0}, "sizeDelta": {"x": 500, "y": 600}},
        "portrait": {"anchoredPosition": {"x": 0, "y": -400}, "sizeDelta": {"x": 900, "y": 600}}}},
      {"type": "engine.ui.VerticalLayoutGroup", "fields": {"childForceExpandHeight": false}}],
     "children": [
      {"name": "Go", "components": [
        {"type": "engine.ui.RectTransform"},
        {"type": "engine.ui.Image"},
        {"type": "engine.ui.LayoutElement", "fields": {"preferredHeight": 100}},
        {"type": "engine.ui.Button"}]}]}]}
]})";

Rect WorldRectOf(const char* name) {
  return UiDriver::Find(name)->GetComponent<RectTransform>()->WorldRect();
}

// Within a hundredth of a unit (a scale such as 1000 / 1440 does not divide exactly).
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& context) {
  EXPECT_NEAR(actual.x, expected.x, 0.01) << context;
  EXPECT_NEAR(actual.y, expected.y, 0.01) << context;
  EXPECT_NEAR(actual.width, expected.width, 0.01) << context;
  EXPECT_NEAR(actual.height, expected.height, 0.01) << context;
}

TEST(AspectLayoutTest, PlacesByTheScreensAspectAndSwitchesOnResize) {
  TestEngine t;
  Screen::SetSize(1280, 720);
  Input::Reset();
  t.scenes().LoadSceneFromDescription("Ui", kScene);
  t.Step();
  // Canvas 1920 x 1080 units: side by side.
  ExpectRect(WorldRectOf("Left"), {410, 240, 500, 600}, "first frame");
  ExpectRect(WorldRectOf("Right"), {1010, 240, 500, 600}, "first frame");

  struct Case {
    int width, height;
    Rect left, right;
  };
  const Case cases[] = {
      // Canvas 1080 x 1920 units: stacked, the first one hanging from the top edge.
      {720, 1280, {90, 1220, 900, 600}, {90, 260, 900, 600}},
      // A square screen counts as landscape: canvas 1440 x 1440 units.
      {1000, 1000, {170, 420, 500, 600}, {770, 420, 500, 600}},
      {720, 1280, {90, 1220, 900, 600}, {90, 260, 900, 600}},
      {1280, 720, {410, 240, 500, 600}, {1010, 240, 500, 600}},
  };
  for (const Case& c : cases) {
    Screen::SetSize(c.width, c.height);
    t.Step();
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    ExpectRect(WorldRectOf("Left"), c.left, size);
    ExpectRect(WorldRectOf("Right"), c.right, size);
    // The column inside the moved card follows it.
    EXPECT_NEAR(WorldRectOf("Go").y, c.right.y + c.right.height - 100, 0.01) << size;
  }
}

TEST(AspectLayoutTest, APressRightAfterAResizeHitsTheNewArrangement) {
  TestEngine t;
  Screen::SetSize(1280, 720);
  Input::Reset();
  t.scenes().LoadSceneFromDescription("Ui", kScene);
  t.Step();
  int clicks = 0;
  UiDriver::Find("Go")->GetComponent<Button>()->onClick.AddListener([&] { ++clicks; });
  t.Step(0.5);  // past the event system's settle time for a screen that just appeared
  // Portrait: the button's row spans canvas y 760..860 and x 90..990, so pixel (360, 540) at
  // scale 2/3. In landscape that point is on the first card, away from the button.
  Screen::SetSize(720, 1280);
  UiDriver(t).TapAt({360, 540});
  EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace engine::ui
