// The demo roads through the screenshot path, headless at 1280 x 720 on the manual clock: the
// guest road and the one-time-code road each write a PNG per screen, and every PNG must be
// something a player would recognise: not blank, different from the one before, and showing
// what it should (the ticker's text in its row, card faces on the table, the keypad's keys).

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/demo_road.h"
#include "app/screen_state.h"
#include "base/image.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_recorder.h"
#include "engine/ui/rect_transform.h"
#include "road/road_fixture.h"

namespace roadtest {
namespace {

constexpr int kWidth = 1280, kHeight = 720;
constexpr double kFrame = 0.02;

// A rectangle in pixels, y counted from the bottom row (as textures store them).
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

std::optional<PixelBox> ScreenBox(const char* objectName) {
  engine::GameObject* object = engine::GameObject::Find(objectName);
  if (!object || !object->activeInHierarchy()) return std::nullopt;
  auto* rect = object->GetComponent<engine::ui::RectTransform>();
  engine::GameObject* root = object;
  while (root->parent()) root = root->parent();
  auto* canvas = root->GetComponent<engine::ui::Canvas>();
  if (!rect || !canvas) return std::nullopt;
  const float s = canvas->scaleFactor();
  const engine::ui::Rect r = rect->WorldRect();
  return PixelBox{static_cast<int>(r.x * s), static_cast<int>(r.y * s),
                  static_cast<int>((r.x + r.width) * s), static_cast<int>((r.y + r.height) * s)};
}

struct Shot {
  std::string state;
  std::shared_ptr<platform::Texture> image = std::make_shared<platform::Texture>(1, 1);
  std::map<std::string, PixelBox> boxes;  // where the objects that matter were
};

// Fraction of the box's pixels that pass `test`.
template <class Test>
double Share(const platform::Texture& image, const PixelBox& box, Test test) {
  std::int64_t hits = 0, all = 0;
  for (int y = std::max(0, box.y0); y < std::min(image.Height(), box.y1); ++y)
    for (int x = std::max(0, box.x0); x < std::min(image.Width(), box.x1); ++x, ++all)
      if (test(image.GetPixel(x, y))) ++hits;
  return all ? static_cast<double>(hits) / static_cast<double>(all) : 0;
}

bool White(platform::Color32 c) { return c.r > 235 && c.g > 235 && c.b > 235; }
bool Ink(platform::Color32 c) { return c.r < 60 && c.g < 60 && c.b < 60; }
bool BrightText(platform::Color32 c) { return c.r > 180 && c.g > 150; }

class ScreensRoadTest : public RoadTest {
 protected:
  // Plays the demo road until its last screen and answers the shots, in order.
  std::vector<Shot> PlayRoad(shell::DemoRoad::Mode mode) {
    Launch& launch = NewLaunch();
    engine::ui::Screen::SetSize(kWidth, kHeight);
    engine::render::FontTextMetrics metrics;
    engine::ui::TextMetrics::SetDefault(&metrics);
    engine::render::Renderer renderer;
    manifest_test::TempDir folder;
    engine::render::ScreenshotRecorder recorder(folder.Path(), shell::ScreenStateName);
    shell::DemoRoad road(mode, "9876543210", &launch.tap);
    std::vector<Shot> shots;
    std::size_t seen = 0;
    bool afterSplash = false;
    for (int frame = 0; frame < 2500 && !(road.finished() && Dealt(shots)); ++frame) {
      launch.t.Step(kFrame);
      road.Step(launch.t.clock().Now());
      renderer.Render();
      recorder.OnFrame(renderer, launch.t.clock().Now());
      for (; seen < recorder.written().size(); ++seen) {
        const std::string& path = recorder.written()[seen];
        Shot shot;
        const std::string file = path.substr(path.find_last_of('/') + 1);
        shot.state = file.substr(4, file.size() - 8);  // "NNN-" and ".png" off
        // The test's splash video draws no frames: the screens under test come after it, and
        // from the first frame after it something shows (the start screen at least).
        if (shot.state == "splash") {
          afterSplash = true;
          continue;
        }
        if (!afterSplash) continue;
        EXPECT_NE(shot.state, "blank") << "a black frame after " << States(shots);
        const std::string bytes = platform::ReadFileBytes(path);
        EXPECT_TRUE(shot.image->LoadImage(
            {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}))
            << path;
        for (const char* name :
             {"AnnouncementRow", "PlayerCard1", "MobileKeypad", "OtpKeypad", "Info"})
          if (auto box = ScreenBox(name)) shot.boxes[name] = *box;
        shots.push_back(std::move(shot));
      }
    }
    engine::ui::TextMetrics::SetDefault(nullptr);
    return shots;
  }
  static bool Dealt(const std::vector<Shot>& shots) {
    return !shots.empty() && shots.back().state == "card-table+dealt";
  }

  // Every shot is drawn (many colours, not one flat fill) and differs from the one before.
  static void ExpectDistinctScreens(const std::vector<Shot>& shots) {
    const platform::Texture* previous = nullptr;
    for (const Shot& shot : shots) {
      SCOPED_TRACE(shot.state);
      ASSERT_EQ(shot.image->Width(), kWidth);
      std::set<std::uint32_t> colours;
      for (int y = 0; y < kHeight; y += 8)
        for (int x = 0; x < kWidth; x += 8) {
          const platform::Color32 c = shot.image->GetPixel(x, y);
          colours.insert(static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b);
        }
      EXPECT_GE(colours.size(), 3u) << "blank";
      if (previous) {
        std::int64_t changed = 0;
        for (int y = 0; y < kHeight; ++y)
          for (int x = 0; x < kWidth; ++x)
            if (!(shot.image->GetPixel(x, y) == previous->GetPixel(x, y))) ++changed;
        EXPECT_GT(changed, kWidth * kHeight / 400) << "the same as the screen before";
      }
      previous = shot.image.get();
    }
  }

