// The loading overlay: smoothed bar, whole percents, status texts, the hide after "Ready", the
// marquee exclusion and the local loading scopes.

#include "content/MervaloLocalLoadingScope.h"
#include "content/MervaloRemoteLoadingUi.h"
#include "content_test_support.h"
#include "engine/engine.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "support/ui_test_support.h"

namespace contenttest {
namespace {

using engine::GameObject;
using Mervalo::Client::RemoteContent::MervaloRemoteLoadingUi;
namespace ui = engine::ui;

// Has no behaviour beyond the type name it reports. Adding it to an object gives the overlay an
// ancestor that reports itself as the marquee.
class FakeMarquee final : public engine::Component {
 public:
  std::string_view TypeName() const override {
    return "Mervalo.Client.UI.MervaloLobbyAnnouncementMarquee";
  }
};

class LoadingUiTest : public ContentFixture {
 protected:
  // The base fixture is constructed before the members, so `t` is ready when `scene` takes it.
  LoadingUiTest() : scene(t) { service = MakeService(); }

  // The overlay on `parent` with its root as a child (as the start scene builds it).
  MervaloRemoteLoadingUi* Build(GameObject* parent, GameObject* statusParent = nullptr) {
    GameObject* object = scene.Add("Overlay", parent, {0.5f, 0.5f}, {0, 0}, {400, 100});
    // Kept inactive until the service and controls are assigned, so the activation at the end
    // finds every field set.
    object->SetActive(false);
    // The root is a child of the overlay's object, so hiding it leaves the component's own object
    // active and the bar can go on moving.
    root = scene.AddStretched("Root", object);
    slider = scene.Add("Bar", root, {0.5f, 0.5f}, {0, 0}, {300, 20})->AddComponent<ui::Slider>();
    percent = scene.Add("Percent", root, {0.5f, 0.5f}, {0, 0}, {100, 20})->AddComponent<ui::Text>();
    // With a `statusParent` the status text lies outside the root, and hiding the root no longer
    // hides it.
    status =
        scene.Add("Status", statusParent ? statusParent : root, {0.5f, 0.5f}, {0, 0}, {300, 20})
            ->AddComponent<ui::RichText>();
    auto* overlay = object->AddComponent<MervaloRemoteLoadingUi>();
    overlay->service = service;
    overlay->loadingRoot = root;
    overlay->progressSlider = slider;
    overlay->percentText = percent;
    overlay->statusTmpText = status;
    object->SetActive(true);
    return overlay;
  }
  // These helpers raise the service's events directly, without running a flow, so a test picks the
  // exact values and their order.
  void Visible(bool v) { service->DownloadProgressVisibilityChanged.Invoke(v); }
  void Progress(float p) { service->ProgressChanged.Invoke(p); }
  void Status(const std::string& m) { service->StatusChanged.Invoke(m); }

