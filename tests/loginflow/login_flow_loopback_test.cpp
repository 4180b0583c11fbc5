// The login flow against the development backend over TLS on loopback: the guest road, a restore
// of the saved session on the next launch, and a refused refresh token.

#include <gtest/gtest.h>

#include "devserver/dev_backend.h"
#include "http/http_test_support.h"
#include "loginflow/login_flow_fixture.h"
#include "platform/websocket.h"

namespace loginflowtest {
namespace {

// Keeps the scene, stores and fake socket of the base but sends HTTP to a real server in the same
// process. The base's fake client is still pumped, yet receives no requests while the loopback
// client is current.
class LoginFlowLoopback : public LoginFlowScene {
 protected:
  LoginFlowLoopback() : loop_(backend_.server()) {
    // The base constructor has already installed its fake, so this later call wins.
    platform::HttpClient::SetCurrent(&loop_.client);
    loopPump_ = t_.engine().AddPump([this] {
      loop_.client.Pump();
      // The engine clock is manual but the bytes travel in real time; waiting here keeps the frame
      // budget from running out before an answer arrives.
      loop_.client.Wait(1);
    });
  }
  // The loopback client dies before the base destructor runs, and that destructor still steps the
  // engine with a live flow, so the current client must point elsewhere by then.
  ~LoginFlowLoopback() override { platform::HttpClient::SetCurrent(&http_); }

  // A new launch: the previous flow goes, a new one wakes on the same stores.
  void Launch() {
    if (holder_) engine::Destroy(holder_);
    // Completes the old flow's teardown before the new one wakes. On the first launch there is no
    // flow to destroy.
    t_.Step();
    AddFlow([this](MervaloLoginFlow& flow) { flow.androidBaseUrl = backend_.BaseUrl(); });
  }
  bool RunUntilStatusLoop(const std::string& text) {
    // Allows far more frames than the 200 of RunUntilStatus, as these answers cross a TLS
    // connection.
    return t_.RunUntil([&] { return flow_->persistentStatusMessage() == text; }, 5000, 0.001);
  }

  // Declared before the client that is built from its server; on the way down the pump goes first,
  // then the client, then the backend.
  devserver::DevBackend backend_;
  httptest::LoopbackClient loop_;
  engine::HookRegistration loopPump_;
};

TEST_F(LoginFlowLoopback, GuestLoginThenRestoreOnTheNextLaunch) {
  Launch();
  ASSERT_TRUE(RunUntilStatusLoop("Use mobile or guest to sign in."));
  guest_->GetComponent<engine::ui::Button>()->onClick.Invoke();
  ASSERT_TRUE(RunUntilStatusLoop("New guest account created and sent to lobby."));
  EXPECT_TRUE(lobbyRoot_->activeSelf());
  EXPECT_EQ(socket_->connects.back().path, "/ws/session");
  EXPECT_EQ(socket_->connects.back().baseUrl, backend_.BaseUrl());
  const std::string playerId = prefs_.GetString("mervalo.player-id");
  ASSERT_FALSE(playerId.empty());
  EXPECT_EQ(id_->text, "ID:" + playerId);
  EXPECT_FALSE(name_->text.empty());
  EXPECT_EQ(name_->text, prefs_.GetString("mervalo.profile.display-name"));
  EXPECT_FALSE(marqueeCounts_.empty());
  // Kept for two uses: the restore must replace it, and the third launch presents it again as a
  // spent token.
  const std::string firstRefresh = credentials_.Read("mervalo.refresh-token").value_or("");
  ASSERT_FALSE(firstRefresh.empty());

  Launch();
  // Checked before waiting: the lobby root shows on waking, while the restore is still under way.
  EXPECT_TRUE(lobbyRoot_->activeSelf());
  ASSERT_TRUE(RunUntilStatusLoop("Guest session restored and sent to lobby."));
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), playerId);
  const std::string secondRefresh = credentials_.Read("mervalo.refresh-token").value_or("");
  EXPECT_NE(secondRefresh, firstRefresh);

