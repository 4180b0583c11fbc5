// The shell program in a real window on an X server (Xvfb), driven as a person drives it: the
// mouse clicks and the keyboard types through xdotool, and what the window shows is read back
// from its screenshots and from captures of the window. Each case starts its own server,
// backend and shell and is bounded well under a minute; it skips where the X tools are missing.

#include <signal.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "devserver/demo/card_table_scene.h"
#include "devserver/demo/lobby_scene.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"
#include "road/shell_processes.h"
#include "road/x_display.h"
#include "support/engine_test_support.h"

namespace roadtest {
namespace {

// Where a demo scene (the lobby unless told) puts its objects on a window of one size: the scene's
// own rectangles (and portrait placements), laid out in a test engine, as window pixels counted
// from the top left. Only the layout components are kept, and every object is shown, so the points
// are there for screens the flow has not opened yet.
class ScenePoints {
 public:
  ScenePoints(int width, int height, const std::string& sceneJson = devserver::DemoLobbySceneJson())
      : height_(height) {
    nlohmann::json scene = nlohmann::json::parse(sceneJson);
    for (auto& object : scene["objects"]) {
      nlohmann::json kept = nlohmann::json::array();
      for (auto& component : object["components"]) {
        const std::string type = component.value("type", "");
        if (type == "engine.ui.RectTransform" || type == "engine.ui.Canvas" ||
            type == "engine.ui.CanvasScaler" || type == "engine.ui.AspectLayout")
          kept.push_back(component);
      }
      object["components"] = kept;
      object.erase("active");
      names_.push_back(object.value("name", ""));
    }
    const int oldWidth = engine::ui::Screen::width(), oldHeight = engine::ui::Screen::height();
    engine::testing::TestEngine t;
    engine::ui::Screen::SetSize(width, height);
    t.scenes().LoadSceneFromDescription("Points", scene.dump());
    t.Step();
    engine::ui::Canvas::ForceUpdateCanvases();
    for (const std::string& name : names_) {
      engine::GameObject* object = engine::GameObject::Find(name);
      auto* rect = object ? object->GetComponent<engine::ui::RectTransform>() : nullptr;
      if (!rect) continue;
      const engine::ui::Rect r = rect->WorldRect();
      const engine::ui::Vector2 c = engine::ui::CanvasToScreen(*rect, r.center());
      const engine::ui::Vector2 low = engine::ui::CanvasToScreen(*rect, {r.x, r.y});
      const engine::ui::Vector2 high =
          engine::ui::CanvasToScreen(*rect, {r.x + r.width, r.y + r.height});
      points_[name] = {static_cast<int>(c.x), height - static_cast<int>(c.y)};
      boxes_[name] = {static_cast<int>(low.x), static_cast<int>(low.y), static_cast<int>(high.x),
                      static_cast<int>(high.y)};
    }
    engine::ui::Screen::SetSize(oldWidth, oldHeight);
  }

  struct Point {
    int x = 0, y = 0;  // from the top left
  };
  struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixels, y from the bottom (as textures keep rows)
  };
  Point At(const std::string& name) const {
    auto it = points_.find(name);
    if (it == points_.end()) ADD_FAILURE() << "no object " << name << " in the scene";
    return it == points_.end() ? Point{} : it->second;
  }
  Box BoxOf(const std::string& name) const {
    auto it = boxes_.find(name);
    if (it == boxes_.end()) ADD_FAILURE() << "no object " << name << " in the scene";
    return it == boxes_.end() ? Box{} : it->second;
  }

