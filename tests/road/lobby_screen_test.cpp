// What a person at the screen meets on the demo lobby scene, on the whole road over loopback TLS
// and the manual clock, with the installed font: a double tap that must not reach the next
// screen, a friend's referral code typed into both referral fields, messages that show whole,
// the resend countdown on one line, the games' absence said plainly after a blocked boot, and a
// failed restore that leaves the login screen ungreeted.

#include <algorithm>
#include <string>
#include <vector>

#include "devserver/backend_state.h"
#include "devserver/content_routes.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "login/ToastNotificationMessage.h"
#include "road/road_fixture.h"

namespace roadtest {
namespace {

using engine::GameObject;
using engine::testing::UiDriver;

constexpr int kSettleFrames = 70;  // 0.35 s at kStep: a new screen has settled

bool Shown(const char* name) {
  GameObject* object = GameObject::Find(name);
  return object && object->activeInHierarchy();
}

void Press(const char* name) {
  GameObject* object = UiDriver::Find(name);
  ASSERT_NE(object, nullptr) << name;
  object->GetComponent<engine::ui::Button>()->Press();
}

// The label of that object's name, shown or not.
engine::ui::TextGraphic* Label(const std::string& name) {
  for (auto* text : engine::FindObjectsByType<engine::ui::TextGraphic>(true))
    if (text->gameObject().name() == name) return text;
  return nullptr;
}

// Every character of the label's text is laid out inside its box: the whole text shows.
void ExpectWholeTextInsideItsBox(const engine::ui::TextGraphic& label) {
  const engine::ui::TextLayout layout = label.CurrentLayout();
  const engine::ui::Vector2 box = label.rectTransform()->size();
  SCOPED_TRACE(label.text);
  std::size_t printed = 0;
  for (char32_t c : engine::ui::DecodeUtf8(label.PrintedText()))
    if (c != ' ') ++printed;
  std::size_t inside = 0;
  for (const auto& glyph : layout.glyphs)
    if (glyph.box.x >= -0.5f && glyph.box.y >= -0.5f &&
        glyph.box.x + glyph.box.width <= box.x + 0.5f &&
        glyph.box.y + glyph.box.height <= box.y + 0.5f && glyph.box.width > 0)
      ++inside;
  EXPECT_GE(inside, printed) << layout.lineWidths.size() << " lines in a box " << box.x << " x "
                             << box.y;
}

class LobbyScreenTest : public RoadTest {
 protected:
  LobbyScreenTest() { engine::ui::TextMetrics::SetDefault(&metrics_); }
  ~LobbyScreenTest() override { engine::ui::TextMetrics::SetDefault(nullptr); }

  Launch& LaunchToLogin() {
    Launch& launch = NewLaunch();
    EXPECT_TRUE(launch.RunUntilStatus("Use mobile or guest to sign in."));
    launch.t.StepFrames(kSettleFrames, kStep);
    return launch;
  }
  bool RunUntilShown(Launch& launch, const char* name) {
    return launch.t.RunUntil([&] { return Shown(name); }, 20000, kStep);
  }
  std::string FriendsCode() {
    return backend_.state().With(
        [](devserver::BackendState& s) { return s.NewPlayer("guest").referralCode; });
  }
  std::string EnteredCodeOfThisPlayer() {
    const std::string id = prefs_.GetString("mervalo.player-id");
    return backend_.state().With([&](devserver::BackendState& s) {
      devserver::Player* player = s.FindPlayer(id);
      return player ? player->enteredCode : std::string("<no player>");
    });
  }
  // Taps the field as a finger would and types `text` on the keyboard.
  void TypeInto(Launch& launch, const char* field, const std::string& text) {
    UiDriver driver(launch.t);
    driver.Tap(field);
    driver.Type(text);
  }
  // The number typed, the code asked for: the verification card shows with its countdown.
  void AskForACode(Launch& launch) {
    TypeInto(launch, "MobileInput", "9876543210");
    Press("SendOtpButton");
    ASSERT_TRUE(launch.t.RunUntil(
        [&] { return Shown("VerificationCard") && !launch.tap.latestCode().empty(); }, 20000,
        kStep));
    launch.t.StepFrames(kSettleFrames, kStep);
  }

