#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/resources.h"
#include "engine/ui/text.h"
#include "login/ToastNotification.h"
#include "login/ToastNotificationMessage.h"
#include "login/ToastShowCase.h"
#include "support/ui_test_support.h"

namespace {

using engine::GameObject;
using engine::testing::TestEngine;
using engine::testing::UiDriver;
using engine::testing::UiTestScene;
using namespace engine::ui;

// The built-in template: background 420 x 84, icons 48 wide, label 330 x 64 at (30, 0).
constexpr float kW = 420, kH = 84, kIcon = 48;

class ToastTest : public ::testing::Test {
 protected:
  ToastTest() {
    ToastNotification::ResetStatics();
    root = ui.Add("ToastRoot", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  }
  ~ToastTest() override { ToastNotification::ResetStatics(); }

  ToastNotification* Bind(bool canvasGroup, Vector2 margin = {20, 30}) {
    if (canvasGroup) root->AddComponent<CanvasGroup>();
    auto* toast = root->AddComponent<ToastNotification>();
    toast->_messageTemplate = Resources::Load(ToastNotificationMessage::kDefaultTemplatePath);
    toast->_margin = margin;
    toast->InitializeRuntime();
    return toast;
  }

  // The shown message, if any (an active child named "Message").
  GameObject* Message() const {
    for (GameObject* child : root->children()) {
      if (child->activeSelf() && child->name() == "Message") return child;
    }
    return nullptr;
  }
  int MessageCount() const {
    int n = 0;
    for (GameObject* child : root->children()) n += child->activeSelf() ? 1 : 0;
    return n;
  }
  GameObject* Part(const char* path) const { return Message()->FindChild(path); }
  RectTransform* RootRect() const { return root->GetComponent<RectTransform>(); }
  RectTransform* Bar() const { return Part("Timer")->GetComponent<RectTransform>(); }
  float Alpha() const { return root->GetComponent<CanvasGroup>()->alpha; }
  // Frames of 0.1 s: five fixed steps each.
  void Run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 10 + 0.5); ++i) t.Step(0.1);
  }

  TestEngine t;
  UiTestScene ui{t, 1000, 800};
  UiDriver driver{t};
  GameObject* root;
};

TEST_F(ToastTest, InitializeRuntimeCopiesTheSettingsAndPinsTheRootCorner) {
  EXPECT_EQ(ToastNotification::messageScreenPosition, MessageScreenPosition::TopLeft);
  EXPECT_FALSE(ToastNotification::showTimerRender);
  EXPECT_FALSE(ToastNotification::darkTheme);
  Bind(false);
  EXPECT_EQ(ToastNotification::messageScreenPosition, MessageScreenPosition::TopRight);
  EXPECT_TRUE(ToastNotification::showTimerRender);
  EXPECT_TRUE(ToastNotification::darkTheme);
  EXPECT_EQ(ToastNotification::margin, (Vector2{20, 30}));
  EXPECT_FALSE(ToastNotification::isCanvasGroup);
  EXPECT_EQ(RootRect()->anchorMin, (Vector2{0, 0}));
  EXPECT_EQ(RootRect()->pivot, (Vector2{0, 0}));
  EXPECT_EQ(ToastNotification::Root(), root);
}

