// The Beast WebSocket client against the development backend's session socket over WSS.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/cancellation.h"
#include "socket/socket_test_support.h"

namespace sockettest {
namespace {

using platform::WebSocketMessageType;
using platform::WebSocketState;

// Each test gets its own socket from the factory. Open and Receive turn the asynchronous client
// into sequential steps: start the operation, wait with Until for its completion, then call
// Result, which throws if the operation failed.
class WebSocketClientTest : public LoopbackSocketTest {
 protected:
  // A failed ASSERT returns from this helper only, so the calling test still runs on; an exception
  // from Result does end the test.
  void Open() {
    auto connect = socket->ConnectAsync(SocketUrl(), {});
    ASSERT_TRUE(Until([&] { return connect.IsCompleted(); }));
    connect.Result();
    ASSERT_EQ(socket->State(), WebSocketState::Open);
  }

  platform::WebSocketReceiveResult Receive(std::size_t bytes = 4096) {
    auto receive = socket->ReceiveAsync(bytes, {});
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in
    // void functions.
    EXPECT_TRUE(Until([&] { return receive.IsCompleted(); }));
    return receive.Result();
  }

  std::unique_ptr<platform::WebSocket> socket = factory.Create();
};

TEST_F(WebSocketClientTest, AuthenticatesSendsAndClosesWithStatusAndReason) {
  Open();
  std::string token = LoginAccessToken();
  auto send = socket->SendTextAsync(
      R"({"type":"connect.authenticate","accessToken":")" + token + R"("})", {});
  ASSERT_TRUE(Until([&] { return send.IsCompleted(); }));
  send.Result();

  auto answer = Receive();
  EXPECT_EQ(answer.type, WebSocketMessageType::Text);
  EXPECT_TRUE(answer.endOfMessage);
  auto envelope = nlohmann::json::parse(answer.data);
  EXPECT_EQ(envelope["type"], "connect.authenticated");
  EXPECT_FALSE(envelope["payload"]["playerId"].get<std::string>().empty());

  auto close = socket->CloseAsync(1000, "Closing", {});
  ASSERT_TRUE(Until([&] { return close.IsCompleted(); }));
  close.Result();
  EXPECT_EQ(socket->State(), WebSocketState::Closed);
  // The client's close can complete before the server has recorded it. Waiting for a non-empty
  // list also makes the index 0 below valid.
  ASSERT_TRUE(Until([&] { return !server().ClientCloses().empty(); }));
  EXPECT_EQ(server().ClientCloses()[0], (std::pair<int, std::string>{1000, "Closing"}));
}

TEST_F(WebSocketClientTest, LongMessageArrivesInChunksOfTheReceiveSize) {
  Open();
  std::string text(10000, 'x');
  server().SendRaw(text);
  std::string got;
  int chunks = 0;
  // The limit of 100 ends the loop if endOfMessage never comes. With 10000 bytes and a receive
  // size of 4096, the fewest possible parts are 4096, 4096 and 1808, hence at least 3.
  for (bool end = false; !end && chunks < 100; ++chunks) {
    auto part = Receive(4096);
    EXPECT_LE(part.data.size(), 4096u);
    got += part.data;
    end = part.endOfMessage;
  }
  EXPECT_EQ(got, text);
  EXPECT_GE(chunks, 3);
}

TEST_F(WebSocketClientTest, AMessageAboveTheCapFailsTheReceive) {
  Open();
  server().SendRaw(std::string(platform::WebSocket::kMaxMessageBytes + 1, 'x'));
  std::size_t received = 0;
  bool failed = false, ended = false;
  // The client may hand out parts before it notices the excess, so any number of successful
  // receives is accepted. What matters is that the message ends in an error and never with
  // endOfMessage, and that the parts together stay within the cap.
  while (!failed && !ended) {
    auto part = socket->ReceiveAsync(1 << 20, {});
    ASSERT_TRUE(Until([&] { return part.IsCompleted(); }));
    try {
      const platform::WebSocketReceiveResult result = part.Result();
      received += result.data.size();
      ended = result.endOfMessage;
    } catch (const platform::WebSocketError&) {
      failed = true;
    }
  }
  EXPECT_TRUE(failed) << received;
  EXPECT_LE(received, platform::WebSocket::kMaxMessageBytes);
}

TEST_F(WebSocketClientTest, ServerCloseCompletesAReceiveWithItsStatus) {
  Open();
  server().Close(4001, "Bye");
  // The server's close arrives as an ordinary result of type Close, not as an exception.
  auto result = Receive();
  EXPECT_EQ(result.type, WebSocketMessageType::Close);
  EXPECT_EQ(result.closeStatus, 4001);
  EXPECT_EQ(result.closeDescription, "Bye");
  auto close = socket->CloseAsync(1000, "Closing", {});
  // Checked without Until: once the server's close has been received, closing from this side
  // succeeds at once.
  EXPECT_TRUE(close.IsCompletedSuccessfully());
}

TEST_F(WebSocketClientTest, CancelledReceiveKeepsTheConnectionAndTheData) {
  Open();
  engine::CancellationTokenSource cancel;
  auto first = socket->ReceiveAsync(4096, cancel.Token());
  cancel.Cancel();
  // No Until here either, since Cancel completes the pending receive before it returns.
  ASSERT_TRUE(first.IsCompleted());
  EXPECT_THROW(first.Result(), engine::OperationCanceledError);
  EXPECT_EQ(socket->State(), WebSocketState::Open);
  server().SendRaw("after");
  EXPECT_EQ(Receive().data, "after");
}

TEST_F(WebSocketClientTest, StalledHandshakeEndsOnlyWhenTheCallerCancels) {
  backend.server().SetScript("GET", devserver::SessionSocket::kPath, devserver::Script::Stall());
  engine::CancellationTokenSource timeout;
  timeout.CancelAfter(8);
  auto connect = socket->ConnectAsync(SocketUrl(), timeout.Token());
  // Waiting for the request proves that the handshake is stalled at the server and not merely
  // unsent.
  ASSERT_TRUE(Until([&] { return backend.server().RequestCount() == 1; }));
  // The steps add up to 8.1 seconds and so cross the 8 second limit only in the second one.
  t.Step(7.9);
  EXPECT_FALSE(connect.IsCompleted());
  t.Step(0.2);
  ASSERT_TRUE(Until([&] { return connect.IsCompleted(); }));
  EXPECT_THROW(connect.Result(), engine::OperationCanceledError);
  // A cancelled handshake aborts the socket, unlike a cancelled receive, which leaves it open.
  EXPECT_EQ(socket->State(), WebSocketState::Aborted);
}

TEST_F(WebSocketClientTest, RefusedUpgradeAndUntrustedPeerFail) {
  backend.server().SetScript("GET", devserver::SessionSocket::kPath,
                             devserver::Script::Status(403, ""));
  auto refused = socket->ConnectAsync(SocketUrl(), {});
  ASSERT_TRUE(Until([&] { return refused.IsCompleted(); }));
  EXPECT_THROW(refused.Result(), platform::WebSocketError);
  // Without this the 403 script would still answer, and the certificate cases below could fail for
  // the wrong reason.
  backend.server().ClearScripts();

  // The certificate names the production host only: another name mapped to the same port fails.
  settings.hostMappings.push_back({"other.example", backend.server().Port(), "127.0.0.1"});
  auto other = factory.Create();
  auto wrongHost = other->ConnectAsync(
      "wss://other.example:" + std::to_string(backend.server().Port()) + "/ws/session", {});
  ASSERT_TRUE(Until([&] { return wrongHost.IsCompleted(); }));
  EXPECT_THROW(wrongHost.Result(), platform::WebSocketError);

  // Without the test CA the system store does not trust the server.
  settings.caFile.clear();
  auto untrusted = factory.Create();
  auto noCa = untrusted->ConnectAsync(SocketUrl(), {});
  ASSERT_TRUE(Until([&] { return noCa.IsCompleted(); }));
  EXPECT_THROW(noCa.Result(), platform::WebSocketError);
}

TEST(WebSocketUriTest, OnlyWsAndWssAreAccepted) {
  engine::testing::TestEngine t;
  platform::BeastWebSocketFactory factory;
  for (const char* uri : {"https://127.0.0.1/ws", "not a uri", "wss:///path"}) {
    auto socket = factory.Create();
    // A bad address does not throw here. The operation comes back already completed and Result
    // throws, so callers handle it like any other connect failure. The three cases are a wrong
    // scheme, unparsable text and a missing host.
    auto connect = socket->ConnectAsync(uri, {});
    ASSERT_TRUE(connect.IsCompleted()) << uri;
    EXPECT_THROW(connect.Result(), std::invalid_argument) << uri;
  }
}

}  // namespace
}  // namespace sockettest
