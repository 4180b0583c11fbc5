// MervaloSessionWebSocket against the development backend's session socket over WSS on loopback.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "login/MervaloSessionWebSocket.h"
#include "socket/socket_test_support.h"

namespace sockettest {
namespace {

using Mervalo::Client::Auth::MervaloSessionWebSocket;
using Mervalo::Client::Auth::SessionSocketEnvelopeDto;

// Drives a real client and backend over the network, so a test waits for an effect with Until and
// moves the clock only to reach a time limit. The session belongs to this class and the backend,
// factory and engine to its base, so the session is destroyed before them.
class SessionSocketLoopbackTest : public LoopbackSocketTest {
 protected:
  // Ends the connection while the client's network still runs, giving an unanswered close its 5 s.
  void TearDown() override {
    auto disconnect = session.DisconnectAsync();
    // With no connection open this is complete at once. Otherwise 300 frames on a still clock
    // leave room for a normal close, and only an unanswered one needs the step past five seconds.
    if (!Until([&] { return disconnect.IsCompleted(); }, 300)) {
      t.Step(5.1);
      Until([&] { return disconnect.IsCompleted(); });
    }
  }

  engine::Task<void> Connect(MervaloSessionWebSocket& socket, const std::string& token) {
    return socket.ConnectAndAuthenticateAsync(BaseUrl(), "/ws/session", token);
  }

  // An ASSERT here leaves only this helper, not the calling test, while a failed connect throws
  // from Result(). The connect.authenticated envelope stays queued, so a test that counts
  // envelopes must drain it first.
  void ConnectAndWaitAuthenticated(MervaloSessionWebSocket& socket, const std::string& token) {
    auto connect = Connect(socket, token);
    ASSERT_TRUE(Until([&] { return connect.IsCompleted(); }));
    connect.Result();
    ASSERT_TRUE(Until([&] { return socket.LastStatus() == "Realtime connected"; }));
  }

  // Drains the queue until `count` envelopes have come.
  std::vector<SessionSocketEnvelopeDto> Drain(MervaloSessionWebSocket& socket, std::size_t count) {
    // Until may give up before enough have come, and one pass may take more than asked for, so
    // callers check the size themselves.
    std::vector<SessionSocketEnvelopeDto> got;
    Until([&] {
      SessionSocketEnvelopeDto envelope;
      while (socket.TryDequeueEnvelope(envelope)) got.push_back(envelope);
      return got.size() >= count;
    });
    return got;
  }

  // Counts over all connections of the test, not just the newest.
  std::size_t Heartbeats() { return server().MessagesOfType("connection.heartbeat").size(); }

  // Runs a few hundred frames on a still clock, for checks that something did not happen.
  void Settle() {
    // The condition never holds, so all 300 frames run, and the false result is expected.
    Until([] { return false; }, 300);
  }

  platform::CapturingLogSink log;
  MervaloSessionWebSocket session;
};

TEST_F(SessionSocketLoopbackTest, AuthenticatesWithTheAccessTokenAndQueuesInArrivalOrder) {
  std::string token = LoginAccessToken();
  auto connect = Connect(session, token);
  // No frame has run yet, so the status must be set within the call itself.
  EXPECT_EQ(session.LastStatus(), "Connecting realtime...");
  ASSERT_TRUE(Until([&] { return connect.IsCompleted(); }));
  connect.Result();

  auto first = Drain(session, 1);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].type, "connect.authenticated");
  // The expected player is read from the backend's own record of the token, not from anything the
  // client reported.
  std::string playerId = backend.state().With(
      [&](devserver::BackendState& s) { return s.FindSessionByAccessToken(token)->playerId; });
  EXPECT_EQ(first[0].payload.playerId, playerId);
  EXPECT_EQ(session.LastStatus(), "Realtime connected");
  ASSERT_EQ(server().Messages().size(), 1u);
  EXPECT_EQ(server().Messages()[0],
            R"({"type":"connect.authenticate","accessToken":")" + token + R"("})");