TEST_F(ToastTest, PlacementTableForAllPositions) {
  Bind(false);
  struct Case {
    int position;
    Vector2 anchor, offset;
    Rect screenRect;
    TextAnchor alignment;
  };
  const TextAnchor left = TextAnchor::MiddleLeft;
  const Case cases[] = {
      {0, {0, 1}, {20, -kH - 30}, {20, 800 - kH - 30, kW, kH}, left},
      {1, {0.5f, 1}, {-kW / 2, -kH - 30}, {500 - kW / 2, 800 - kH - 30, kW, kH}, left},
      {2, {1, 1}, {-kW - 20, -kH - 30}, {1000 - kW - 20, 800 - kH - 30, kW, kH}, left},
      {3,
       {0.5f, 0.5f},
       {-kW / 2, -kH / 2},
       {500 - kW / 2, 400 - kH / 2, kW, kH},
       TextAnchor::MiddleCenter},
      {4, {0, 0}, {20, 30}, {20, 30, kW, kH}, left},
      {5, {0.5f, 0}, {-kW / 2, 30}, {500 - kW / 2, 30, kW, kH}, left},
      {6, {1, 0}, {-kW - 20, 30}, {1000 - kW - 20, 30, kW, kH}, left},
      {99, {0.5f, 0.5f}, {-kW / 2, -kH / 2}, {500 - kW / 2, 400 - kH / 2, kW, kH}, left},
  };
  for (const auto& c : cases) {
    ToastNotification::messageScreenPosition = static_cast<MessageScreenPosition>(c.position);
    ToastNotification::Show("Hello", 5, "info");
    EXPECT_EQ(RootRect()->anchorMin, c.anchor) << c.position;
    EXPECT_EQ(RootRect()->anchorMax, c.anchor) << c.position;
    EXPECT_EQ(RootRect()->anchoredPosition, c.offset) << c.position;
    EXPECT_EQ(RootRect()->WorldRect(), c.screenRect) << c.position;
    EXPECT_EQ(Message()->GetComponent<RectTransform>()->WorldRect(), c.screenRect);
    auto* label = Part("Text")->GetComponent<TextGraphic>();
    EXPECT_EQ(label->text, "Hello");
    // Only Center centres the text; an unknown position is placed as Center but aligned left.
    EXPECT_EQ(label->alignment, c.alignment) << c.position;
    t.Step();
    EXPECT_EQ(MessageCount(), 1) << "one toast at a time";
  }
}

TEST_F(ToastTest, IconsInAnyLetterCaseAndTheNoIconLayout) {
  Bind(false);
  ToastNotification::darkTheme = false;
  for (const char* name : {"INFO", "info", "iNfO"}) {
    ToastNotification::Show("x", 5, name);
    EXPECT_TRUE(Part("Icons/Info")->GetComponent<Image>()->enabled()) << name;
    EXPECT_FALSE(Part("Icons/Success")->GetComponent<Image>()->enabled());
    EXPECT_EQ(Part("Icons/Info")->GetComponent<Image>()->color, (Color{0.26f, 0.26f, 0.26f, 0.7f}));
    EXPECT_EQ(RootRect()->size(), (Vector2{kW, kH}));
  }
  // No icon, and (mended) an icon name that matches nothing: 1.5 icon widths narrower, the label
  // at 90 % of its size and centred on its anchor.
  for (const std::string name : {"", "nope"}) {
    ToastNotification::Show("x", 5, name);
    EXPECT_EQ(RootRect()->size(), (Vector2{kW - 1.5f * kIcon, kH})) << name;
    EXPECT_EQ(Part("Background")->GetComponent<RectTransform>()->size(),
              (Vector2{kW - 1.5f * kIcon, kH}));
    auto* label = Part("Text")->GetComponent<RectTransform>();
    EXPECT_FLOAT_EQ(label->size().x, 330 * 0.9f);
    EXPECT_FLOAT_EQ(label->size().y, 64 * 0.9f);
    EXPECT_EQ(label->anchoredPosition, (Vector2{0, 0}));
    for (GameObject* icon : Part("Icons")->children()) {
      EXPECT_FALSE(icon->GetComponent<Image>()->enabled());
    }
  }
}

TEST_F(ToastTest, LightAndDarkColours) {
  Bind(false);
  ToastNotification::Show("dark", 5, "success");
  const Color darkBackground = Part("Background")->GetComponent<Image>()->color;
  EXPECT_NE(darkBackground, (Color{1, 1, 1, 0.78f}));
  ToastNotification::darkTheme = false;
  ToastNotification::Show("light", 5, "success");
  EXPECT_EQ(Part("Text")->GetComponent<TextGraphic>()->color, (Color{0.26f, 0.26f, 0.26f, 1}));
  EXPECT_EQ(Part("Background")->GetComponent<Image>()->color, (Color{1, 1, 1, 0.78f}));
  EXPECT_EQ(Part("Timer")->GetComponent<Image>()->color, (Color{0.26f, 0.26f, 0.26f, 0.39f}));
  EXPECT_EQ(Part("Icons/Success")->GetComponent<Image>()->color,
            (Color{0.26f, 0.26f, 0.26f, 0.7f}));
  // The template itself is never changed.
  auto* source = ToastNotification::Template();
  EXPECT_EQ(source->FindChild("Background")->GetComponent<Image>()->color, darkBackground);
}

