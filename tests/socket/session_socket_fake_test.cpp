// MervaloSessionWebSocket on the scripted WebSocket fake: URIs, chunked messages, status texts,
// close handling and the bounded close handshake.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "login/MervaloSessionWebSocket.h"
#include "platform/fake/fake_websocket.h"
#include "support/engine_test_support.h"

namespace sockettest {
namespace {

using Mervalo::Client::Auth::MervaloSessionWebSocket;
using Mervalo::Client::Auth::SessionSocketEnvelopeDto;
using platform::FakeWebSocketPeer;

// Runs the session against a scripted socket in one process: the engine moves time only when a
// test steps it, and the fake factory is installed as the current one for the life of the fixture.
// Members are destroyed in reverse order, so the session goes first, while the factory and engine
// it works with still exist.
class SessionSocketFakeTest : public ::testing::Test {
 protected:
  FakeWebSocketPeer& Connect(const std::string& baseUrl = "https://api.example:8443",
                             const std::string& path = "/ws/session") {
    // The connect needs a frame to finish, and a step of 0 runs one without bringing any time-out
    // or heartbeat nearer.
    auto connect = session.ConnectAndAuthenticateAsync(baseUrl, path, "at_secret");
    t.Step(0);
    EXPECT_TRUE(connect.IsCompletedSuccessfully());
    // Result() rethrows the stored failure, so a broken connect ends the test with its real reason
    // instead of going on to a peer that may not be usable.
    if (connect.IsFaulted()) connect.Result();
    return factory.Last();
  }

  std::vector<SessionSocketEnvelopeDto> Drain() {
    // Pushed messages reach the queue only when the receive loop gets a turn, so frames run before
    // the queue is emptied.
    t.StepFrames(2, 0);
    std::vector<SessionSocketEnvelopeDto> got;
    SessionSocketEnvelopeDto envelope;
    while (session.TryDequeueEnvelope(envelope)) got.push_back(envelope);
    return got;
  }

  engine::testing::TestEngine t;
  platform::FakeWebSocketFactory factory;
  platform::WebSocketFactory::Scoped useFactory{factory};
  MervaloSessionWebSocket session;
};

TEST_F(SessionSocketFakeTest, SocketUriFromBaseUrlAndPath) {
  struct Case {
    const char* baseUrl;
    const char* path;
    const char* uri;
  };
  // Scheme, host and port are all that is kept of the base URL; its own path and query are
  // dropped. A blank path becomes /ws/session, and leading slashes end up as exactly one. https in
  // either case gives wss, and the other schemes here give ws, even ftp.
  const Case cases[] = {
      {"https://api.example:8443/api", "/ws/session", "wss://api.example:8443/ws/session"},
      {"HTTPS://api.example", "", "wss://api.example/ws/session"},
      {"https://api.example", "   ", "wss://api.example/ws/session"},
      {"http://api.example", "ws/session", "ws://api.example/ws/session"},
      {"http://api.example:8080/x?y=1", "//ws/session", "ws://api.example:8080/ws/session"},
      {"ftp://api.example", "/realtime/v2", "ws://api.example/realtime/v2"},
  };
  for (const auto& c : cases) {
    Connect(c.baseUrl, c.path);
    EXPECT_EQ(factory.Last().uri, c.uri) << c.baseUrl << " " << c.path;
  }
  // The token travels only in the first message, never in the URI.
  EXPECT_EQ(factory.Last().sent.at(0),
            R"({"type":"connect.authenticate","accessToken":"at_secret"})");
}

TEST_F(SessionSocketFakeTest, ABaseUrlThatIsNotAUriFailsTheConnect) {
  auto connect = session.ConnectAndAuthenticateAsync("not a url", "", "at_secret");
  t.Step(0);
  ASSERT_TRUE(connect.IsCompleted());
  // The bad URL does not throw from the call itself; the exception is stored in the task and comes
  // out of Result(). The status was set before the failure and stays as it was.
  EXPECT_THROW(connect.Result(), std::invalid_argument);
  EXPECT_EQ(session.LastStatus(), "Connecting realtime...");
}

TEST_F(SessionSocketFakeTest, SplitAndLongMessagesComeOutWholeWithMultiByteCharacters) {
  auto& peer = Connect();
  // The flag marks the last frame of a message, so these three pushes make one envelope. Each
  // frame alone is broken JSON, and the second ends inside a character, so the bytes have to be
  // joined before they are read as text.
  peer.PushFrame(R"({"type":"a","payload":{"message":"pri)", false);
  peer.PushFrame("\xE2\x82", false);  // the euro sign split over two frames
  peer.PushFrame(
      "\xAC"
      R"("}})",
      true);
  std::string padding(4096 - 30, 'x');
  std::string longMessage = R"({"type":"b","roomId":")" + padding + "\xE2\x82\xAC" + R"("})";
  peer.PushText(longMessage);
  auto got = Drain();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload.message, "pri\xE2\x82\xAC");
  EXPECT_EQ(got[1].roomId, padding + "\xE2\x82\xAC");
}

