/*
 * Tests the referral-code panel that is built at run time, against the development backend: its
 * layout, prefilled codes, submitting, skipping, refusals and answers that arrive too late. The
 * fixture signs in a guest and puts the access token into the fake credential store, where the
 * panel finds its session. Helpers run frames until the panel's requests have ended. Where a test
 * must act while the status request is still running, the backend is scripted to delay its answer.
 */
#include <gtest/gtest.h>

#include "backend/MervaloApiClient.h"
#include "base/text.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "login/MervaloReferralCodePanel.h"
#include "login/MervaloReferralLinkState.h"
#include "panels/panel_test_support.h"

namespace {

using engine::GameObject;
using Mervalo::Client::Auth::MervaloApiClient;
using Mervalo::Client::Auth::MervaloReferralLinkState;
using Mervalo::Client::UI::MervaloReferralCodePanel;
using namespace engine::ui;

class ReferralPanelTest : public ::testing::Test, public paneltest::BackendScene {
 protected:
  ReferralPanelTest() : api(backend.BaseUrl()) {
    token = SignIn("referral-panel-device");
    // Stored before the panel is made, so the panel is signed in from its first opening.
    credentials.Write("mervalo.access-token", token);
    panel = MervaloReferralCodePanel::CreateRuntimePanel(ui.canvas());
    panel->androidBaseUrl = backend.BaseUrl();
    root = &panel->gameObject();
  }

  // Returns the token without storing it, so a test can create a second account while the panel
  // stays with the first. A different device id gives a different guest.
  std::string SignIn(const std::string& device) {
    auto login = api.LoginAsGuestAsync(device);
    EXPECT_TRUE(Until([&] { return login.IsCompleted(); }));
    return login.Result()->tokens->accessToken.value();
  }
  // Sends a status request of its own, which Requests() counts too; tests that count the panel's
  // requests do so before calling this.
  std::string OwnCode(const std::string& accessToken) {
    auto status = api.GetReferralStatusAsync(accessToken);
    EXPECT_TRUE(Until([&] { return status.IsCompleted(); }));
    return status.Result()->referralCode.value();
  }
  void Open() {
    panel->OpenPanel();
    // A failed assertion here leaves the helper, not the test that called it.
    ASSERT_TRUE(Until([&] { return !panel->isRefreshing(); }));
  }
  // Waits for both flags, because a submit or skip can overlap a status refresh.
  void Settle() {
    ASSERT_TRUE(Until([&] { return !panel->isBusy() && !panel->isRefreshing(); }));
  }
  GameObject* Part(const char* path) const { return root->FindChild(path); }
  std::string Status() const { return panel->statusLabel->text; }
  Button* Submit() const { return panel->submitButton.get(); }

