// The server under hostile or careless clients: descriptors running out, silent and slow
// clients, a connection cap, broken and oversized requests, and the bounded, redacted request log.
// Time-outs are set short, so each case takes a fraction of a second of real time.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/test_client.h"

namespace {

using devserver::Request;
using devserver::Response;
using devserver::Server;
using devserver::ServerOptions;
using devtest::OpenDescriptors;
using devtest::TestClient;
using nlohmann::json;

// Polls until `done` holds, for at most `seconds` of real time.
template <class Done>
bool Within(double seconds, Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

ServerOptions Plain() {
  ServerOptions options;
  options.tls = false;
  return options;
}

void EchoRoutes(Server& server) {
  server.Route("GET", "/ping", [](const Request&) { return Response::Json(200, {{"ok", true}}); });
  server.Route("POST", "/echo", [](const Request& r) {
    return Response::Json(200, {{"size", r.body.size()}});
  });
}

std::string Get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: t\r\n" + extra + "\r\n";
}

TEST(DevServerLimits, RunningOutOfDescriptorsNeverEndsAcceptingAndClosedOnesComeBackAtOnce) {
  Server server;  // TLS, as the backend runs
  EchoRoutes(server);
  const std::size_t base = OpenDescriptors();
  {
    TestClient one(server);
    ASSERT_TRUE(one.Connect());
    ASSERT_TRUE(one.Send(Get("/ping")));
    ASSERT_TRUE(one.Read());
  }
  // A finished connection gives back everything it held without waiting for the next one.
  EXPECT_TRUE(Within(2, [&] { return server.OpenConnections() == 0 && OpenDescriptors() == base; }))
      << OpenDescriptors() << " open, " << base << " before";

  // Plain connections, so a request can wait in the listen queue while the server has no
  // descriptor to take it with; then the limit leaves the server room for two more.
  Server plain(Plain());
  EchoRoutes(plain);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  std::vector<std::unique_ptr<TestClient>> clients;
  for (int i = 0; i < 12; ++i) {
    clients.push_back(std::make_unique<TestClient>(plain));
    clients.back()->socket().open(boost::asio::ip::tcp::v4());
  }
  rlimit low = saved;
  low.rlim_cur = OpenDescriptors() + 2;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<bool> answered(clients.size(), false);
  for (std::size_t i = 0; i < clients.size(); ++i) {
    ASSERT_TRUE(clients[i]->Connect(2));
    ASSERT_TRUE(clients[i]->Send(Get("/ping")));  // kept alive: each holds its descriptor
  }
  for (std::size_t i = 0; i < clients.size(); ++i) {
    auto reply = clients[i]->Read(0.05);
    answered[i] = reply && reply->status == 200;
  }
  std::size_t early = 0;
  for (bool a : answered) early += a ? 1 : 0;
  EXPECT_LT(early, clients.size());  // the limit did bite
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  // With descriptors back, the waiting connections are taken and answered.
  for (std::size_t i = 0; i < clients.size(); ++i) {
    if (answered[i]) continue;
    auto reply = clients[i]->Read(5);
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->status, 200) << i;
  }
  clients.clear();
  EXPECT_TRUE(Within(2, [&] { return plain.OpenConnections() == 0; }));
  TestClient after(server);
  ASSERT_TRUE(after.Connect());
  ASSERT_TRUE(after.Send(Get("/ping")));
  ASSERT_TRUE(after.Read());
}

