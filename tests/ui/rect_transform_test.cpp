/*
 * Checks the world rectangles that result from anchors, pivots, canvas scale and layout groups,
 * using small scenes built in a fresh engine. The y axis points up and a rectangle's origin is its
 * lower-left corner, so a vertical group fills from high y downwards. Writes to a transform's
 * fields show at the next read, whereas group placement is run by an explicit rebuild or an engine
 * step before the rectangles are read. Where a test has a scene helper, the engine is declared
 * first and so outlives it.
 */
#include "engine/ui/rect_transform.h"

#include <gtest/gtest.h>

#include "engine/ui/canvas.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace engine::ui {
namespace {

using engine::testing::TestEngine;
using engine::testing::UiTestScene;

TEST(RectTransformTest, AnchorLayoutCases) {
  TestEngine t;
  UiTestScene ui(t, 1000, 500);
  struct Case {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, position, sizeDelta;
    Rect expected;
  };
  // The size is the parent's span between the anchors plus sizeDelta, and the pivot lies at
  // anchoredPosition from the matching point of that span. For the insets: width 1000 - 20 = 980,
  // pivot at 500 + 5 = 505, left edge 505 - 980 * 0.5 = 15.
  const Case cases[] = {
      {"stretch", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {0, 0, 1000, 500}},
      {"stretch with insets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-20, -40}, {15, 20, 980, 460}},
      {"lower-left corner", {0, 0}, {0, 0}, {0, 0}, {20, 30}, {100, 50}, {20, 30, 100, 50}},
      {"upper-right corner, pivot there",
       {1, 1},
       {1, 1},
       {1, 1},
       {-10, -10},
       {100, 50},
       {890, 440, 100, 50}},
      {"top edge, pivot at the bottom",
       {0.5f, 1},
       {0.5f, 1},
       {0.5f, 0},
       {0, -60},
       {200, 40},
       {400, 440, 200, 40}},
      {"centre, default pivot",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 100},
       {450, 200, 100, 100}},
      {"horizontal stretch, fixed height",
       {0, 1},
       {1, 1},
       {0.5f, 1},
       {0, 0},
       {-100, 80},
       {50, 420, 900, 80}},
  };
  for (const auto& c : cases) {
    // The zeros are overwritten below before anything is read. Objects of earlier cases stay under
    // the canvas, which has no layout group to make them shift one another.
    GameObject* object = ui.Add(c.what, ui.canvas(), {0, 0}, {0, 0}, {0, 0});
    auto* rect = object->GetComponent<RectTransform>();
    rect->anchorMin = c.anchorMin;
    rect->anchorMax = c.anchorMax;
    rect->pivot = c.pivot;
    rect->anchoredPosition = c.position;
    rect->sizeDelta = c.sizeDelta;
    EXPECT_EQ(rect->WorldRect(), c.expected) << c.what;
    // The local rectangle is measured from the pivot: 100 wide with pivot x 1, it starts at -100.
    EXPECT_EQ(rect->rect().x, -c.expected.width * c.pivot.x) << c.what;
  }
}

TEST(RectTransformTest, NestedParentsOffsetsAndSizes) {
  TestEngine t;
  UiTestScene ui(t, 1000, 500);
  GameObject* panel = ui.Add("Panel", ui.canvas(), {1, 0}, {-50, 50}, {400, 200}, {1, 0});
  GameObject* inner = ui.AddStretched("Inner", panel);
  auto* innerRect = inner->GetComponent<RectTransform>();
  // With stretched anchors the offsets are distances from the panel's corners: 400 - 10 - 30 = 360
  // wide, 200 - 20 - 40 = 140 high.
  innerRect->SetOffsetMin({10, 20});
  innerRect->SetOffsetMax({-30, -40});
  EXPECT_EQ(panel->GetComponent<RectTransform>()->WorldRect(), (Rect{550, 50, 400, 200}));
  EXPECT_EQ(innerRect->WorldRect(), (Rect{560, 70, 360, 140}));
  EXPECT_EQ(innerRect->offsetMin(), (Vector2{10, 20}));
  EXPECT_EQ(innerRect->offsetMax(), (Vector2{-30, -40}));
  // Hangs from the inner rectangle's upper-left corner: the top is 70 + 140 = 210, so y is 200.
  GameObject* leaf = ui.Add("Leaf", inner, {0, 1}, {0, 0}, {10, 10}, {0, 1});
  EXPECT_EQ(leaf->GetComponent<RectTransform>()->WorldRect(), (Rect{560, 200, 10, 10}));

  // A size with stretched anchors is what remains after the parent's span.
  innerRect->SetSizeWithCurrentAnchors(Axis::Horizontal, 100);
  EXPECT_EQ(innerRect->size().x, 100);
  EXPECT_EQ(innerRect->sizeDelta.x, -300);
  // Resizing keeps the pivot (the centre) in place; moving the parent moves the subtree.
  panel->GetComponent<RectTransform>()->anchoredPosition = {-150, 50};
  // The centre was at 560 + 180 = 740, so the 100-wide box began at 690; the panel's move of 100
  // to the left carries the leaf along.
  EXPECT_EQ(leaf->GetComponent<RectTransform>()->WorldRect().x, 590);  // 690 before the move
}

TEST(RectTransformTest, CanvasScalerSetsTheCanvasSpace) {
  TestEngine t;
  UiTestScene ui(t, 3840, 1080);
  auto* scaler = ui.canvas()->AddComponent<CanvasScaler>();
  scaler->uiScaleMode = ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1920, 1080};
  scaler->matchWidthOrHeight = 0.5f;
  auto* canvas = ui.canvas()->GetComponent<Canvas>();
  // Width ratio 2, height ratio 1: the logarithmic half-way point is sqrt(2).
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), std::sqrt(2.0f));
  scaler->matchWidthOrHeight = 1;
  EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1);
  // Width alone decides: the scale is 3840 / 1920 = 2, so the canvas is 1080 / 2 = 540 of its own
  // units high.
  scaler->matchWidthOrHeight = 0;
  EXPECT_EQ(ui.canvas()->GetComponent<RectTransform>()->WorldRect(), (Rect{0, 0, 1920, 540}));
  GameObject* box = ui.Add("Box", ui.canvas(), {1, 1}, {0, 0}, {100, 100}, {1, 1});
  EXPECT_EQ(CanvasToScreen(*box->GetComponent<RectTransform>(), {1920, 540}),
            (Vector2{3840, 1080}));
}