TEST_F(ToastTest, DurationsOnTheFixedStep) {
  Bind(false);
  ToastNotification::Show("two seconds", 2);
  Run(1.9);
  EXPECT_NE(Message(), nullptr);
  Run(0.3);
  EXPECT_EQ(Message(), nullptr);

  ToastNotification::minimumMessageTime = 4;
  ToastNotification::Show("minus five", -5);  // the minimum time
  Run(3.9);
  EXPECT_NE(Message(), nullptr);
  Run(0.3);
  EXPECT_EQ(Message(), nullptr);
  ToastNotification::Show("default");  // the minimum time too
  Run(3.9);
  EXPECT_NE(Message(), nullptr);

  ToastNotification::Show("minus a half", -0.5f);  // expired at the first step
  t.Step(0.02);
  t.Step(0.02);
  EXPECT_EQ(Message(), nullptr);

  // Game time drives the countdown: paused time keeps the toast.
  ToastNotification::Show("paused", 1);
  t.engine().SetTimeScale(0);
  Run(5);
  EXPECT_NE(Message(), nullptr);
  t.engine().SetTimeScale(1);
  Run(1.2);
  EXPECT_EQ(Message(), nullptr);
}

TEST_F(ToastTest, ZeroSecondsStaysWithoutABarUntilClicked) {
  Bind(false);
  ToastNotification::Show("forever", 0, "info");
  EXPECT_FALSE(Part("Timer")->GetComponent<Image>()->enabled());
  Run(100);
  ASSERT_NE(Message(), nullptr);
  driver.Tap(*Part("Background"));
  EXPECT_EQ(Message(), nullptr);

  ToastNotification::Show("kept", 0, "info");
  ToastNotification::hideOnClick = false;
  driver.Tap(*Part("Background"));
  EXPECT_NE(Message(), nullptr);
  ToastNotification::Hide();
  t.Step();
  EXPECT_EQ(Message(), nullptr);
}

TEST_F(ToastTest, TheCountdownBarShrinksInItsDirection) {
  Bind(false);
  ToastNotification::Show("bar", 2, "info");
  t.Step(0);  // Start: the bar spans the top edge
  EXPECT_EQ(Bar()->anchorMin, (Vector2{1, 1}));
  EXPECT_EQ(Bar()->pivot, (Vector2{1, 1}));
  EXPECT_FLOAT_EQ(Bar()->size().x, kW);
  EXPECT_FLOAT_EQ(Bar()->size().y, 0.07f * kH);
  Run(1);
  EXPECT_NEAR(Bar()->size().x, kW / 2, 0.5f);
  EXPECT_FLOAT_EQ(Bar()->size().y, 0.07f * kH);
  // Left to right: the left end moves right, the right end stays.
  EXPECT_FLOAT_EQ(Bar()->WorldRect().xMax(), RootRect()->WorldRect().xMax());

  ToastNotification::timerDirection = TimerDirection::RightToLeft;
  ToastNotification::Show("bar", 2, "info");
  t.Step(0);
  Run(1);
  EXPECT_NEAR(Bar()->size().x, kW / 2, 0.5f);
  EXPECT_NEAR(Bar()->anchoredPosition.x, Bar()->size().x - kW, 0.001f);
  EXPECT_FLOAT_EQ(Bar()->WorldRect().x, RootRect()->WorldRect().x);

  ToastNotification::showTimerRender = false;
  ToastNotification::Show("no bar", 2, "info");
  EXPECT_FALSE(Part("Timer")->GetComponent<Image>()->enabled());
}