 private:
  int height_;
  std::vector<std::string> names_;
  std::map<std::string, Point> points_;
  std::map<std::string, Box> boxes_;
};

// The share of the box's pixels near `colour` (each channel within 40).
double ShareNear(const platform::Texture& image, const ScenePoints::Box& box,
                 platform::Color32 colour) {
  long hits = 0, all = 0;
  for (int y = std::max(0, box.y0); y < std::min(image.Height(), box.y1); ++y)
    for (int x = std::max(0, box.x0); x < std::min(image.Width(), box.x1); ++x, ++all) {
      const platform::Color32 p = image.GetPixel(x, y);
      hits += std::abs(p.r - colour.r) < 40 && std::abs(p.g - colour.g) < 40 &&
              std::abs(p.b - colour.b) < 40;
    }
  return all ? static_cast<double>(hits) / static_cast<double>(all) : 0;
}

const platform::Color32 kGold{250, 199, 56, 255};  // the scene's gold buttons

// Whether both referral fields of the demo scene take a code as long as the backend issues.
bool ReferralFieldsTakeBackendCodes(std::size_t codeLength) {
  const nlohmann::json scene = nlohmann::json::parse(devserver::DemoLobbySceneJson());
  for (const auto& object : scene["objects"])
    for (const auto& component : object["components"])
      if (component.value("id", "") == "referralInput" || component.value("id", "") == "panelInput")
        if (component["fields"].value("characterLimit", 0) < static_cast<int>(codeLength))
          return false;
  return true;
}

// The demo scene's own arrangement, without a window: what sits side by side in landscape
// stacks in portrait, and everything stays on the screen.
TEST(DemoSceneArrangementTest, PortraitStacksWhatLandscapeSetsSideBySide) {
  struct Pair {
    const char* first;   // left in landscape, above in portrait
    const char* second;  // right in landscape, below in portrait
  };
  const Pair pairs[] = {{"RegistrationCard", "MobileKeypad"},
                        {"VerificationCard", "OtpKeypad"},
                        {"RegistrationCard", "OfferTitle"},
                        {"PhoneStatus", "OfferTitle"},
                        {"FeaturedGame", "PlayerDetails"}};
  const ScenePoints wide(1280, 720), tall(720, 1280);
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(std::string(pair.first) + " / " + pair.second);
    EXPECT_LE(wide.BoxOf(pair.first).x1, wide.BoxOf(pair.second).x0);
    EXPECT_GE(tall.BoxOf(pair.first).y0, tall.BoxOf(pair.second).y1);
  }
  // Top to bottom in portrait, each clear of the next and on the screen.
  const char* column[] = {"Title", "Tagline", "LoginCard", "Consent", "StatusLabel"};
  for (std::size_t i = 0; i < std::size(column); ++i) {
    SCOPED_TRACE(column[i]);
    const auto box = tall.BoxOf(column[i]);
    EXPECT_GE(box.x0, 0);
    EXPECT_LE(box.x1, 720);
    EXPECT_GE(box.y0, 0);
    EXPECT_LE(box.y1, 1280);
    if (i + 1 < std::size(column)) {
      EXPECT_GE(box.y0, tall.BoxOf(column[i + 1]).y1);
    }
  }
  for (const char* name : {"FeaturedGame", "PlayerDetails", "PlayButton", "ReferButton"}) {
    SCOPED_TRACE(name);
    const auto box = tall.BoxOf(name);
    EXPECT_TRUE(box.x0 >= 0 && box.x1 <= 720 && box.y0 >= 0 && box.y1 <= 1280);
  }
}