TEST(LayoutGroupTest, VerticalGroupWithPaddingSpacingAndPreferredSizes) {
  TestEngine t;
  UiTestScene ui(t, 1000, 1000);
  // The referral card's shape: 560 x 360, margins 28/28/24/24, spacing 16, middle-centre,
  // widths controlled and expanded, heights left to the children.
  GameObject* card = ui.Add("Card", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {560, 360});
  auto* group = card->AddComponent<VerticalLayoutGroup>();
  // The first two values are the horizontal margins: the inner area is 560 - 56 = 504 by 360 - 48
  // = 312.
  group->padding = {28, 28, 24, 24};
  group->spacing = 16;
  group->childAlignment = TextAnchor::MiddleCenter;
  group->childControlWidth = true;
  group->childForceExpandWidth = true;
  group->childControlHeight = false;
  group->childForceExpandHeight = false;
  GameObject* title = ui.Add("Title", card, {0.5f, 0.5f}, {0, 0}, {10, 42});
  GameObject* input = ui.Add("Input", card, {0.5f, 0.5f}, {0, 0}, {10, 58});
  GameObject* hidden = ui.Add("Hidden", card, {0.5f, 0.5f}, {0, 0}, {10, 500});
  // An inactive child takes neither room nor spacing; its 500 alone would exceed the inner height.
  hidden->SetActive(false);
  GameObject* floating = ui.Add("Close", card, {1, 1}, {-12, -12}, {42, 42}, {1, 1});
  // Left out of the group, this one keeps its own anchors and size: x = 780 - 12 - 42 = 726.
  floating->AddComponent<LayoutElement>()->ignoreLayout = true;
  LayoutRebuilder::ForceRebuildLayoutImmediate(card->GetComponent<RectTransform>());

  // Card at (220, 320); inner 504 wide; 42 + 16 + 58 = 116 of 312 inner height, centred: 98 down.
  EXPECT_EQ(title->GetComponent<RectTransform>()->WorldRect(),
            (Rect{248, 680 - 24 - 98 - 42, 504, 42}));
  EXPECT_EQ(input->GetComponent<RectTransform>()->WorldRect(),
            (Rect{248, 680 - 24 - 98 - 42 - 16 - 58, 504, 58}));
  EXPECT_EQ(floating->GetComponent<RectTransform>()->WorldRect(), (Rect{726, 626, 42, 42}));

  // Controlled heights come from the children's preferred sizes (a label's and an element's).
  group->childControlHeight = true;
  auto* label = title->AddComponent<RichText>();
  label->text = "Referral Code";
  label->fontSize = 28;
  // Once heights are controlled, the 58 in the object's own size no longer counts, so an element
  // supplies it as a preferred height.
  input->AddComponent<LayoutElement>()->preferredHeight = 58;
  LayoutRebuilder::ForceRebuildLayoutImmediate(card->GetComponent<RectTransform>());
  EXPECT_EQ(title->GetComponent<RectTransform>()->size(), (Vector2{504, 28}));
  // The content is now 28 + 16 + 58 = 102 high, which leaves (312 - 102) / 2 = 105 above the
  // title.
  EXPECT_EQ(input->GetComponent<RectTransform>()->WorldRect().y, 680 - 24 - 105 - 28 - 16 - 58);
}