TEST_F(SessionSocketFakeTest, StatusTextsOfTheEnvelopeTypes) {
  auto& peer = Connect();
  EXPECT_EQ(session.LastStatus(), "Authenticating realtime...");
  struct Case {
    std::string message;
    std::string status;
  };
  // The order matters, since all cases share one connection and a status lasts until something
  // replaces it. lobby.update leaves "Busy" from the row before, and the last two rows leave
  // "Realtime error". Types match in either case, and an error with a blank or absent message gets
  // the fixed text.
  const Case cases[] = {
      {R"({"type":"CONNECT.AUTHENTICATED","payload":{"playerId":"p1"}})", "Realtime connected"},
      {R"({"type":"SERVER.ERROR","payload":{"message":"Busy"}})", "Busy"},
      {R"({"type":"lobby.update"})", "Busy"},
      {R"({"type":"server.error","payload":{"message":"  "}})", "Realtime error"},
      {R"({"type":"server.error"})", "Realtime error"},
      {" \n\t ", "Realtime error"},
      {"null", "Realtime error"},
  };
  std::size_t queued = 0;
  for (const auto& c : cases) {
    peer.PushText(c.message);
    queued += Drain().size();
    EXPECT_EQ(session.LastStatus(), c.status) << c.message;
  }
  EXPECT_EQ(queued, 5u);  // white space and null queue nothing
}

TEST_F(SessionSocketFakeTest, ServerCloseEndsTheLoopAndTheNextDisconnectCompletesTheHandshake) {
  auto& peer = Connect();
  peer.PushClose(1001, "Going away");
  // Called for its frames, which let the loop see the close; the envelopes don't matter here.
  Drain();
  EXPECT_EQ(session.LastStatus(), "Realtime closed");
  // No receive is outstanding once the loop has ended. The client's own close goes out with the
  // disconnect below, which is why exactly one is recorded.
  EXPECT_FALSE(peer.receivePending());
  auto disconnect = session.DisconnectAsync();
  t.Step(0);
  EXPECT_TRUE(disconnect.IsCompletedSuccessfully());
  ASSERT_EQ(peer.closes.size(), 1u);
  EXPECT_EQ(peer.closes[0], (std::pair<int, std::string>{1000, "Closing"}));
  EXPECT_EQ(session.LastStatus(), "Disconnected");
}

TEST_F(SessionSocketFakeTest, DisconnectWithoutAConnectionReturnsAtOnce) {
  auto disconnect = session.DisconnectAsync();
  // No step comes before this check, so the task must already be complete when the call returns.
  EXPECT_TRUE(disconnect.IsCompletedSuccessfully());
  EXPECT_EQ(session.LastStatus(), "Disconnected");
}

TEST_F(SessionSocketFakeTest, AnUnansweredCloseIsGivenUpAfterFiveSeconds) {
  factory.answerClose = false;
  auto& peer = Connect();
  auto disconnect = session.DisconnectAsync();
  // 4.9 s is just inside the five second limit and the next step brings it to 5.1 s, just past it.
  // The step of 0 then gives the code waiting on the time-out a frame to finish in.
  t.Step(4.9);
  EXPECT_FALSE(disconnect.IsCompleted());
  t.Step(0.2);
  t.Step(0);
  EXPECT_TRUE(disconnect.IsCompletedSuccessfully());
  EXPECT_EQ(peer.state, platform::WebSocketState::Aborted);
  EXPECT_EQ(session.LastStatus(), "Disconnected");
}

TEST_F(SessionSocketFakeTest, LoopFailuresSetTheirStatusAndNeverEscape) {
  auto& peer = Connect();
  // The authentication message has already gone out, so the next send is the first heartbeat, due
  // after 20 s.
  peer.FailNextSend("Broken pipe");
  t.Step(20.1);
  t.Step(0);
  EXPECT_EQ(session.LastStatus(), "Realtime heartbeat failed: Broken pipe");

  // The same session connects again, which shows that a failed heartbeat does not block a later
  // connection. A failed receive has its own status prefix.
  auto& second = Connect();
  second.FailReceive("Connection reset by peer");
  t.StepFrames(2, 0);
  EXPECT_EQ(session.LastStatus(), "Realtime disconnected: Connection reset by peer");
}

TEST_F(SessionSocketFakeTest, ADisconnectDuringTheOpenCancelsIt) {
  // The open now stays pending, so the disconnect arrives while the connect is still waiting. The
  // connect must end as cancelled, and the token must never be sent.
  factory.autoConnect = false;
  auto connect = session.ConnectAndAuthenticateAsync("https://api.example", "", "at_secret");
  t.Step(0);
  EXPECT_FALSE(connect.IsCompleted());
  auto disconnect = session.DisconnectAsync();
  t.StepFrames(2, 0);
  EXPECT_TRUE(disconnect.IsCompletedSuccessfully());
  ASSERT_TRUE(connect.IsCompleted());
  EXPECT_THROW(connect.Result(), engine::OperationCanceledError);
  EXPECT_TRUE(factory.Last().sent.empty());
  EXPECT_EQ(session.LastStatus(), "Disconnected");
}

TEST_F(SessionSocketFakeTest, DestroyingTheObjectClosesItsConnection) {
  // A separate instance, because the fixture's own session lives until the test is over.
  auto owned = std::make_unique<MervaloSessionWebSocket>();
  auto connect = owned->ConnectAndAuthenticateAsync("https://api.example", "", "at_secret");
  t.Step(0);
  ASSERT_TRUE(connect.IsCompletedSuccessfully());
  owned.reset();
  // These frames run after the object is gone, so work it leaves behind must not touch it.
  t.StepFrames(2, 0);
  ASSERT_EQ(factory.Last().closes.size(), 1u);
  EXPECT_EQ(factory.Last().closes[0].first, 1000);
}

}  // namespace
}  // namespace sockettest