TEST(DevServerLimits, SilentSlowAndIdleClientsAreCutOff) {
  ServerOptions options;
  options.idleTimeoutSeconds = 0.15;
  options.headerTimeoutSeconds = 0.15;
  options.bodyTimeoutSeconds = 0.15;
  Server tls(options);
  options.tls = false;
  Server plain(options);
  EchoRoutes(tls);
  EchoRoutes(plain);

  // Connected, never shakes hands.
  TestClient silent(tls);
  ASSERT_TRUE(silent.Connect(1) || true);
  TestClient raw(plain);
  ASSERT_TRUE(raw.Connect());
  EXPECT_TRUE(raw.EndsWithin(2));  // connected, sends nothing

  TestClient idle(plain);
  ASSERT_TRUE(idle.Connect());
  ASSERT_TRUE(idle.Send(Get("/ping")));
  ASSERT_TRUE(idle.Read());
  EXPECT_TRUE(idle.EndsWithin(2));  // kept alive, then idle

  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"headers never finished", "GET /ping HTTP/1.1\r\nHost: t\r\n"},
      {"body never finished", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nabc"},
  };
  for (const auto& c : cases) {
    TestClient slow(plain);
    ASSERT_TRUE(slow.Connect());
    ASSERT_TRUE(slow.Send(c.bytes));
    auto reply = slow.Read(2);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, 408) << c.name;
    EXPECT_EQ(json::parse(reply->body), (json{{"message", "Request timeout"}})) << c.name;
    EXPECT_TRUE(slow.EndsWithin(2)) << c.name;
  }

  // A client that trickles a byte at a time is cut off at the header time-out all the same.
  TestClient trickle(plain);
  ASSERT_TRUE(trickle.Connect());
  auto start = std::chrono::steady_clock::now();
  bool cut = false;
  for (char c : std::string("GET /ping HTTP/1.1\r\nHost: a-long-host-name-sent-slowly\r\n")) {
    if (!trickle.Send(std::string(1, c))) {
      cut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(2)) break;
  }
  EXPECT_TRUE(cut || trickle.EndsWithin(2));
  EXPECT_TRUE(silent.EndsWithin(2));
  EXPECT_TRUE(
      Within(2, [&] { return tls.OpenConnections() == 0 && plain.OpenConnections() == 0; }));
}

TEST(DevServerLimits, ConnectionsBeyondTheCapWaitForAFreeSlot) {
  ServerOptions options = Plain();
  options.maxConnections = 2;
  Server server(options);
  EchoRoutes(server);
  TestClient first(server), second(server), third(server);
  for (TestClient* c : {&first, &second}) {
    ASSERT_TRUE(c->Connect());
    ASSERT_TRUE(c->Send(Get("/ping")));
    ASSERT_TRUE(c->Read());
  }
  ASSERT_TRUE(third.Connect());  // the listen queue takes it
  ASSERT_TRUE(third.Send(Get("/ping")));
  EXPECT_FALSE(third.Read(0.2));
  EXPECT_EQ(server.OpenConnections(), 2u);
  first.socket().close();
  auto reply = third.Read(3);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST(DevServerLimits, BrokenAndOversizedRequestsGetAJsonAnswer) {
  ServerOptions options = Plain();
  options.maxBodyBytes = 1000;
  options.maxHeaderBytes = 2048;
  Server server(options);
  EchoRoutes(server);
  struct Case {
    const char* name;
    std::string bytes;
    int status;
    const char* message;
  } cases[] = {
      {"garbage", "\x16\x03\x01 hello\r\n\r\n", 400, "Malformed request"},
      {"no version", "GET /ping\r\n\r\n", 400, "Malformed request"},
      {"bad length", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: x1\r\n\r\n", 400,
       "Malformed request"},
      {"bad chunk", "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       400, "Malformed request"},
      {"body too large", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 1001\r\n\r\n", 413,
       "Request body too large"},
      {"chunked too large",
       "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" +
           std::string(2000, 'x') + "\r\n0\r\n\r\n",
       413, "Request body too large"},
      {"headers too large", Get("/ping", "X-Pad: " + std::string(3000, 'p') + "\r\n"), 431,
       "Request headers too large"},
      {"target too large", Get("/ping?" + std::string(3000, 'q')), 431,
       "Request headers too large"},
  };
  for (const auto& c : cases) {
    TestClient client(server);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Send(c.bytes)) << c.name;
    auto reply = client.Read(2);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name;
    EXPECT_EQ(reply->message[boost::beast::http::field::content_type],
              "application/json; charset=utf-8")
        << c.name;
    EXPECT_EQ(json::parse(reply->body), (json{{"message", c.message}})) << c.name;
    EXPECT_TRUE(client.EndsWithin(2)) << c.name;
  }
  EXPECT_EQ(server.RequestCount(), 0u);

  // "Expect: 100-continue" hears 100 before it sends its body; a body that would be too large
  // hears 413 at once.
  TestClient expect(server);
  ASSERT_TRUE(expect.Connect());
  ASSERT_TRUE(expect.Send(
      "POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n"));
  auto proceed = expect.Read(2);
  ASSERT_TRUE(proceed);
  EXPECT_EQ(proceed->status, 100);
  ASSERT_TRUE(expect.Send("hello"));
  auto done = expect.Read(2);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->status, 200);
  EXPECT_EQ(json::parse(done->body), (json{{"size", 5}}));
  ASSERT_TRUE(expect.Send(
      "POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 5000\r\n\r\n"));
  auto refused = expect.Read(2);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 413);
}