TEST(LayoutGroupTest, HorizontalGroupNestedInAVerticalOne) {
  TestEngine t;
  UiTestScene ui(t, 1000, 1000);
  GameObject* column = ui.Add("Column", ui.canvas(), {0, 0}, {0, 0}, {400, 300}, {0, 0});
  auto* vertical = column->AddComponent<VerticalLayoutGroup>();
  vertical->childForceExpandHeight = false;
  vertical->padding = {10, 10, 10, 10};
  GameObject* row = ui.Add("Row", column, {0, 0}, {0, 0}, {0, 0});
  auto* horizontal = row->AddComponent<HorizontalLayoutGroup>();
  horizontal->spacing = 14;
  horizontal->childForceExpandHeight = false;
  GameObject* skip = ui.Add("Skip", row, {0, 0}, {0, 0}, {0, 0});
  auto* skipElement = skip->AddComponent<LayoutElement>();
  skipElement->preferredWidth = 100;
  skipElement->preferredHeight = 40;
  GameObject* submit = ui.Add("Submit", row, {0, 0}, {0, 0}, {0, 0});
  auto* submitElement = submit->AddComponent<LayoutElement>();
  submitElement->preferredWidth = 100;
  submitElement->preferredHeight = 56;
  // One call on the column also arranges the nested row: the row's height comes up from its
  // children, and its width comes down from the column before the children share it.
  LayoutRebuilder::ForceRebuildLayoutImmediate(column->GetComponent<RectTransform>());

  // The row's preferred height is its tallest child's; its width fills the column's inner 380.
  // (A child force-expanded across the row would make the row flexible, and it would fill the
  // column's height.)
  EXPECT_EQ(row->GetComponent<RectTransform>()->WorldRect(), (Rect{10, 234, 380, 56}));
  // Width 380 - 14 spacing: both expand from 100 by (366 - 200) / 2.
  // Heights are each child's preferred one, from the row's upper edge.
  EXPECT_EQ(skip->GetComponent<RectTransform>()->WorldRect(), (Rect{10, 250, 183, 40}));
  // x is 10 + 183 + 14. Both children have their top at 290: 234 + 56 here and 250 + 40 for the
  // shorter one.
  EXPECT_EQ(submit->GetComponent<RectTransform>()->WorldRect(), (Rect{207, 234, 183, 56}));
}

TEST(LayoutGroupTest, CanvasesLayOutEachFrameWithoutAnEventSystem) {
  TestEngine t;
  Screen::SetSize(800, 600);
  GameObject* canvas = GameObject::Create("Canvas");
  canvas->AddComponent<RectTransform>();
  canvas->AddComponent<Canvas>();
  // The spacing leaves 700 of the 800, which the two children share equally under the group's
  // default settings.
  canvas->AddComponent<HorizontalLayoutGroup>()->spacing = 100;
  GameObject* a = GameObject::Create("A");
  a->SetParent(canvas);
  a->AddComponent<RectTransform>();
  GameObject* b = GameObject::Create("B");
  b->SetParent(canvas);
  b->AddComponent<RectTransform>();
  // The step has to come before the reads, since it runs the layout that no explicit rebuild
  // requests here.
  t.Step();
  EXPECT_EQ(a->GetComponent<RectTransform>()->WorldRect(), (Rect{0, 0, 350, 600}));
  EXPECT_EQ(b->GetComponent<RectTransform>()->WorldRect(), (Rect{450, 0, 350, 600}));
}

// Inside a pass the rectangles are those of the layout the pass began with; a later pass sees
// what moved in between.
TEST(RectTransformTest, AWorldRectPassAnswersTheSameRectanglesAndForgetsThemAfterwards) {
  TestEngine t;
  UiTestScene ui(t, 1000, 500);
  GameObject* outer = ui.Add("Outer", ui.canvas(), {0, 0}, {100, 100}, {400, 200}, {0, 0});
  GameObject* middle = ui.Add("Middle", outer, {0.5f, 0.5f}, {10, 0}, {100, 50});
  GameObject* inner = ui.Add("Inner", middle, {1, 1}, {0, 0}, {20, 20}, {1, 1});
  auto* rect = inner->GetComponent<RectTransform>();
  const Rect before = rect->WorldRect();
  // Outer's centre is (300, 200) and middle's (310, 200), so middle's upper-right corner is (360,
  // 225), from which the 20 x 20 inner one hangs.
  EXPECT_EQ(before, (Rect{340, 205, 20, 20}));
  {
    // The enclosing block ends this pass before outer is moved; rectangles remembered here must
    // not reach the read after the move.
    const WorldRectPass pass;
    EXPECT_EQ(rect->WorldRect(), before);
    EXPECT_EQ(middle->GetComponent<RectTransform>()->WorldRect(), (Rect{260, 175, 100, 50}));
  }
  outer->GetComponent<RectTransform>()->anchoredPosition = {0, 0};
  // Begun after the move, this pass shows inner shifted by the full (-100, -100), though the moved
  // object is two levels up.
  const WorldRectPass next;
  EXPECT_EQ(rect->WorldRect(), (Rect{240, 105, 20, 20}));
}

}  // namespace
}  // namespace engine::ui