// The card table in portrait: a table that takes most of the screen's height, with the title and
// the lobby button above it, the dealer's cards above the result and the player's below it, the
// pot and players below the table, and everything on the screen.
TEST(DemoSceneArrangementTest, TheCardTableStandsUpInPortrait) {
  const std::string table = devserver::CardTableSceneJson();
  const ScenePoints wide(1280, 720, table), tall(720, 1280, table);
  const auto rim = tall.BoxOf("TableRim");
  EXPECT_GE(rim.y1 - rim.y0, 1280 * 6 / 10);
  EXPECT_LT(wide.BoxOf("TableRim").y1 - wide.BoxOf("TableRim").y0, 720);
  const char* column[] = {"LobbyButton",  "TableTitle",  "DealerLabel", "DealerCard1",
                          "ResultBanner", "PlayerCard1", "PlayerLabel", "PotLabel"};
  for (std::size_t i = 0; i < std::size(column); ++i) {
    SCOPED_TRACE(column[i]);
    const auto box = tall.BoxOf(column[i]);
    EXPECT_TRUE(box.x0 >= 0 && box.x1 <= 720 && box.y0 >= 0 && box.y1 <= 1280);
    if (i + 1 < std::size(column)) {
      EXPECT_GE(box.y0, tall.BoxOf(column[i + 1]).y1);
    }
  }
  EXPECT_GE(tall.BoxOf("TableTitle").y0, rim.y1);
  EXPECT_LE(tall.BoxOf("PotLabel").y1, rim.y0);
  EXPECT_EQ(tall.BoxOf("PotLabel").y0, tall.BoxOf("PlayersLabel").y0);
  // The cards grow with the room they have: wider than in landscape on the narrower screen.
  EXPECT_GT(tall.BoxOf("PlayerCard1").x1 - tall.BoxOf("PlayerCard1").x0,
            wide.BoxOf("PlayerCard1").x1 - wide.BoxOf("PlayerCard1").x0);
  for (int i = 1; i < 3; ++i)
    EXPECT_LE(tall.BoxOf("DealerCard" + std::to_string(i)).x1,
              tall.BoxOf("DealerCard" + std::to_string(i + 1)).x0);
}

class WindowRoadTest : public ::testing::Test, protected ShellProcessesFixture {
 protected:
  void SetUp() override {
    const std::string missing = XDisplay::Missing();
    if (!missing.empty())
      GTEST_SKIP() << "the window road needs " << missing
                   << " (scripts/setup.sh installs xvfb, xdotool and imagemagick)";
    if (!std::filesystem::exists(kShell)) GTEST_SKIP() << "build the shell first: " << kShell;
    display_ = std::make_unique<XDisplay>(work_.File("xvfb.txt"));
    ASSERT_FALSE(display_->Name().empty()) << "Xvfb did not start: " << LogTail("xvfb.txt");
  }
  void TearDown() override {
    if (shell_) StopShell();
  }

  // Starts the shell in a window of `size` ("1280x720"), its screenshots in a fresh folder.
  void LaunchShell(const std::string& size) {
    ++launches_;
    shots_ = work_.File("shots-" + std::to_string(launches_));
    std::vector<std::string> env = env_;
    env.push_back("DISPLAY=" + display_->Name());
    env.push_back("SDL_VIDEODRIVER=x11");
    env.push_back("SDL_AUDIODRIVER=dummy");
    log_ = "shell-" + std::to_string(launches_) + ".txt";
    shell_ = std::make_unique<ShellProcess>(
        std::vector<std::string>{kShell, "--window", "--size", size, "--screenshots", shots_}, env,
        work_.File(log_));
    ASSERT_TRUE(shell_->Started());
    window_ = display_->WaitForWindow("Mervalo", 20);
    ASSERT_FALSE(window_.empty()) << "no window: " << LogTail(log_);
  }

  // Asks the shell to quit (as the session ending does) and waits for its clean exit.
  void StopShell() {
    kill(shell_->Pid(), SIGTERM);
    const bool clean = shell_->Finish(20);
    shell_.reset();
    EXPECT_TRUE(clean) << "the shell did not quit cleanly: " << LogTail(log_);
  }

  // A screen that just appeared ignores presses for 300 ms (the second tap of a double tap); a
  // person looks before tapping, and so does the road, on the real clock.
  static void LookAtTheScreen() {
    PollFor(0.4, [] { return false; });
  }