  // The spent token is refused with 401: the session is cleared, the device identity stays.
  const std::string deviceId = prefs_.GetString("mervalo.device-id");
  credentials_.Write("mervalo.refresh-token", firstRefresh);
  Launch();
  ASSERT_TRUE(RunUntilStatusLoop("Saved session expired. Sign in again."));
  EXPECT_TRUE(loginRoot_->activeSelf());
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token").has_value());
  EXPECT_FALSE(prefs_.HasKey("mervalo.player-id"));
  EXPECT_EQ(prefs_.GetString("mervalo.device-id"), deviceId);
}

// A 503 says nothing about the token, so the session stays. Only the start of the text is
// compared, as the error detail follows it.
TEST_F(LoginFlowLoopback, UnreachableBackendKeepsTheSavedSession) {
  SaveSession();
  backend_.server().SetScript("POST", "/api/auth/refresh", devserver::Script::Status(503, ""));
  Launch();
  ASSERT_TRUE(t_.RunUntil(
      [&] {
        return flow_->persistentStatusMessage().starts_with(
            "Saved session could not be restored right now. Please try again: ");
      },
      5000, 0.001));
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r0");
}

TEST_F(LoginFlowLoopback, RealtimeSessionAuthenticatesAndARevokeLogsOut) {
  Mervalo::Client::Auth::SocketFactory() = nullptr;  // the app's own socket
  platform::BeastWebSocketFactory sockets;
  platform::WebSocketFactory::Scoped useSockets(sockets);
  // Declared after the socket factory it uses, so it is unregistered first when the test ends.
  auto socketPump = t_.engine().AddPump([&] { sockets.Wait(1); });
  Launch();
  ASSERT_TRUE(RunUntilStatusLoop("Use mobile or guest to sign in."));
  guest_->GetComponent<engine::ui::Button>()->onClick.Invoke();
  // The id is awaited first because the expected status text contains it.
  ASSERT_TRUE(
      t_.RunUntil([&] { return !prefs_.GetString("mervalo.player-id").empty(); }, 5000, 0.001));
  const std::string playerId = prefs_.GetString("mervalo.player-id");
  ASSERT_TRUE(RunUntilStatusLoop("HTTP auth complete. Websocket authenticated for player " +
                                 playerId + "."));
  EXPECT_EQ(backend_.sessionSocket().MessagesOfType("connect.authenticate").size(), 1u);

  // With an empty message the flow falls back to its own logout text.
  backend_.sessionSocket().SendError("SESSION_REVOKED", "");
  ASSERT_TRUE(RunUntilStatusLoop("Logged out because this account was opened on another device."));
  EXPECT_TRUE(loginRoot_->activeSelf());
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token").has_value());
  ASSERT_TRUE(
      t_.RunUntil([&] { return !backend_.sessionSocket().ClientCloses().empty(); }, 5000, 0.001));
  // 1000 is the WebSocket code for a normal closure.
  EXPECT_EQ(backend_.sessionSocket().ClientCloses().front(),
            (std::pair<int, std::string>{1000, "Closing"}));

  // The player signs in again; destroying the flow closes that connection too.
  guest_->GetComponent<engine::ui::Button>()->onClick.Invoke();
  // The backend's counts cover the whole test, so 2 means the first connection plus the new one.
  ASSERT_TRUE(
      t_.RunUntil([&] { return backend_.sessionSocket().ConnectionCount() == 2; }, 5000, 0.001));
  ASSERT_TRUE(t_.RunUntil(
      [&] { return backend_.sessionSocket().MessagesOfType("connect.authenticate").size() == 2; },
      5000, 0.001));
  engine::Destroy(holder_);
  // Keeps the fixture's destructor from destroying the same object again.
  holder_ = nullptr;
  ASSERT_TRUE(t_.RunUntil([&] { return backend_.sessionSocket().ClientCloses().size() == 2; }, 5000,
                          0.001));
  EXPECT_EQ(backend_.sessionSocket().ClientCloses().back(),
            (std::pair<int, std::string>{1000, "Closing"}));
}

}  // namespace
}  // namespace loginflowtest
