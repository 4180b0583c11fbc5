// The whole road on the development backend over real TLS on loopback, on the manual clock: the
// shell's start scene boots (signed manifest, code module, catalog), the content system opens
// the demo lobby scene, a guest tap signs in, the lobby root shows the player and the session
// socket's "connect.authenticated" reaches the flow. A second launch over the same data folder
// and stores restores the saved session without a tap.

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

}  // namespace
}  // namespace roadtest