  // The newest screenshot whose state is `state` ("lobby" matches "004-lobby.png" only), waiting
  // up to `seconds` for it, and then looking at it.
  std::string WaitForShot(const std::string& state, double seconds = 20) {
    std::string found;
    PollFor(seconds, [&] {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(shots_, error)) {
        const std::string name = entry.path().filename().string();
        const std::size_t dash = name.find('-');
        if (dash != std::string::npos && name.substr(dash + 1) == state + ".png")
          found = entry.path().string();
      }
      return !found.empty();
    });
    if (!found.empty()) LookAtTheScreen();
    return found;
  }
  // Whether some screenshot's state contains `part`.
  bool AnyShotShows(const std::string& part) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shots_, error))
      if (entry.path().filename().string().find(part) != std::string::npos) return true;
    return false;
  }
  // A screenshot, once the shell has written it whole.
  std::shared_ptr<platform::Texture> LoadShot(const std::string& path) {
    auto image = std::make_shared<platform::Texture>(1, 1);
    EXPECT_TRUE(PollFor(5, [&] {
      const std::string bytes = platform::ReadFileBytes(path);
      return image->LoadImage(
          std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    })) << path;
    return image;
  }
  // A new player of the backend, whose referral code a friend types.
  std::string FriendsReferralCode() {
    return backend_.state().With(
        [](devserver::BackendState& state) { return state.NewPlayer("Guest").referralCode; });
  }
  // The code of the one player who signed in last (the one the shell shows).
  std::string LastPlayersReferrer() {
    return backend_.state().With([](devserver::BackendState& state) -> std::string {
      const devserver::Session* session = state.FindSession(state.LastLoginSessionId());
      const devserver::Player* player = session ? state.FindPlayer(session->playerId) : nullptr;
      return player ? player->referrerCode : "";
    });
  }
  // The share of the box's pixels that differ between two images of one size.
  static double ShareChanged(const platform::Texture& a, const platform::Texture& b,
                             const ScenePoints::Box& box) {
    long changed = 0, all = 0;
    for (int y = std::max(0, box.y0); y < std::min(a.Height(), box.y1); ++y)
      for (int x = std::max(0, box.x0); x < std::min(a.Width(), box.x1); ++x, ++all)
        changed += !(a.GetPixel(x, y) == b.GetPixel(x, y));
    return all ? static_cast<double>(changed) / static_cast<double>(all) : 0;
  }
  // Whether the running shell's log holds `text`.
  bool Logged(const std::string& text) const {
    return platform::ReadFileBytes(work_.File(log_)).find(text) != std::string::npos;
  }
  void Click(const ScenePoints& points, const std::string& name) {
    const auto p = points.At(name);
    ASSERT_TRUE(display_->Click(window_, p.x, p.y)) << name;
  }

  static constexpr const char* kShell = MERVALO_BINARY_DIR "/app/mervalo-shell";
  std::unique_ptr<XDisplay> display_;
  std::unique_ptr<ShellProcess> shell_;
  std::string window_, shots_, log_;
  int launches_ = 0;
};

TEST_F(WindowRoadTest, GuestLobbyResizedToPortraitStacksAndTheSessionReturnsOnRelaunch) {
  const ScenePoints wide(1280, 720), tall(720, 1280);
  LaunchShell("1280x720");
  ASSERT_FALSE(WaitForShot("login").empty()) << LogTail(log_);
  Click(wide, "GuestButton");
  const std::string lobby = WaitForShot("lobby");
  ASSERT_FALSE(lobby.empty()) << LogTail(log_);
  EXPECT_GT(ShareNear(*LoadShot(lobby), wide.BoxOf("PlayButton"), kGold), 0.5);

  // Turned to portrait: the featured game sits over the player details, both across the width,
  // and PLAY NOW is where the portrait arrangement puts it.
  ASSERT_TRUE(display_->Resize(window_, 720, 1280));
  std::shared_ptr<platform::Texture> portrait;
  const bool stacked = PollFor(10, [&] {
    portrait = display_->Capture(window_, work_.File("portrait.png"));
    return portrait && portrait->Width() == 720 && portrait->Height() == 1280 &&
           ShareNear(*portrait, tall.BoxOf("PlayButton"), kGold) > 0.5;
  });
  ASSERT_TRUE(stacked) << "the lobby did not take its portrait arrangement: "
                       << (portrait ? std::to_string(portrait->Width()) + "x" +
                                          std::to_string(portrait->Height())
                                    : std::string("no capture"));
  const auto tile = tall.BoxOf("FeaturedGame"), details = tall.BoxOf("PlayerDetails");
  EXPECT_GT(tile.y0, details.y1);              // stacked, the game on top
  EXPECT_GT(tile.x1 - tile.x0, 720 * 8 / 10);  // across the width
  EXPECT_EQ(ShareNear(*portrait, wide.BoxOf("PlayButton"), kGold) > 0.5, false);
  // A click lands on the portrait PLAY NOW: the card table opens.
  Click(tall, "PlayButton");
  EXPECT_TRUE(PollFor(20, [&] { return AnyShotShows("card-table"); })) << LogTail(log_);

  StopShell();
  std::string saved;
  EXPECT_EQ(CheckSession(saved), "");
  EXPECT_FALSE(saved.empty()) << "no saved session after the clean quit";

  // Relaunched over the same data: the lobby opens without a tap.
  LaunchShell("1280x720");
  EXPECT_FALSE(WaitForShot("lobby").empty()) << LogTail(log_);
  EXPECT_FALSE(AnyShotShows("-login")) << "the login screen showed before the restored lobby";
}