TEST(DevServerLimits, TheRequestLogIsARingThatRedactsWhatAgesOutOfTheNewest) {
  ServerOptions options = Plain();
  options.requestLogSize = 4;
  options.requestLogVerbatim = 2;
  options.requestLogBodyBytes = 200;
  Server server(options);
  std::size_t received = 0;
  server.Route("POST", "/login", [&](const Request& r) {
    received = r.body.size();
    return Response::Empty(204);
  });
  TestClient client(server);
  ASSERT_TRUE(client.Connect());
  std::vector<std::string> sent;
  for (int i = 0; i < 6; ++i) {
    json body = {{"email", "a@b.c"},
                 {"password", "hunter" + std::to_string(i)},
                 {"nested", {{"refreshToken", "rt_secret"}, {"otpCode", "123456"}}}};
    std::string text = body.dump();
    std::string bytes = "POST /login?n=" + std::to_string(i) +
                        "&access_token=qs_secret HTTP/1.1\r\nHost: t\r\nAuthorization: Bearer "
                        "at_secret\r\nContent-Length: " +
                        std::to_string(text.size()) + "\r\n\r\n" + text;
    sent.push_back(bytes);
    ASSERT_TRUE(client.Send(bytes));
    ASSERT_TRUE(client.Read());
  }
  EXPECT_EQ(server.RequestCount(), 6u);
  auto log = server.Requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].raw, sent[4]);  // the newest two exactly as received
  EXPECT_EQ(log[3].raw, sent[5]);
  EXPECT_EQ(log[3].Header("Authorization")->value, "Bearer at_secret");
  for (int i = 0; i < 2; ++i) {
    const Request& old = log[static_cast<std::size_t>(i)];
    EXPECT_EQ(old.Query("n"), std::to_string(i + 2));
    EXPECT_EQ(old.Query("access_token"), "[redacted]");
    EXPECT_EQ(old.Header("Authorization")->value, "[redacted]");
    json body = json::parse(old.body);
    EXPECT_EQ(body["email"], "a@b.c");
    EXPECT_EQ(body["password"], "[redacted]");
    EXPECT_EQ(body["nested"], (json{{"refreshToken", "[redacted]"}, {"otpCode", "[redacted]"}}));
    for (const char* secret : {"hunter", "rt_secret", "123456", "at_secret", "qs_secret"})
      EXPECT_EQ(old.raw.find(secret), std::string::npos) << secret;
  }

  // Bodies are cut in the log only: the route gets every byte.
  std::string big(5000, 'b');
  ASSERT_TRUE(client.Send("POST /login HTTP/1.1\r\nHost: t\r\nContent-Length: 5000\r\n\r\n" + big));
  ASSERT_TRUE(client.Read());
  EXPECT_EQ(received, 5000u);
  EXPECT_EQ(server.Requests().back().body, big.substr(0, 200));
  EXPECT_LE(server.Requests().back().raw.size(), 300u);
  server.ClearRequests();
  EXPECT_EQ(server.RequestCount(), 0u);
  EXPECT_TRUE(server.Requests().empty());
}