  static const Shot* Find(const std::vector<Shot>& shots, const std::string& state,
                          bool last = false) {
    const Shot* found = nullptr;
    for (const Shot& shot : shots)
      if (shot.state == state) {
        found = &shot;
        if (!last) break;
      }
    return found;
  }

  static std::string States(const std::vector<Shot>& shots) {
    std::string all;
    for (const Shot& shot : shots) all += shot.state + " ";
    return all;
  }
};

TEST_F(ScreensRoadTest, GuestRoadShowsEveryScreen) {
  const std::vector<Shot> shots = PlayRoad(shell::DemoRoad::Mode::Guest);
  SCOPED_TRACE(States(shots));
  for (const char* state :
       {"login", "lobby+toast", "lobby", "lobby+referral-panel", "card-table", "card-table+dealt"})
    EXPECT_NE(Find(shots, state), nullptr) << state;
  ExpectDistinctScreens(shots);

  // The ticker: its text has scrolled into its row by the time the toast has gone.
  const Shot* lobby = Find(shots, "lobby", true);
  ASSERT_NE(lobby, nullptr);
  ASSERT_TRUE(lobby->boxes.count("AnnouncementRow"));
  EXPECT_GT(Share(*lobby->image, lobby->boxes.at("AnnouncementRow"), BrightText), 0.01);

  // The greeting's icon is drawn: a blue disc with its "i" cut out, not a blank square.
  const Shot* toast = Find(shots, "lobby+toast");
  ASSERT_TRUE(toast && toast->boxes.count("Info"));
  const PixelBox icon = toast->boxes.at("Info");
  EXPECT_LT(Share(*toast->image, icon, White), 0.1);
  EXPECT_GT(Share(*toast->image, icon,
                  [](platform::Color32 c) { return c.b > 200 && c.r < 150 && c.g > 120; }),
            0.3);

  // The table: the backs first, then a dealt face: mostly white, with its rank and suit.
  const Shot* backs = Find(shots, "card-table");
  const Shot* dealt = Find(shots, "card-table+dealt");
  ASSERT_TRUE(backs && dealt && dealt->boxes.count("PlayerCard1"));
  const PixelBox card = dealt->boxes.at("PlayerCard1");
  EXPECT_LT(Share(*backs->image, card, White), 0.3);
  EXPECT_GT(Share(*dealt->image, card, White), 0.5);
  EXPECT_GT(
      Share(*dealt->image, card,
            [](platform::Color32 c) { return Ink(c) || (c.r > 150 && c.g < 60 && c.b < 60); }),
      0.02);
}

TEST_F(ScreensRoadTest, PhoneRoadTypesTheCodeOnTheKeypads) {
  const std::vector<Shot> shots = PlayRoad(shell::DemoRoad::Mode::Phone);
  SCOPED_TRACE(States(shots));
  ExpectDistinctScreens(shots);
  // The lobby's referral button shows the panel on this road too (its slot locked by the code
  // card's bind), and the road closes it again.
  for (const char* state : {"lobby", "lobby+referral-panel", "card-table"})
    EXPECT_NE(Find(shots, state), nullptr) << state;
  // Each keypad: light keys with dark digits.
  for (const auto& [state, keypad] : {std::pair{"login+keypad", "MobileKeypad"},
                                      std::pair{"login+otp-panel+keypad", "OtpKeypad"}}) {
    const Shot* shot = Find(shots, state);
    ASSERT_NE(shot, nullptr) << state;
    ASSERT_TRUE(shot->boxes.count(keypad)) << state;
    const PixelBox box = shot->boxes.at(keypad);
    EXPECT_GT(Share(*shot->image, box,
                    [](platform::Color32 c) { return c.r > 210 && c.g > 210 && c.b > 200; }),
              0.3)
        << state;
    EXPECT_GT(Share(*shot->image, box, Ink), 0.02) << state;
  }
  EXPECT_NE(Find(shots, "card-table+dealt"), nullptr);
  EXPECT_EQ(prefs_.GetString("mervalo.profile.mobile-number").empty(), false);
}

// A saved session the backend no longer knows (a backend that forgot it): the restore fails, the
// login screen comes back, and the road signs in again from there and plays on to the table.
TEST_F(ScreensRoadTest, AfterARefusedRestoreTheRoadSignsInAgainAndPlaysOn) {
  ASSERT_TRUE(Dealt(PlayRoad(shell::DemoRoad::Mode::Guest)));
  backend_.server().SetScript(
      "POST", "/api/auth/refresh",
      devserver::Script::Status(401, R"({"message":"Refresh token is not valid"})"));
  const std::vector<Shot> shots = PlayRoad(shell::DemoRoad::Mode::Guest);
  SCOPED_TRACE(States(shots));
  EXPECT_TRUE(Logged("[mervalo-shell] demo: tapping GuestButton"));
  EXPECT_TRUE(Logged("[mervalo-shell] demo: the login screen is back; signing in again"));
  EXPECT_NE(Find(shots, "lobby"), nullptr);
  EXPECT_TRUE(Dealt(shots));
}

}  // namespace
}  // namespace roadtest
