// The session socket under floods: what it keeps of received messages is a bounded ring, and a
// closed connection leaves nothing of its buffers behind.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "devserver/dev_backend.h"
#include "devserver/test_client.h"

namespace {

using devserver::SessionSocket;
using devtest::HeapInUse;
using devtest::TestClient;
using nlohmann::json;

// A message the socket answers ("server.error" UNAUTHORIZED): its answer shows that everything
// sent before it has been taken.
const std::string kProbe = json{{"type", "table.join"}}.dump();

TEST(DevServerSessionSocket, AFloodOfMessagesThenACloseLeavesOnlyTheBoundedRing) {
  devserver::DevBackend backend;
  SessionSocket& socket = backend.sessionSocket();
  TestClient client(backend.server());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.OpenWebSocket(SessionSocket::kPath));
  ASSERT_TRUE(client.SendText(kProbe));
  ASSERT_TRUE(client.ReadText());
  const std::size_t before = HeapInUse();

  // 32 MiB of heartbeats, then many small ones.
  const std::string big =
      json{{"type", "connection.heartbeat"}, {"pad", std::string(1024 * 1024, 'p')}}.dump();
  for (int i = 0; i < 32; ++i) ASSERT_TRUE(client.SendText(big)) << i;
  for (int i = 0; i < 1000; ++i)
    ASSERT_TRUE(client.SendText(json{{"type", "connection.heartbeat"}, {"n", i}}.dump())) << i;
  ASSERT_TRUE(client.SendText(kProbe));
  auto answer = client.ReadText();
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::parse(*answer)["payload"]["code"], "UNAUTHORIZED");

  std::vector<std::string> kept = socket.Messages();
  ASSERT_EQ(kept.size(), SessionSocket::kKeptMessages);
  EXPECT_EQ(kept.back(), kProbe);
  EXPECT_EQ(json::parse(kept[kept.size() - 2])["n"], 999);
  EXPECT_EQ(socket.MessagesOfType("connection.heartbeat").size(), kept.size() - 1);

  ASSERT_TRUE(client.CloseWebSocket());
  EXPECT_TRUE(devtest::EventuallyWithin(5, [&] { return socket.ClientCloses().size() == 1; }));
  EXPECT_FALSE(socket.IsOpen(0));
  EXPECT_EQ(socket.ConnectionCount(), 1u);
  ASSERT_EQ(socket.ClientCloses().size(), 1u);
  EXPECT_EQ(socket.ClientCloses()[0].first, 1000);
  // What stays is the ring (its texts are small now) and the log's cut copies: nothing of the
  // 32 MiB, nor the closed connection's room for a 1 MiB message.
  const std::size_t after = HeapInUse();
  EXPECT_LT(after, before + 4 * 1024 * 1024) << (after - before) / 1024 << " KiB more";
}

TEST(DevServerSessionSocket, TheRingKeepsTheNewestMessageWhateverItsSize) {
  devserver::DevBackend backend;
  SessionSocket& socket = backend.sessionSocket();
  TestClient client(backend.server());
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.OpenWebSocket(SessionSocket::kPath));
  const std::string big = std::string(3 * 1024 * 1024, 'x');
  ASSERT_TRUE(client.SendText("first"));
  ASSERT_TRUE(client.SendText(big));
  ASSERT_TRUE(client.SendText(big + "y"));  // with the one before, past the ring's bytes
  ASSERT_TRUE(client.SendText(kProbe));
  ASSERT_TRUE(client.ReadText());
  std::vector<std::string> kept = socket.Messages();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], big + "y");
  EXPECT_EQ(kept[1], kProbe);
}

}  // namespace