  MervaloApiClient api;
  std::string token;
  MervaloReferralCodePanel* panel;
  GameObject* root;
};

TEST_F(ReferralPanelTest, RuntimePanelLayout) {
  EXPECT_FALSE(root->activeSelf());
  EXPECT_EQ(root->name(), "__MervaloReferralCodePanel__");
  // Building the panel must not contact the backend; the status is fetched on opening.
  EXPECT_EQ(Requests("/api/referrals/status"), 0u);
  root->SetActive(true);
  t.Step();
  // Forces the layout now, so the sizes below are final when they are read.
  LayoutRebuilder::ForceRebuildLayoutImmediate(Part("ReferralCard")->GetComponent<RectTransform>());
  // Children sized from their preferred heights; the close button keeps its corner.
  const std::pair<const char*, Rect> expected[] = {
      {"ReferralCard/Title", {-252, 138, 504, 42}},
      {"ReferralCard/OwnReferralCode", {-252, 95, 504, 27}},
      {"ReferralCard/ReferralCodeInput", {-252, 21, 504, 58}},
      {"ReferralCard/Status", {-252, -22, 504, 27}},
      {"ReferralCard/Actions", {-252, -94, 504, 56}},
      {"ReferralCard/CloseButton", {-42, -42, 42, 42}},
  };
  // Width and height are compared here; the close button's place is checked through its anchor
  // afterwards.
  for (const auto& [path, rect] : expected) {
    SCOPED_TRACE(path);
    auto* r = Part(path)->GetComponent<RectTransform>();
    EXPECT_EQ(r->rect().width, rect.width);
    EXPECT_EQ(r->rect().height, rect.height);
  }
  auto* close = Part("ReferralCard/CloseButton")->GetComponent<RectTransform>();
  // Anchored to the card's top right corner and moved 12 units inwards on both axes, so it follows
  // the corner if the card changes size.
  EXPECT_EQ(close->anchoredPosition, (Vector2{-12, -12}));
  EXPECT_EQ(close->anchorMin, (Vector2{1, 1}));
  EXPECT_EQ(Part("ReferralCard/Actions/SubmitButton/Label")->GetComponent<RichText>()->text,
            "Submit");
}

TEST_F(ReferralPanelTest, OpenSlotPrefillsThePendingCodeAndSavesATypedOne) {
  MervaloReferralLinkState::SetPendingReferralCode("PENDING1");
  Open();
  EXPECT_EQ(Requests("/api/referrals/status"), 1u);  // one request per opening
  EXPECT_EQ(Status(), "Enter referral code now, or skip.");
  EXPECT_EQ(panel->ownReferralCodeLabel->text, "Your code: " + OwnCode(token));
  EXPECT_EQ(panel->referralCodeInput->text(), "PENDING1");
  EXPECT_TRUE(Submit()->interactable);

  // The second account exists for its code alone; the stored token is still the first one's, so
  // this is not the panel's own code.
  const std::string referrer = OwnCode(SignIn("referrer-device"));
  // Removes the prefilled code, which would otherwise be sent along with the typed one.
  panel->referralCodeInput->SetText("");
  driver.Tap(*panel->referralCodeInput->gameObject().FindChild("Text")->parent());
  driver.Type(platform::Text::ToLowerInvariant(referrer));
  driver.Tap("SubmitButton");
  Settle();
  EXPECT_EQ(Status(), "Referral code saved.");
  EXPECT_FALSE(root->activeSelf());
  // A saved code uses up the pending one, so it is not offered again.
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "");
  const auto& requests = backend.server().Requests();
  // The code was typed in lower case and must be sent in its original upper case. The quotes make
  // sure the whole value matches.
  EXPECT_NE(requests.back().body.find("\"" + referrer + "\""), std::string::npos);
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(token), std::string::npos);

  // Opened again: the slot is locked and shows the code, read-only; the panel closes itself.
  MervaloReferralLinkState::SetPendingReferralCode("PENDING2");
  // Keeps the locked panel open so that its read-only state can be examined.
  panel->hidePanelWhenReferralLocked = false;
  Open();
  EXPECT_TRUE(root->activeSelf());
  EXPECT_TRUE(panel->referralCodeInput->readOnly);
  EXPECT_EQ(panel->referralCodeInput->text(), referrer);
  EXPECT_FALSE(Submit()->interactable);
  EXPECT_FALSE(panel->skipButton->interactable);
  // A locked slot also discards the pending code, since it can no longer be used.
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "");
  panel->hidePanelWhenReferralLocked = true;
  Open();
  EXPECT_FALSE(root->activeSelf());
  // Finds the panel although it is inactive. It is still showing in the next line because no
  // frames have run to bring the locked status.
  EXPECT_TRUE(MervaloReferralCodePanel::TryOpenFirstAvailable());
  EXPECT_TRUE(root->activeSelf());
}