TEST_F(ToastTest, FadesWithACanvasGroup) {
  Bind(true);
  EXPECT_TRUE(ToastNotification::isCanvasGroup);
  ToastNotification::Show("fade", 1, "info");
  EXPECT_EQ(Alpha(), 0);
  Run(0.1);  // about five steps of +0.05
  EXPECT_GT(Alpha(), 0.1f);
  EXPECT_LT(Alpha(), 0.3f);
  Run(0.4);  // 20 steps in all: full
  EXPECT_EQ(Alpha(), 1);
  Run(0.6);  // past the second: fading out
  EXPECT_TRUE(ToastNotification::isHiding);
  EXPECT_NE(Message(), nullptr);
  EXPECT_LT(Alpha(), 1);
  Run(0.3);  // 13 steps of -0.08
  EXPECT_EQ(Message(), nullptr);
  EXPECT_FALSE(ToastNotification::isHiding);

  // Show during a fade-out replaces the fading toast; the new one fades in and stays its time.
  ToastNotification::Show("first", 0.5f, "info");
  Run(0.7);
  ASSERT_TRUE(ToastNotification::isHiding);
  ToastNotification::Show("second", 2, "info");
  EXPECT_FALSE(ToastNotification::isHiding);
  EXPECT_EQ(Alpha(), 0);
  t.Step(0);
  Run(1.8);
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Part("Text")->GetComponent<TextGraphic>()->text, "second");
  EXPECT_EQ(Alpha(), 1);
  EXPECT_EQ(MessageCount(), 1);
}

TEST_F(ToastTest, OnlyTheBoundRootFades) {
  Bind(true);
  GameObject* earlier = root;
  root = ui.Add("LaterRoot", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  Bind(true);  // the later InitializeRuntime wins
  earlier->GetComponent<CanvasGroup>()->alpha = 0.3f;
  ToastNotification::Show("later", 0.5f, "info");
  Run(0.6);  // expired: fading out
  ASSERT_TRUE(ToastNotification::isHiding);
  Run(0.1);  // five steps of -0.08 from full: still fading
  EXPECT_NE(Message(), nullptr);
  EXPECT_FLOAT_EQ(earlier->GetComponent<CanvasGroup>()->alpha, 0.3f);
  Run(0.3);
  EXPECT_EQ(Message(), nullptr);
}

TEST_F(ToastTest, WithoutACanvasGroupFullOpacityAndRemovedAtOnce) {
  Bind(false);
  ToastNotification::Show("plain", 0.5f, "info");
  EXPECT_FLOAT_EQ(GroupAlpha(*Part("Background")), 1);
  Run(0.6);
  EXPECT_EQ(Message(), nullptr);
  EXPECT_FALSE(ToastNotification::isHiding);
}

TEST_F(ToastTest, AToastShownFromATaskContinuationSurvivesTheOneItReplaces) {
  // Continuations run before the frame's fixed steps. The replaced toast, destroyed only at the
  // end of the frame, must not expire in those steps and take the new toast with it.
  Bind(false);
  ToastNotification::Show("first", 0.01f);
  t.Step(0);
  t.Step(0.02);
  t.engine().Post([] { ToastNotification::Show("second", 5); });
  t.Step(0.05);
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Part("Text")->GetComponent<TextGraphic>()->text, "second");
}

TEST_F(ToastTest, HoverPausesTheCountdown) {
  auto* toast = Bind(false);
  ToastNotification::Show("hover", 2, "info");
  t.Step(0);
  Run(1);
  const float width = Bar()->size().x;
  driver.MoveTo(UiDriver::ScreenCenterOf(*Part("Background")));
  EXPECT_TRUE(ToastNotification::isStoped);
  Run(5);
  ASSERT_NE(Message(), nullptr);
  EXPECT_FLOAT_EQ(Bar()->size().x, width);
  driver.MoveTo({1, 1});
  EXPECT_FALSE(ToastNotification::isStoped);
  Run(0.8);
  EXPECT_NE(Message(), nullptr);  // resumes where it stopped
  EXPECT_LT(Bar()->size().x, width);
  Run(0.4);
  EXPECT_EQ(Message(), nullptr);

  toast->_stopOnOver = false;
  ToastNotification::Show("no pause", 1, "info");
  driver.MoveTo(UiDriver::ScreenCenterOf(*Part("Background")));
  EXPECT_FALSE(ToastNotification::isStoped);
  Run(1.2);
  EXPECT_EQ(Message(), nullptr);
}