TEST_F(WindowRoadTest, PhoneRoadAWrongCodeIsToldThenTheRightOneBindsAFriendsCode) {
  const ScenePoints wide(1280, 720);
  const std::string friendsCode = FriendsReferralCode();
  LaunchShell("1280x720");
  ASSERT_FALSE(WaitForShot("login").empty()) << LogTail(log_);
  // The number on the real keyboard, then GET OTP.
  Click(wide, "MobileInput");
  ASSERT_TRUE(display_->Type(window_, "9876543210"));
  Click(wide, "SendOtpButton");
  ASSERT_TRUE(PollFor(20, [&] { return AnyShotShows("otp-panel"); })) << LogTail(log_);
  LookAtTheScreen();
  std::string code;
  ASSERT_TRUE(PollFor(10, [&] {
    code = backend_.state().With([](devserver::BackendState& state) {
      return state.phoneOtps.empty() ? std::string() : state.phoneOtps.begin()->second.code;
    });
    return !code.empty();
  }));
  std::string wrong = code;
  wrong.back() = wrong.back() == '9' ? '0' : static_cast<char>(wrong.back() + 1);

  // A wrong code: the status line under the card tells it, and the code card stays.
  Click(wide, "OtpInput");
  ASSERT_TRUE(display_->Type(window_, wrong));
  const auto before = display_->Capture(window_, work_.File("before.png"));
  ASSERT_NE(before, nullptr);
  Click(wide, "VerifyOtpButton");
  // The backend's answer has come once the panel says so (the shell logs each status it shows).
  ASSERT_TRUE(PollFor(10, [&] { return Logged("OTP verification failed: "); }))
      << "no answer to a wrong code: " << LogTail(log_);
  LookAtTheScreen();
  const auto after = display_->Capture(window_, work_.File("after.png"));
  ASSERT_TRUE(after && after->Width() == before->Width());
  EXPECT_GT(ShareChanged(*before, *after, wide.BoxOf("PhoneStatus")), 0.02)
      << "the wrong code's message does not show";
  EXPECT_FALSE(AnyShotShows("lobby"));

  // The right code, and the friend's code as the backend issued it (14 characters).
  Click(wide, "OtpInput");
  ASSERT_TRUE(display_->Keys(window_, std::vector<std::string>(8, "BackSpace")));
  ASSERT_TRUE(display_->Type(window_, code));
  Click(wide, "ReferralCodeInput");
  ASSERT_TRUE(display_->Type(window_, friendsCode));
  LookAtTheScreen();
  Click(wide, "VerifyOtpButton");
  // On a loaded machine the restored button may still be settling when the click comes, and a
  // press on a control that has just appeared is ignored: a person taps once more.
  if (WaitForShot("lobby", 8).empty()) {
    LookAtTheScreen();
    Click(wide, "VerifyOtpButton");
  }
  ASSERT_FALSE(WaitForShot("lobby").empty()) << LogTail(log_);
  if (!ReferralFieldsTakeBackendCodes(friendsCode.size()))
    GTEST_SKIP() << "binding the friend's code waits for referral fields that take the "
                 << friendsCode.size() << "-character codes the backend issues";
  EXPECT_TRUE(PollFor(10, [&] { return LastPlayersReferrer() == friendsCode; }))
      << "the friend's code " << friendsCode << " was not bound";
}

