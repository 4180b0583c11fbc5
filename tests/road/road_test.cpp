// The whole road on the development backend over real TLS on loopback, on the manual clock: the
// shell's start scene boots (signed manifest, code module, catalog), the content system opens
// the demo lobby scene, a guest tap signs in, the lobby root shows the player and the session
// socket's "connect.authenticated" reaches the flow. A second launch over the same data folder
// and stores restores the saved session without a tap.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/screen_state.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_recorder.h"
#include "road/road_fixture.h"

namespace roadtest {
namespace {

TEST_F(RoadTest, BootGuestTapLobbyThenRestoreOnTheNextLaunch) {
  Launch& first = NewLaunch();
  ASSERT_TRUE(first.RunUntilStatus("Use mobile or guest to sign in."));
  EXPECT_EQ(first.t.scenes().GetActiveScene().name(), "MainScene");
  EXPECT_TRUE(Logged("[MervaloLoginFlow] Checking for any saved session..."));
  EXPECT_EQ(Launch::TextOf("StatusLabel"), "Use mobile or guest to sign in.");

  engine::testing::UiDriver(first.t).Tap("GuestButton");
  ASSERT_TRUE(first.t.RunUntil([&] { return !prefs_.GetString("mervalo.player-id").empty(); },
                               20000, kStep));
  const std::string playerId = prefs_.GetString("mervalo.player-id");
  ASSERT_TRUE(first.RunUntilStatus("HTTP auth complete. Websocket authenticated for player " +
                                   playerId + "."));
  EXPECT_TRUE(Logged("[MervaloLoginFlow] New guest account created and sent to lobby."));
  EXPECT_EQ(backend_.sessionSocket().MessagesOfType("connect.authenticate").size(), 1u);
  engine::GameObject* lobbyRoot = engine::testing::UiDriver::Find("LobbyRoot");
  ASSERT_NE(lobbyRoot, nullptr);
  EXPECT_TRUE(lobbyRoot->activeInHierarchy());
  const std::string name = prefs_.GetString("mervalo.profile.display-name");
  EXPECT_FALSE(name.empty());
  EXPECT_EQ(Launch::TextOf("PlayerName"), name);
  EXPECT_EQ(Launch::TextOf("PlayerId"), "ID:" + playerId);

  // The next launch: the same data folder and stores, no tap.
  Launch& second = NewLaunch();
  ASSERT_TRUE(second.RunUntilStatus("HTTP auth complete. Websocket authenticated for player " +
                                    playerId + "."));
  EXPECT_TRUE(Logged("[MervaloLoginFlow] Guest session restored and sent to lobby."));
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), playerId);
  EXPECT_EQ(Launch::TextOf("PlayerName"), name);
  EXPECT_EQ(backend_.sessionSocket().MessagesOfType("connect.authenticate").size(), 2u);
}

// The same road drawn: each screen the player passes is drawn and shot once it settles, named by
// what shows, and the guest button is drawn where the tap lands.
TEST_F(RoadTest, TheRoadIsDrawnAndShotScreenByScreen) {
  Launch& launch = NewLaunch();
  engine::render::FontTextMetrics metrics;
  engine::ui::TextMetrics::SetDefault(&metrics);
  engine::ui::Screen::SetSize(1280, 720);
  engine::render::Renderer renderer;
  engine::render::ScreenshotRecorder recorder(persistent_.File("shots"), shell::ScreenStateName);
  auto draw = launch.t.engine().AddPump([&] {
    renderer.Render();
    recorder.OnFrame(renderer, launch.t.engine().unscaledTime());
  });
  ASSERT_TRUE(launch.RunUntilStatus("Use mobile or guest to sign in."));
  launch.t.StepFrames(20, kStep);
  engine::GameObject* guest = engine::testing::UiDriver::Find("GuestButton");
  ASSERT_NE(guest, nullptr);
  const engine::ui::Vector2 at = engine::testing::UiDriver::ScreenCenterOf(*guest);
  // The button's green fill (beside its white label), not the backdrop's darker green.
  const platform::Color32 ink =
      renderer.PixelAt(static_cast<int>(at.x) - 130, 719 - static_cast<int>(at.y));
  EXPECT_LT(ink.r, 80);
  EXPECT_GT(ink.g, 90);
  EXPECT_GT(ink.g, ink.b);
  engine::testing::UiDriver(launch.t).Tap(*guest);
  ASSERT_TRUE(launch.t.RunUntil([&] { return engine::GameObject::Find("LobbyRoot") != nullptr; },
                                20000, kStep));
  launch.t.StepFrames(20, kStep);
  recorder.WriteFinal(renderer);
  std::vector<std::string> names;
  for (const std::string& path : recorder.written()) {
    std::string name = std::filesystem::path(path).stem().string();
    names.push_back(name.substr(name.find('-') + 1));
    EXPECT_TRUE(std::filesystem::file_size(path) > 1000) << path;
  }
  // The first screen whose name starts so (the lobby may show its greeting toast at once).
  const auto position = [&](const std::string& name) {
    return std::find_if(names.begin(), names.end(),
                        [&](const std::string& n) { return n.starts_with(name); }) -
           names.begin();
  };
  ASSERT_LT(position("login"), static_cast<long>(names.size())) << ::testing::PrintToString(names);
  ASSERT_LT(position("lobby"), static_cast<long>(names.size())) << ::testing::PrintToString(names);
  EXPECT_LT(position("login"), position("lobby"));
  EXPECT_TRUE(names.back().starts_with("exit-lobby")) << names.back();
  draw.Reset();
  engine::ui::TextMetrics::SetDefault(nullptr);
}

}  // namespace
}  // namespace roadtest