TEST_F(ToastTest, APointerPauseEndsWithTheSceneItsRootOrTheEventSystem) {
  Bind(false);
  GameObject* events = &engine::FindFirstObjectByType<EventSystem>()->gameObject();
  const auto hover = [&](const char* text) {
    ToastNotification::Show(text, 1, "info");
    t.Step(0);
    driver.MoveTo(UiDriver::ScreenCenterOf(*Part("Background")));
    ASSERT_TRUE(ToastNotification::isStoped);
    Run(2);
    ASSERT_NE(Message(), nullptr);
  };

  // The scene changes under the pointer; root and event system survive the load.
  engine::DontDestroyOnLoad(ui.canvas());
  engine::DontDestroyOnLoad(events);
  hover("scene");
  t.scenes().LoadSceneFromDescription("Next", R"({"objects": []})");
  Run(1.2);
  EXPECT_EQ(Message(), nullptr);
  EXPECT_FALSE(ToastNotification::isStoped);

  // The paused root goes; the next root's toasts expire.
  hover("root");
  GameObject* earlier = root;
  root = ui.Add("NextRoot", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  Bind(false);
  ToastNotification::messageScreenPosition = MessageScreenPosition::BottomLeft;
  engine::Destroy(earlier);
  t.Step();
  ToastNotification::Show("next", 1, "info");
  Run(1.2);
  EXPECT_EQ(Message(), nullptr);

  // The event system goes.
  hover("events");
  engine::Destroy(events);
  Run(1.2);
  EXPECT_EQ(Message(), nullptr);
  EXPECT_FALSE(ToastNotification::isStoped);
}

TEST_F(ToastTest, AnExpiryHidesOnlyItsOwnRootsToast) {
  for (const bool canvasGroup : {false, true}) {
    SCOPED_TRACE(canvasGroup);
    ToastNotification::ResetStatics();
    GameObject* earlier = root = ui.Add("Earlier", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
    Bind(canvasGroup);
    ToastNotification::Show("earlier", 1);
    root = ui.Add("Later", ui.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
    Bind(canvasGroup);
    ToastNotification::Show("later", 3);
    Run(1.5);
    int earlierShown = 0;
    for (GameObject* child : earlier->children()) earlierShown += child->activeSelf() ? 1 : 0;
    EXPECT_EQ(earlierShown, 0);
    ASSERT_NE(Message(), nullptr);
    EXPECT_FALSE(ToastNotification::isHiding);
    if (canvasGroup) {
      EXPECT_FLOAT_EQ(Alpha(), 1);
    }
    Run(2.5);
    EXPECT_EQ(Message(), nullptr);
  }
}

TEST_F(ToastTest, ANonFiniteDurationCountsAsTheDefault) {
  Bind(false);
  ToastNotification::minimumMessageTime = 2;
  const float inf = std::numeric_limits<float>::infinity();
  for (const float seconds : {std::numeric_limits<float>::quiet_NaN(), inf, -inf}) {
    SCOPED_TRACE(seconds);
    ToastNotification::Show("odd time", seconds, "info");
    t.Step(0);
    Run(1.9);
    ASSERT_NE(Message(), nullptr);
    EXPECT_TRUE(std::isfinite(Bar()->size().x));
    EXPECT_GT(Bar()->size().x, 0);
    Run(0.3);
    EXPECT_EQ(Message(), nullptr);
  }
  // A minimum time that is not finite itself counts as the widget's initial 3 s.
  ToastNotification::minimumMessageTime = std::numeric_limits<float>::quiet_NaN();
  ToastNotification::Show("odd minimum");
  Run(2.9);
  ASSERT_NE(Message(), nullptr);
  Run(0.3);
  EXPECT_EQ(Message(), nullptr);
}

TEST_F(ToastTest, WeakRootAndTemplate) {
  platform::CapturingLogSink log;
  ToastNotification::Show("nothing bound");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "[ToastNotification]"));
  EXPECT_EQ(MessageCount(), 0);

  // A template kept under the root is never destroyed by Hide.
  auto* toast = root->AddComponent<ToastNotification>();
  GameObject* source =
      engine::Instantiate(Resources::Load(ToastNotificationMessage::kDefaultTemplatePath), root);
  source->SetName("Template");
  toast->_messageTemplate = source;
  toast->InitializeRuntime();
  ToastNotification::Show("from a template under the root", 5, "info");
  ToastNotification::Hide();
  t.Step();
  EXPECT_EQ(root->FindChild("Template"), source);
  EXPECT_EQ(Message(), nullptr);

  // A Show without its template does nothing at all: the toast on screen stays.
  ToastNotification::Show("shown before the template went", 0, "info");
  engine::Destroy(source);
  t.Step();
  log.Clear();
  ToastNotification::Show("template gone");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning, "[ToastNotification]"));
  t.Step();
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Part("Text")->GetComponent<TextGraphic>()->text, "shown before the template went");
  EXPECT_EQ(MessageCount(), 1);
}