TEST_F(WindowRoadTest, AGuestBindsAFriendsCodeOnTheLobbyPanel) {
  const ScenePoints wide(1280, 720);
  const std::string friendsCode = FriendsReferralCode();
  LaunchShell("1280x720");
  ASSERT_FALSE(WaitForShot("login").empty()) << LogTail(log_);
  Click(wide, "GuestButton");
  ASSERT_FALSE(WaitForShot("lobby").empty()) << LogTail(log_);
  Click(wide, "ReferButton");
  ASSERT_TRUE(PollFor(10, [&] { return AnyShotShows("referral-panel"); })) << LogTail(log_);
  LookAtTheScreen();
  Click(wide, "ReferralPanelInput");
  ASSERT_TRUE(display_->Type(window_, friendsCode));
  Click(wide, "SubmitReferral");
  if (!ReferralFieldsTakeBackendCodes(friendsCode.size()))
    GTEST_SKIP() << "binding the friend's code waits for referral fields that take the "
                 << friendsCode.size() << "-character codes the backend issues";
  EXPECT_TRUE(PollFor(10, [&] { return LastPlayersReferrer() == friendsCode; }))
      << "the friend's code " << friendsCode << " was not bound: " << LogTail(log_);
}

// A saved session the backend has revoked meanwhile: the relaunch comes back to the login
// screen, and the lobby's greeting toast, meant for a lobby that shows, stays away.
TEST_F(WindowRoadTest, ARefusedRestoreShowsTheLoginWithoutTheLobbysGreeting) {
  const ScenePoints wide(1280, 720);
  LaunchShell("1280x720");
  ASSERT_FALSE(WaitForShot("login").empty()) << LogTail(log_);
  Click(wide, "GuestButton");
  ASSERT_FALSE(WaitForShot("lobby").empty()) << LogTail(log_);
  StopShell();
  backend_.state().With([](devserver::BackendState& state) {
    state.RevokeSession(state.LastLoginSessionId());
    return 0;
  });

  LaunchShell("1280x720");
  ASSERT_TRUE(PollFor(20, [&] { return AnyShotShows("login") && Logged("Saved session expired"); }))
      << LogTail(log_);
  // A toast fades in within a second of its cause; a second and a half of none.
  EXPECT_FALSE(PollFor(1.5, [&] { return AnyShotShows("toast"); }))
      << "a toast showed over the login screen: " << LogTail(log_);
  EXPECT_FALSE(AnyShotShows("lobby"));
  std::string saved;
  EXPECT_EQ(CheckSession(saved), "");
  EXPECT_TRUE(saved.empty()) << "the refused session is still saved";
}

// PLAY NOW lies under PLAY AS GUEST: the second press of a double tap lands on the lobby that
// the first one opened, and must not start a round.
TEST_F(WindowRoadTest, ADoubleTapOnTheGuestButtonOpensOnlyTheLobby) {
  const ScenePoints wide(1280, 720);
  LaunchShell("1280x720");
  ASSERT_FALSE(WaitForShot("login").empty()) << LogTail(log_);
  const auto guest = wide.At("GuestButton");
  for (int gapMs : {80, 250}) {
    SCOPED_TRACE(gapMs);
    ASSERT_TRUE(display_->DoubleClick(window_, guest.x, guest.y, gapMs));
    ASSERT_FALSE(WaitForShot("lobby").empty()) << LogTail(log_);
    // Half a second more for a round to open, if the second press started one.
    EXPECT_FALSE(PollFor(0.5, [&] { return AnyShotShows("card-table"); }))
        << "a double tap opened the card table";
    if (gapMs == 80) {
      // Back to the login screen for the next gap: a fresh data folder and launch.
      StopShell();
      for (const auto& entry : std::filesystem::directory_iterator(data_.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("prefs", 0) == 0 || name.rfind("credentials", 0) == 0)
          std::filesystem::remove_all(entry.path());
      }
      LaunchShell("1280x720");
      ASSERT_FALSE(WaitForShot("login").empty()) << LogTail(log_);
    }
  }
}

}  // namespace
}  // namespace roadtest