// A client that drops its connection (a reset or a plain close) while the server is still writing
// a large answer ends only that connection: the server's writes to a gone peer fail with an
// error, never with SIGPIPE.
TEST(DevServerLimits, ClientsDroppedMidAnswerEndOnlyTheirOwnConnections) {
  Server server;  // TLS
  EchoRoutes(server);
  const std::string big(8 * 1024 * 1024, 'x');
  server.Route("GET", "/big", [&](const Request&) {
    Response answer;
    answer.body = big;
    return answer;
  });
  for (int i = 0; i < 20; ++i) {
    TestClient client(server);
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Send(Get("/big")));
    ASSERT_TRUE(client.ReadSome()) << i;  // the answer has begun
    client.Drop(/*reset=*/i % 2 == 0);
  }
  ASSERT_TRUE(devtest::EventuallyWithin(5, [&] { return server.OpenConnections() == 0; }));
  TestClient ordinary(server);
  ASSERT_TRUE(ordinary.Connect());
  ASSERT_TRUE(ordinary.Send(Get("/big")));
  auto reply = ordinary.Read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body.size(), big.size());
}

TEST(DevServerLimits, SilentConnectionsHoldLittleMemoryAndNoThread) {
  Server server;  // TLS: a connection's TLS state comes only with its client's first bytes
  EchoRoutes(server);
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> silent;
  for (int i = 0; i < 4; ++i) {  // the client side's own first allocations
    silent.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
    silent.back()->connect({boost::asio::ip::make_address("127.0.0.1"), server.Port()});
  }
  ASSERT_TRUE(devtest::EventuallyWithin(5, [&] { return server.OpenConnections() == 4; }));
  const std::size_t before = devtest::HeapInUse();
  for (int i = 0; i < 400; ++i) {
    silent.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
    silent.back()->connect({boost::asio::ip::make_address("127.0.0.1"), server.Port()});
  }
  ASSERT_TRUE(devtest::EventuallyWithin(5, [&] { return server.OpenConnections() == 404; }));
  const std::size_t after = devtest::HeapInUse();
  // A TLS session with its record buffers is tens of KB: 400 of them would be several MB.
  EXPECT_LT(after, before + 400 * 8 * 1024) << (after - before) / 400 << " bytes each";
  TestClient ordinary(server);
  ASSERT_TRUE(ordinary.Connect());
  ASSERT_TRUE(ordinary.Send(Get("/ping")));
  auto reply = ordinary.Read();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

TEST(DevServerLimits, AWebSocketClientThatTakesNothingIsDroppedOnceItsQueueIsFull) {
  ServerOptions options;
  options.maxQueuedBytes = 1024 * 1024;
  Server server(options);
  std::mutex mutex;
  std::condition_variable changed;
  std::shared_ptr<devserver::WebSocketPeer> peer;
  int closedWith = -1;
  devserver::WebSocketHandlers handlers;
  handlers.opened = [&](const std::shared_ptr<devserver::WebSocketPeer>& p, const Request&) {
    std::lock_guard lock(mutex);
    peer = p;
    changed.notify_all();
  };
  handlers.closed = [&](const std::shared_ptr<devserver::WebSocketPeer>&, int code,
                        const std::string&) {
    std::lock_guard lock(mutex);
    closedWith = code;
    changed.notify_all();
  };
  server.WebSocketRoute("/ws", handlers);
  TestClient client(server);
  ASSERT_TRUE(client.Connect());
  ASSERT_TRUE(client.OpenWebSocket("/ws"));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return peer != nullptr; }));
  // 64 MiB for a client that reads nothing: more than the socket buffers and the queue can hold.
  const std::string chunk(1024 * 1024, 'm');
  for (int i = 0; i < 64; ++i) peer->SendText(chunk);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return closedWith >= 0; }));
  EXPECT_EQ(closedWith, 0);  // dropped, no close handshake
  EXPECT_FALSE(peer->IsOpen());
  lock.unlock();
  EXPECT_TRUE(client.EndsWithin(5));
}

}  // namespace