TEST_F(ReferralPanelTest, RefusalsAndFailures) {
  Open();
  panel->referralCodeInput->SetText("");
  // An empty code is refused by the panel itself, with no need to wait for an answer.
  panel->SubmitReferralCode();
  EXPECT_EQ(Status(), "Enter a referral code or skip.");

  // The panel does not recognise its own code as invalid; the refusal comes from the backend, and
  // the panel stays open for another try.
  panel->referralCodeInput->SetText(OwnCode(token));
  driver.Tap("SubmitButton");
  Settle();
  EXPECT_EQ(Status(),
            "Referral code failed: Request to /api/referrals/bind failed: 400 You cannot use your "
            "own referral code");
  EXPECT_TRUE(root->activeSelf());
  EXPECT_TRUE(Submit()->interactable);

  backend.server().SetScript("GET", "/api/referrals/status",
                             devserver::Script::Status(500, R"({"message":"Down"})"));
  Open();
  EXPECT_EQ(Status(), "Referral status failed: Request to /api/referrals/status failed: 500 Down");
  backend.server().ClearScripts();

  // Skip without locking only closes.
  MervaloReferralLinkState::SetPendingReferralCode("PENDING3");
  panel->lockReferralSlotWhenSkipping = false;
  // The refused bind above is already counted, so the comparison is with this number and not with
  // zero.
  const auto binds = Requests("/api/referrals/bind");
  driver.Tap("SkipButton");
  EXPECT_FALSE(root->activeSelf());
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "");
  EXPECT_EQ(Requests("/api/referrals/bind"), binds);

  // Without a token nothing is sent.
  credentials.Delete("mervalo.access-token");
  // Counts requests to every path, so this covers the status refresh as well as the bind.
  const auto before = backend.server().RequestCount();
  Open();
  panel->referralCodeInput->SetText("ABC");
  panel->SubmitReferralCode();
  // Gives a request that was started by mistake a frame in which to go out.
  t.Step();
  EXPECT_EQ(Status(), "Login first.");
  EXPECT_EQ(backend.server().RequestCount(), before);
}

TEST_F(ReferralPanelTest, SkipLocksTheSlotAndALateStatusAnswerCannotUndoIt) {
  // The backend's answer to an empty code is scripted: it locks the slot.
  backend.server().SetScript(
      "POST", "/api/referrals/bind",
      devserver::Script::Status(200, R"({"referralCode":"OWN1","isLocked":true})"));
  // The delay holds the open-slot answer back until after the skip.
  backend.server().SetScript("GET", "/api/referrals/status", devserver::Script::Delay(0.3));
  panel->OpenPanel();
  // Without a refresh still running, the rest of the test would not exercise the overlap.
  ASSERT_TRUE(panel->isRefreshing());
  driver.Tap("SkipButton");
  panel->SkipReferralCode();  // a second skip while the bind runs does nothing
  Settle();
  EXPECT_EQ(Requests("/api/referrals/bind"), 1u);
  EXPECT_EQ(Status(), "Account created without a referral code.");
  EXPECT_FALSE(root->activeSelf());
  ASSERT_TRUE(panel->referralStatus().has_value());
  EXPECT_TRUE(panel->referralStatus()->isLocked);  // the open slot of the late answer is ignored
  // The panel's own code comes from the scripted bind answer, which shows that the later status
  // did not overwrite it.
  EXPECT_EQ(panel->ownReferralCodeLabel->text, "Your code: OWN1");
}

TEST_F(ReferralPanelTest, AnAnswerForASessionThatEndedMeanwhileShowsNothing) {
  backend.server().SetScript("GET", "/api/referrals/status", devserver::Script::Delay(0.3));
  panel->OpenPanel();
  ASSERT_TRUE(panel->isRefreshing());
  // The token changes while the first account's status request is still out, so that answer no
  // longer belongs to the stored session.
  credentials.Write("mervalo.access-token", SignIn("next-account-device"));  // another account
  Settle();
  // The panel drops the old answer and does not ask again for the new account.
  EXPECT_EQ(Requests("/api/referrals/status"), 1u);
  EXPECT_EQ(panel->ownReferralCodeLabel->text, "");
  EXPECT_NE(Status(), "Enter referral code now, or skip.");
  EXPECT_FALSE(panel->referralStatus().has_value());
}

}  // namespace