TEST(ToastSceneTest, ARootFromASceneDescriptionWithItsTemplateUnderIt) {
  ToastNotification::ResetStatics();
  TestEngine t;
  Screen::SetSize(1000, 800);
  Input::Reset();
  ASSERT_EQ(Resources::Load("No/Such/Resource"), nullptr);
  t.scenes().LoadSceneFromDescription("Toasts", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "engine.ui.RectTransform"},
      {"type": "engine.ui.Canvas"}, {"type": "engine.ui.GraphicRaycaster"}],
     "children": [
      {"name": "Toasts", "components": [{"type": "engine.ui.RectTransform"},
        {"type": "engine.ui.CanvasGroup"},
        {"type": "ToastNotification", "fields": {"_messageTemplate": {"ref": "template"},
          "_messageScreenPosition": 4, "_margin": {"x": 5, "y": 6}, "_showTimerRender": false}}],
       "children": [
        {"id": "template", "name": "Template", "active": false, "components": [
          {"type": "engine.ui.RectTransform", "fields": {"sizeDelta": {"x": 200, "y": 50}}},
          {"type": "ToastNotificationMessage"}],
         "children": [
          {"name": "Background", "components": [
            {"type": "engine.ui.RectTransform", "fields": {"sizeDelta": {"x": 200, "y": 50}}},
            {"type": "engine.ui.Image"}]},
          {"name": "Text", "components": [{"type": "engine.ui.RectTransform"},
            {"type": "engine.ui.Text"}]},
          {"name": "Icons", "components": [{"type": "engine.ui.RectTransform"}]},
          {"name": "Timer", "components": [{"type": "engine.ui.RectTransform"},
            {"type": "engine.ui.Image"}]}]}]}]}]})");
  EXPECT_TRUE(ToastNotification::isCanvasGroup);
  EXPECT_FALSE(ToastNotification::showTimerRender);
  ToastNotification::Show("from the scene", 0);
  GameObject* root = ToastNotification::Root();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetComponent<RectTransform>()->WorldRect(), (Rect{5, 6, 200, 50}));
  ToastNotification::Hide();
  t.Step();
  EXPECT_NE(root->FindChild("Template"), nullptr);  // the template stays
  EXPECT_EQ(root->childCount(), 1);
  ToastNotification::ResetStatics();
}

TEST_F(ToastTest, ShowCaseKeysAndButtons) {
  Bind(false);
  auto* demo = GameObject::Create("Demo")->AddComponent<ShowCase>();
  engine::ui::Input::QueueKey(KeyCode::V);
  t.Step();
  ASSERT_NE(Message(), nullptr);
  EXPECT_EQ(Part("Text")->GetComponent<TextGraphic>()->text,
            "Yeah, a simple Key can display a message. And this message doens't have a "
            "\"timer\" display render");
  engine::ui::Input::QueueKey(KeyCode::Z);
  t.Step();
  t.Step();
  EXPECT_EQ(Message(), nullptr);

  EXPECT_EQ(demo->gameObject().SendMessage("ShowCenterMsg"), 1);
  EXPECT_EQ(ToastNotification::messageScreenPosition, MessageScreenPosition::Center);
  EXPECT_EQ(RootRect()->anchorMin, (Vector2{0.5f, 0.5f}));
  ToastNotification::darkTheme = false;
  demo->LeftBottomAndDark();
  EXPECT_EQ(ToastNotification::messageScreenPosition, MessageScreenPosition::BottomRight);
  EXPECT_TRUE(ToastNotification::darkTheme);
  demo->ShowMessageDefault();
  EXPECT_TRUE(Part("Icons/Success")->GetComponent<Image>()->enabled());
}

}  // namespace
