// The whole road on the development backend over real TLS on loopback, on the manual clock: the
// shell's start scene boots (signed manifest, code module, catalog), the content system opens
// the demo lobby scene, a guest tap signs in, the lobby root shows the player and the session
// socket's "connect.authenticated" reaches the flow. A second launch over the same data folder
// and stores restores the saved session without a tap.

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/screen_state.h"
#include "app/start_scene.h"
#include "backend/MervaloRemoteRuntimeConfig.h"
#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/MervaloRemoteManifestState.h"
#include "bootstrap/manifest_test_support.h"
#include "devserver/dev_backend.h"
#include "devserver/module_publishing.h"
#include "engine/game_object.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/render/screenshot_recorder.h"
#include "engine/render/window.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/input.h"
#include "engine/ui/text.h"
#include "loaders/loaders_test_support.h"
#include "login/MervaloLoginFlow.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/fake_video.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"
#include "platform/websocket.h"
#include "road/road_fixture.h"
#include "support/engine_test_support.h"
#include "support/ui_test_support.h"

namespace roadtest {
namespace {

// The window library (and the display and audio libraries it pulls in) is loaded by the first
// window, never by a headless process.
TEST(HeadlessShellTest, LoadsTheWindowLibraryOnlyWithTheFirstWindow) {
  const auto loaded = [] {
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (sdl) dlclose(sdl);
    return sdl != nullptr;
  };
  EXPECT_FALSE(loaded());
  const int width = engine::ui::Screen::width(), height = engine::ui::Screen::height();
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  {
    auto window = engine::render::Window::Open("Mervalo", 64, 48);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(loaded());
    EXPECT_TRUE(window->PumpEvents());
  }
  unsetenv("SDL_VIDEODRIVER");
  engine::ui::Screen::SetSize(width, height);
}

TEST_F(RoadTest, BootGuestTapLobbyThenRestoreOnTheNextLaunch) {
  Launch& first = NewLaunch();
  ASSERT_TRUE(first.RunUntilStatus("Use mobile or guest to sign in."));
  EXPECT_EQ(first.t.scenes().GetActiveScene().name(), "MainScene");
  EXPECT_TRUE(Logged("[MervaloLoginFlow] Checking for any saved session..."));
  EXPECT_EQ(Launch::TextOf("StatusLabel"), "Use mobile or guest to sign in.");

  first.t.StepFrames(70, kStep);  // a player reads the screen that just appeared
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
  launch.t.StepFrames(70, kStep);  // a player reads the screen that just appeared
  engine::GameObject* guest = engine::testing::UiDriver::Find("GuestButton");
  ASSERT_NE(guest, nullptr);
  const engine::ui::Vector2 at = engine::testing::UiDriver::ScreenCenterOf(*guest);
  // The button (its fill or its label), not the backdrop at the screen's edge on the same row.
  const int row = 719 - static_cast<int>(at.y);
  const platform::Color32 ink = renderer.PixelAt(static_cast<int>(at.x), row);
  const platform::Color32 backdrop = renderer.PixelAt(2, row);
  EXPECT_TRUE(ink.r != backdrop.r || ink.g != backdrop.g || ink.b != backdrop.b);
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
  // The first screen whose state begins with `name` (a toast may show over the lobby).
  const auto position = [&](const std::string& name) {
    return std::find_if(names.begin(), names.end(),
                        [&](const std::string& n) { return n.rfind(name, 0) == 0; }) -
           names.begin();
  };
  ASSERT_LT(position("login"), static_cast<long>(names.size())) << ::testing::PrintToString(names);
  ASSERT_LT(position("lobby"), static_cast<long>(names.size())) << ::testing::PrintToString(names);
  EXPECT_LT(position("login"), position("lobby"));
  EXPECT_EQ(names.back().rfind("exit-lobby", 0), 0u) << names.back();
  draw.Reset();
  engine::ui::TextMetrics::SetDefault(nullptr);
}

}  // namespace
}  // namespace roadtest