  engine::testing::UiTestScene scene;
  MervaloRemoteContentService* service = nullptr;
  // This and the control pointers below are null until Build fills them; a second Build would
  // overwrite them.
  GameObject* root = nullptr;
  ui::Slider* slider = nullptr;
  ui::Text* percent = nullptr;
  ui::RichText* status = nullptr;
};

// No event is sent here: activating the overlay in Build is enough to write "0%" and hide the
// root.
TEST_F(LoadingUiTest, FreshOverlayShowsZeroAndIsHidden) {
  Build(scene.canvas());
  EXPECT_EQ(percent->text, "0%");
  EXPECT_EQ(slider->value(), 0.0f);
  EXPECT_FALSE(root->activeSelf());
}

TEST_F(LoadingUiTest, BarHoldsWhilePanelShownAndSnapsDownOtherwise) {
  auto* overlay = Build(scene.canvas());
  Visible(true);
  EXPECT_TRUE(root->activeSelf());
  Progress(0.8f);
  t.Step(2.0);
  EXPECT_FLOAT_EQ(overlay->DisplayedProgress(), 0.8f);
  EXPECT_EQ(percent->text, "80%");
  // While the panel is shown a lower value must not pull the bar back, so it stays at 0.8 even
  // after a frame.
  Progress(0.5f);
  t.Step();
  EXPECT_FLOAT_EQ(overlay->DisplayedProgress(), 0.8f);
  Visible(false);
  // With the panel hidden the same value applies at once; there is no Step before the checks.
  Progress(0.5f);
  EXPECT_FLOAT_EQ(overlay->DisplayedProgress(), 0.5f);
  EXPECT_EQ(percent->text, "50%");
  EXPECT_FALSE(root->activeSelf());
}

TEST_F(LoadingUiTest, PercentRoundsHalfToEven) {
  auto* overlay = Build(scene.canvas());
  // The scaled values are ties: 12.5 goes to 12 and 0.5 to 0, where rounding half up would give 13
  // and 1; 37.5 goes to 38 and 1.5 to 2, where truncation would give 37 and 1.
  const std::pair<float, std::string> cases[] = {
      {0.125f, "12%"}, {0.375f, "38%"}, {0.005f, "0%"}, {0.015f, "2%"}, {1.0f, "100%"}};
  for (const auto& [value, text] : cases) {
    // The panel was never shown, so zero snaps the bar down and each case climbs from the same
    // start.
    Progress(0);
    Progress(value);
    t.Step(3.0);
    EXPECT_FLOAT_EQ(overlay->DisplayedProgress(), value);
    EXPECT_EQ(percent->text, text) << value;
  }
}

TEST_F(LoadingUiTest, ReadyRunsTheBarToFullAtItsSpeedThenHides) {
  auto* overlay = Build(scene.canvas());
  Visible(true);
  Status("Loading MainScene...");
  Visible(false);
  service->DownloadProgressVisibilityChanged.Invoke(true);
  Status("Ready");
  // The bar moves 0.55 per second: 0.55 after 1.0 s, 0.88 after 1.6 s, and past full after 1.9 s
  // (1.045), which is when the root hides.
  t.Step(1.0);
  EXPECT_NEAR(overlay->DisplayedProgress(), 0.55f, 1e-5);
  EXPECT_TRUE(root->activeSelf());
  t.Step(0.6);
  EXPECT_EQ(percent->text, "88%");
  EXPECT_TRUE(root->activeSelf());
  t.Step(0.3);
  EXPECT_FALSE(root->activeSelf());
  // "Ready" only triggers the completion; it is not written, so the previous status stays.
  EXPECT_EQ(status->text, "Loading MainScene...");
}

TEST_F(LoadingUiTest, PanelShownBetweenReadyAndCompletionCancelsTheHide) {
  Build(scene.canvas());
  Visible(true);
  Status("Ready");
  t.Step(0.5);
  Visible(true);  // already true: the service raises nothing, so send a change
  Visible(false);
  Visible(true);
  // From zero the bar needs about 1.8 s to fill, so after this step a hide still pending would
  // have happened.
  t.Step(3.0);
  EXPECT_EQ(percent->text, "100%");
  EXPECT_TRUE(root->activeSelf());
}

TEST_F(LoadingUiTest, SameStatusIsWrittenOnce) {
  Build(scene.canvas());
  Status("Checking downloaded content...");
  EXPECT_EQ(status->text, "Checking downloaded content...");
  // Changing the text behind the overlay's back shows that a repeated status is compared with the
  // last one received, not with what the control displays.
  status->text = "changed elsewhere";
  Status("Checking downloaded content...");
  EXPECT_EQ(status->text, "changed elsewhere");
}

TEST_F(LoadingUiTest, ControlsInsideTheMarqueeAreNeverTouchedButTheRootIs) {
  GameObject* marquee = scene.Add("Marquee", scene.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  marquee->AddComponent<FakeMarquee>();
  // Both the overlay and the status text go under the marquee, the status as a sibling of the
  // overlay rather than inside its root.
  Build(marquee, marquee);
  status->text = "marquee text";
  Visible(true);
  Status("Downloading game assets...");
  EXPECT_EQ(status->text, "marquee text");
  EXPECT_TRUE(root->activeSelf());
  EXPECT_EQ(percent->text, "");  // the percent lies inside the marquee too: never written
}

TEST_F(LoadingUiTest, OverlayUnderAnInactiveScopeStaysHiddenUntilItsScopeIsActive) {
  GameObject* button = scene.Add("GameButton", scene.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10});
  auto* scope = button->AddComponent<MervaloLocalLoadingScope>();
  auto* other = scene.Add("Other", scene.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10})
                    ->AddComponent<MervaloLocalLoadingScope>();
  // The button's scope owns this overlay, and no scope has been made active yet, so the events
  // below neither show the root nor write the status.
  Build(button);
  Visible(true);
  EXPECT_FALSE(root->activeSelf());
  Progress(0.3f);
  Status("Downloading game assets...");
  EXPECT_FALSE(root->activeSelf());
  EXPECT_NE(status->text, "Downloading game assets...");

  MervaloLocalLoadingScope::SetActive(scope);
  EXPECT_TRUE(scope->IsActive());
  Status("Still downloading");
  EXPECT_FALSE(root->activeSelf());  // a status alone does not show it
  Progress(0.4f);
  EXPECT_TRUE(root->activeSelf());

  // Clearing a scope that is not the active one changes nothing, while null clears whichever is
  // active.
  MervaloLocalLoadingScope::ClearActive(other);
  EXPECT_TRUE(scope->IsActive());
  MervaloLocalLoadingScope::ClearActive(nullptr);
  EXPECT_FALSE(scope->IsActive());
  // The owner is looked up through the ancestors and need not be active: the root finds the
  // button's scope, but the canvas finds none although scopes lie below it.
  EXPECT_EQ(MervaloLocalLoadingScope::FindOwner(root), scope);
  EXPECT_EQ(MervaloLocalLoadingScope::FindOwner(scene.canvas()), nullptr);
}

TEST_F(LoadingUiTest, OverlayFollowsAServiceFlowEndToEnd) {
  engine::DontDestroyOnLoad(scene.canvas());  // as the boot object with the overlay survives
  Build(scene.canvas());
  // A non-zero size gives the flow something to download, which brings up the panel and the
  // download status.
  content.downloadSizes["Remote_Lobby"] = 100;
  service->OpenLobby();
  ASSERT_TRUE(t.RunUntil([&] { return root->activeSelf(); }));
  EXPECT_EQ(status->text, "Downloading game assets...");
  RunToEnd(*service);
  EXPECT_FALSE(root->activeSelf());  // the panel hides with the flow's end
  t.StepFrames(3, 1.0);              // the bar completes behind it
  EXPECT_EQ(percent->text, "100%");
  EXPECT_EQ(status->text, "Loading MainScene...");
}

TEST_F(LoadingUiTest, SetServiceMovesTheHandlers) {
  auto* overlay = Build(scene.canvas());
  // Detaching must remove the old handlers; if they stayed, attaching again would leave three on
  // StatusChanged instead of two.
  overlay->SetService(nullptr);
  Status("ignored");
  EXPECT_NE(status->text, "ignored");
  overlay->SetService(service);
  Status("heard");
  EXPECT_EQ(status->text, "heard");
  EXPECT_EQ(service->StatusChanged.Count(), 2u);  // the recorder and the overlay, once
}

}  // namespace
}  // namespace contenttest