  engine::render::FontTextMetrics metrics_;
};

TEST_F(LobbyScreenTest, ADoubleTapOnTheGuestButtonOpensNoTable) {
  Launch& launch = LaunchToLogin();
  engine::ui::Screen::SetSize(1280, 720);
  launch.t.Step(kStep);
  UiDriver driver(launch.t);
  GameObject* guest = UiDriver::Find("GuestButton");
  ASSERT_NE(guest, nullptr);
  driver.TapAt(UiDriver::ScreenCenterOf(*guest));
  // The lobby appears within moments; the second tap of the double tap lands on PLAY NOW.
  ASSERT_TRUE(RunUntilShown(launch, "PlayButton"));
  const double lobbyAt = launch.t.clock().Now();
  launch.t.StepFrames(30, kStep);  // 150 ms after the lobby appeared
  ASSERT_LT(launch.t.clock().Now() - lobbyAt, 0.25);
  const engine::ui::Vector2 play = UiDriver::ScreenCenterOf(*UiDriver::Find("PlayButton"));
  driver.TapAt(play);
  launch.t.StepFrames(200, kStep);
  EXPECT_EQ(launch.t.scenes().GetActiveScene().name(), "MainScene");
  EXPECT_FALSE(Logged("[MervaloLobbyGameLauncher] Opening MervaloGame"));
  // A tap once the lobby has settled opens the table: the tap above did land on PLAY NOW.
  driver.TapAt(play);
  EXPECT_TRUE(launch.t.RunUntil(
      [&] { return launch.t.scenes().GetActiveScene().name() == "MervaloGame"; }, 20000, kStep));
}

TEST_F(LobbyScreenTest, AFriendsCodeIsTypedAndBoundOnTheLobbysReferralPanel) {
  const std::string code = FriendsCode();
  ASSERT_EQ(code.size(), 14u);
  Launch& launch = LaunchToLogin();
  Press("GuestButton");
  ASSERT_TRUE(RunUntilShown(launch, "ReferButton"));
  Press("ReferButton");
  ASSERT_TRUE(launch.t.RunUntil(
      [&] {
        auto* status = Label("ReferralStatus");
        return status && status->text == "Enter referral code now, or skip.";
      },
      20000, kStep));
  launch.t.StepFrames(kSettleFrames, kStep);
  TypeInto(launch, "ReferralPanelInput", code);
  Press("SubmitReferral");
  ASSERT_TRUE(launch.t.RunUntil(
      [&] {
        auto* status = Label("ReferralStatus");
        return status && (status->text == "Referral code saved." ||
                          status->text.find("failed") != std::string::npos);
      },
      20000, kStep));
  EXPECT_TRUE(Logged("[MervaloReferralCodePanel] Referral code saved."));
  EXPECT_EQ(EnteredCodeOfThisPlayer(), code);
}

TEST_F(LobbyScreenTest, AFriendsCodeIsTypedAndBoundOnTheCodeCard) {
  const std::string code = FriendsCode();
  Launch& launch = LaunchToLogin();
  AskForACode(launch);
  ASSERT_TRUE(Shown("ReferralCodeInput"));
  TypeInto(launch, "OtpInput", launch.tap.latestCode());
  TypeInto(launch, "ReferralCodeInput", code);
  Press("VerifyOtpButton");
  ASSERT_TRUE(RunUntilShown(launch, "LobbyRoot"));
  EXPECT_FALSE(
      Logged("[MervaloOtpLoginPanel] Referral code bind failed: Request to "
             "/api/referrals/bind failed: 404 Referral code not found"));
  EXPECT_EQ(EnteredCodeOfThisPlayer(), code);
}

TEST_F(LobbyScreenTest, AWrongCodeShowsItsWholeMessageAndTheCountdownKeepsOneLine) {
  Launch& launch = LaunchToLogin();
  AskForACode(launch);
  // "in(NNs)" on one line, and clear of its caption "Resend OTP".
  auto* countdown = Label("ResendValue");
  auto* caption = Label("ResendLabel");
  ASSERT_TRUE(countdown && caption);
  EXPECT_EQ(caption->text, "Resend OTP");
  EXPECT_EQ(countdown->text.rfind("in(", 0), 0u) << countdown->text;
  EXPECT_EQ(countdown->CurrentLayout().lineWidths.size(), 1u);
  ExpectWholeTextInsideItsBox(*countdown);
  ExpectWholeTextInsideItsBox(*caption);
  const engine::ui::Rect captionBox = caption->rectTransform()->WorldRect();
  const engine::ui::TextLayout captionLayout = caption->CurrentLayout();
  ASSERT_FALSE(captionLayout.glyphs.empty());
  const float captionInkEnd =
      captionBox.x + captionLayout.glyphs.back().box.x + captionLayout.glyphs.back().box.width;
  const engine::ui::TextLayout countdownLayout = countdown->CurrentLayout();
  ASSERT_FALSE(countdownLayout.glyphs.empty());
  EXPECT_GT(countdown->rectTransform()->WorldRect().x + countdownLayout.glyphs.front().box.x,
            captionInkEnd + 4);

  std::string wrong = launch.tap.latestCode();
  wrong[0] = wrong[0] == '1' ? '2' : '1';
  TypeInto(launch, "OtpInput", wrong);
  Press("VerifyOtpButton");
  const std::string failure =
      "OTP verification failed: Request to /api/auth/login failed: 400 Verification code is "
      "invalid";
  ASSERT_TRUE(
      launch.t.RunUntil([&] { return Label("PhoneStatus")->text == failure; }, 20000, kStep));
  engine::ui::TextGraphic& status = *Label("PhoneStatus");
  ExpectWholeTextInsideItsBox(status);

  // Drawn: every laid-out line leaves its ink inside the status box on the screen.
  engine::render::Renderer renderer;
  renderer.Render();
  const engine::ui::Rect box = status.rectTransform()->WorldRect();
  const float scale = status.gameObject().GetComponentInParent<engine::ui::Canvas>()->scaleFactor();
  const engine::ui::TextLayout layout = status.CurrentLayout();
  ASSERT_GE(layout.lineWidths.size(), 2u);
  for (std::size_t line = 0; line < layout.lineWidths.size(); ++line) {
    SCOPED_TRACE(line);
    float bottom = box.height, top = 0;
    for (const auto& glyph : layout.glyphs)
      if (glyph.line == static_cast<int>(line)) {
        bottom = std::min(bottom, glyph.box.y);
        top = std::max(top, glyph.box.y + glyph.box.height);
      }
    // Only what lies inside the box counts.
    bottom = std::max(bottom, 0.0f);
    top = std::min(top, box.height);
    int ink = 0;
    const int y0 = renderer.height() - static_cast<int>((box.y + top) * scale);
    const int y1 = renderer.height() - static_cast<int>((box.y + bottom) * scale);
    for (int y = std::max(0, y0); y < y1; ++y)
      for (int x = static_cast<int>(box.x * scale);
           x < static_cast<int>((box.x + box.width) * scale); ++x) {
        const platform::Color32 c = renderer.PixelAt(x, y);
        if (c.r > 170 && c.g > 90 && c.g < 200 && c.b < 170 && c.r > c.g + 40) ++ink;
      }
    EXPECT_GT(ink, 20) << "line " << line << " is not drawn";
  }
}

// Each failure text the scene's status lines can carry, laid out in each of them.
TEST_F(LobbyScreenTest, EveryStatusLineOfTheLobbySceneShowsItsWholeText) {
  LaunchToLogin();
  const std::vector<std::string> failures = {
      "OTP verification failed: Request to /api/auth/login failed: 400 Verification code is "
      "invalid",
      "OTP request failed: Request to /api/auth/phone/request-otp failed: 429 Too many code "
      "requests for this number, wait a minute",
      "Guest login failed: Request to /api/auth/login failed: 503 The service is unavailable "
      "right now, please try again in a few minutes",
      "Saved session could not be restored right now. Please try again: Request to "
      "/api/auth/refresh failed: 0 Couldn't connect to server",
      "Referral code failed: Request to /api/referrals/bind failed: 404 Referral code not found",
      "Referral status failed: Request to /api/referrals/status failed: 401 Unauthorized"};
  for (const char* name : {"PhoneStatus", "StatusLabel", "ReferralStatus"}) {
    // The referral panel is hidden until opened; its label lays out all the same.
    auto* label = Label(name);
    ASSERT_NE(label, nullptr) << name;
    for (const std::string& failure : failures) {
      SCOPED_TRACE(name);
      label->text = failure;
      ExpectWholeTextInsideItsBox(*label);
    }
  }
}

TEST_F(LobbyScreenTest, AfterABlockedBootTheLobbySaysTheGamesAreUnavailable) {
  devserver::PublishCodeModule(backend_, "not a shared library");
  Launch& launch = NewLaunch();
  ASSERT_TRUE(RunUntilShown(launch, "RetryButton"));
  Press("RetryButton");
  ASSERT_TRUE(launch.RunUntilStatus("Use mobile or guest to sign in."));
  Press("GuestButton");
  ASSERT_TRUE(RunUntilShown(launch, "PlayButton"));
  launch.t.StepFrames(5, kStep);
  EXPECT_TRUE(Shown("GamesUnavailable"));
  auto* text = Label("GamesUnavailableText");
  ASSERT_NE(text, nullptr);
  EXPECT_NE(text->text.find("could not be downloaded"), std::string::npos);
  EXPECT_NE(text->text.find("retry"), std::string::npos);
  ExpectWholeTextInsideItsBox(*text);
  auto* play = UiDriver::Find("PlayButton")->GetComponent<engine::ui::Button>();
  EXPECT_FALSE(play->IsInteractable());
}

TEST_F(LobbyScreenTest, WithTheModuleThePlayButtonIsOnAndNothingSaysOtherwise) {
  Launch& launch = LaunchToLogin();
  Press("GuestButton");
  ASSERT_TRUE(RunUntilShown(launch, "PlayButton"));
  launch.t.StepFrames(5, kStep);
  EXPECT_FALSE(Shown("GamesUnavailable"));
  EXPECT_TRUE(UiDriver::Find("PlayButton")->GetComponent<engine::ui::Button>()->IsInteractable());
}

// The lobby's balance, avatar and play button are the shell's own: a code module with no lobby
// views of its own (the sample has none) still shows them, and PLAY NOW opens whatever scene the
// backend's lobby names, here one published from a game's own bundle.
TEST_F(LobbyScreenTest, TheLobbysOwnViewsShowThePlayerAndOpenTheSceneItNames) {
  const nlohmann::json quiz = {{"objects", {{{"name", "QuizRoot"}}}}};
  devserver::PublishBundle(backend_.content(), "quiz_games.bundle",
                           devserver::BuildBundle({{"QuizTable", quiz}}));
  devserver::PutDemoLobby(backend_.content(), backend_.BaseUrl(), "QuizTable");
  Launch& launch = LaunchToLogin();
  Press("GuestButton");
  ASSERT_TRUE(RunUntilShown(launch, "PlayButton"));
  launch.t.StepFrames(kSettleFrames, kStep);
  const std::string name = prefs_.GetString("mervalo.profile.display-name");
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(Label("AvatarInitial")->text, std::string(1, name[0]));
  EXPECT_EQ(Label("BalanceValue")->text.rfind("\u20B9", 0), 0u) << Label("BalanceValue")->text;
  EXPECT_EQ(Label("FeaturedTitle")->text, "QuizTable");
  Press("PlayButton");
  ASSERT_TRUE(launch.t.RunUntil(
      [&] { return launch.t.scenes().GetActiveScene().name() == "QuizTable"; }, 20000, kStep));
  EXPECT_NE(GameObject::Find("QuizRoot"), nullptr);
  EXPECT_TRUE(Logged("[MervaloLobbyGameLauncher] Opening QuizTable"));
}

bool AToastShows() {
  for (auto* message : engine::FindObjectsByType<ToastNotificationMessage>())
    if (message->isActiveAndEnabled()) return true;
  return false;
}

TEST_F(LobbyScreenTest, AFailedRestoreReturnsToTheLoginScreenUngreeted) {
  Launch& first = LaunchToLogin();
  Press("GuestButton");
  ASSERT_TRUE(RunUntilShown(first, "PlayButton"));
  EXPECT_TRUE(first.t.RunUntil(AToastShows, 2000, kStep));  // the lobby greets once entered

  backend_.server().SetScript("POST", "/api/auth/refresh",
                              devserver::Script::Status(401, R"({"message":"Token revoked"})"));
  Launch& second = NewLaunch();
  ASSERT_TRUE(second.RunUntilStatus("Saved session expired. Sign in again."));
  for (int frame = 0; frame < 200; ++frame) {
    second.t.Step(kStep);
    ASSERT_FALSE(AToastShows()) << "a greeting over the login screen";
  }
  EXPECT_TRUE(Shown("LoginRoot"));
}

}  // namespace
}  // namespace roadtest