  for (const char* type : {"lobby.update", "wallet.changed", "table.joined"})
    server().Send(server().Envelope(type, {{"sequence", 1}}));
  auto later = Drain(session, 3);
  ASSERT_EQ(later.size(), 3u);
  EXPECT_EQ(later[0].type, "lobby.update");
  EXPECT_EQ(later[1].type, "wallet.changed");
  EXPECT_EQ(later[2].type, "table.joined");
  EXPECT_EQ(session.LastStatus(), "Realtime connected");

  // The access token must not appear in any log line.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(token), std::string::npos);
}

TEST_F(SessionSocketLoopbackTest, ServerErrorsSetTheStatusAndAreQueued) {
  auto connect = Connect(session, "at_not-a-token");
  // The connect completes even with a bad token, because it does not wait for the server's
  // verdict. The refusal comes later as an ordinary envelope, whose message becomes the status.
  ASSERT_TRUE(Until([&] { return connect.IsCompleted(); }));
  auto unauthorized = Drain(session, 1);
  ASSERT_EQ(unauthorized.size(), 1u);
  EXPECT_EQ(unauthorized[0].type, "server.error");
  EXPECT_EQ(unauthorized[0].payload.code, "UNAUTHORIZED");
  EXPECT_EQ(session.LastStatus(), "Invalid or expired access token.");

  server().SendError("SESSION_REVOKED", "Signed in on another device.");
  auto revoked = Drain(session, 1);
  ASSERT_EQ(revoked.size(), 1u);
  EXPECT_EQ(revoked[0].payload.code, "SESSION_REVOKED");
  EXPECT_EQ(session.LastStatus(), "Signed in on another device.");
}

TEST_F(SessionSocketLoopbackTest, MessagesThatAreNotJsonObjectsAreSkippedAndTheLoopGoesOn) {
  ConnectAndWaitAuthenticated(session, LoginAccessToken());
  // Takes the connect.authenticated envelope, so that the next Drain can return only what follows.
  Drain(session, 1);
  server().SendRaw("not json at all");
  server().SendRaw("[1,2,3]");
  // This one is a JSON object, but its version is text and does not fit the envelope, so it is
  // skipped like the two before it. The error sent after them proves that the loop still runs.
  server().SendRaw(R"({"type":"x","version":"one"})");
  server().SendError("SESSION_REVOKED", "");
  auto got = Drain(session, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].payload.code, "SESSION_REVOKED");
  EXPECT_EQ(session.LastStatus(), "Realtime error");
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning).size(), 3u);
  for (const auto& line : log.Texts(platform::LogLevel::Warning)) {
    // rfind from position 0 finds the prefix only at the very start of the line. The check after
    // it keeps the text of a rejected message out of the log.
    EXPECT_EQ(line.rfind("[MervaloSessionWebSocket] ", 0), 0u) << line;
    EXPECT_EQ(line.find("not json at all"), std::string::npos) << line;
  }
}

TEST_F(SessionSocketLoopbackTest, HeartbeatEveryTwentySecondsNumberedAcrossConnections) {
  ConnectAndWaitAuthenticated(session, LoginAccessToken());
  // 19.9 s must give no beat, and 0.2 s more passes the 20 s mark.
  t.Step(19.9);
  Settle();
  EXPECT_EQ(Heartbeats(), 0u);
  t.Step(0.2);
  ASSERT_TRUE(Until([&] { return Heartbeats() == 1; }));
  // The server can count a beat before the client has run its send's completion, which is what
  // starts the next 20 s; let the client catch up before the clock moves on.
  Settle();
  t.Step(20);
  ASSERT_TRUE(Until([&] { return Heartbeats() == 2; }));

  // The new connection waits its own full 20 s, but its beat is number 3: the sequence belongs to
  // the session object and does not restart.
  ConnectAndWaitAuthenticated(session, LoginAccessToken("device-2"));
  t.Step(20.1);
  ASSERT_TRUE(Until([&] { return Heartbeats() == 3; }));
  std::vector<std::string> beats;
  for (const auto& text : server().Messages())
    if (text.find("heartbeat") != std::string::npos) beats.push_back(text);
  ASSERT_EQ(beats.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(beats[i],
              R"({"type":"connection.heartbeat","sequence":)" + std::to_string(i + 1) + "}");
  }
  EXPECT_EQ(session.LastStatus(), "Realtime connected");
}

TEST_F(SessionSocketLoopbackTest, ConnectFailsWhenTheHandshakeTakesEightSeconds) {
  // The server takes the request and leaves it unanswered, so the handshake hangs. The token comes
  // straight from the backend's state, which leaves the handshake as the one request counted
  // below.
  backend.server().SetScript("GET", devserver::SessionSocket::kPath, devserver::Script::Stall());
  auto connect = Connect(session, LoginAccessToken());
  // The clock may move only once the request has arrived, so that the 7.9 s and the 0.2 s after it
  // are spent waiting for the handshake.
  ASSERT_TRUE(Until([&] { return backend.server().RequestCount() == 1; }));
  t.Step(7.9);
  Settle();
  EXPECT_FALSE(connect.IsCompleted());
  t.Step(0.2);
  ASSERT_TRUE(Until([&] { return connect.IsCompleted(); }));
  EXPECT_THROW(connect.Result(), engine::OperationCanceledError);
  EXPECT_EQ(session.LastStatus(), "Connecting realtime...");
}

TEST_F(SessionSocketLoopbackTest, DisconnectAndReconnectCloseWithNormalClosure) {
  ConnectAndWaitAuthenticated(session, LoginAccessToken());
  // Connecting again without a disconnect must close the first connection too, hence two closes
  // below.
  ConnectAndWaitAuthenticated(session, LoginAccessToken("device-2"));
  EXPECT_EQ(server().ConnectionCount(), 2u);
  auto disconnect = session.DisconnectAsync();
  ASSERT_TRUE(Until([&] { return disconnect.IsCompleted(); }));
  disconnect.Result();
  EXPECT_EQ(session.LastStatus(), "Disconnected");
  ASSERT_TRUE(Until([&] { return server().ClientCloses().size() == 2; }));
  for (const auto& close : server().ClientCloses())
    EXPECT_EQ(close, (std::pair<int, std::string>{1000, "Closing"}));
  // Passes a full heartbeat period, to show that neither connection left a beat running.
  t.Step(20.1);
  Settle();
  EXPECT_EQ(Heartbeats(), 0u);
}

TEST_F(SessionSocketLoopbackTest, UnansweredCloseNeverClosesTheNewerConnection) {
  ConnectAndWaitAuthenticated(session, LoginAccessToken());
  // The first connection, index 0, stops reading, so its close gets no answer and the disconnect
  // stays pending while a new connection opens.
  server().StallReads(0);
  auto oldDisconnect = session.DisconnectAsync();
  Settle();
  EXPECT_FALSE(oldDisconnect.IsCompleted());

  ConnectAndWaitAuthenticated(session, LoginAccessToken("device-2"));
  // The old close now runs out of time. Its ending must affect only its own connection: the status
  // must not become "Disconnected", and connection 1 must stay open.
  t.Step(5.1);
  ASSERT_TRUE(Until([&] { return oldDisconnect.IsCompleted(); }));
  oldDisconnect.Result();
  EXPECT_EQ(session.LastStatus(), "Realtime connected");
  EXPECT_TRUE(server().IsOpen(1));
  // 5.1 s and 15 s make 20.1 s on the new connection, enough for its first beat. A count of
  // exactly one shows that the old connection sends none.
  t.Step(15);
  ASSERT_TRUE(Until([&] { return Heartbeats() == 1; }));
  EXPECT_TRUE(server().IsOpen(1));
}

}  // namespace
}  // namespace sockettest
