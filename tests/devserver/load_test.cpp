// A bounded load run on 127.0.0.1 against the development backend in this process: a thousand
// well-behaved clients (guest login, lobby, demo credits, balance) at once, while two hundred
// silent or slow connections are held open and garbage and oversized requests come in; then the
// descriptor limit is lowered below what the next wave needs. The server must answer every
// well-behaved client, lose no wallet update, and give back every descriptor once the clients
// are gone. Requests per second and the 99th-percentile latency are printed, not asserted.
// A second run holds a thousand idle or slow connections and two hundred session sockets while
// an ordinary client is answered; its latency is printed, and only a generous bound asserted.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/dev_backend.h"
#include "devserver/test_client.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using nlohmann::json;
using Clock = std::chrono::steady_clock;
using devtest::OpenDescriptors;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kScale = 2;  // the sanitizer build runs half the counts
#else
constexpr int kScale = 1;
#endif
constexpr int kClients = 1000 / kScale;
constexpr int kHeld = 200 / kScale;  // half silent, half stuck in their headers
constexpr int kGarbage = 60 / kScale;
constexpr int kSqueezed = 300 / kScale;  // the wave that runs with too few descriptors
constexpr int kPlayers = 20;             // clients share wallets, so credits race

// What the clients saw, shared by all of them.
struct Tally {
  std::mutex mutex;
  std::vector<double> latencies;                // seconds per well-behaved request
  std::map<std::string, double> credited;       // player id -> credits answered 200
  std::map<std::string, std::string> failures;  // what went wrong, by kind (first example)
  std::size_t failed = 0, finished = 0, refusedAsExpected = 0;

  void Fail(const std::string& kind, const std::string& detail) {
    std::lock_guard lock(mutex);
    ++failed;
    failures.emplace(kind, detail);
  }
};

using Stream = ssl::stream<beast::tcp_stream::socket_type>;

// Connects `stream` to the backend and shakes hands (peer and host name checked), then `then`;
// a failure is tallied under `who`.
template <class Self, class Then>
void ConnectThen(Self self, Stream& stream, const std::string& host, unsigned short port,
                 Tally& tally, const std::string& who, Then then) {
  SSL_set_tlsext_host_name(stream.native_handle(), host.c_str());
  stream.set_verify_mode(ssl::verify_peer);
  stream.set_verify_callback(ssl::host_name_verification(host));
  stream.next_layer().async_connect(
      {asio::ip::make_address("127.0.0.1"), port},
      [self, &stream, &tally, who, then](const beast::error_code& ec) {
        if (ec) {
          tally.Fail(who + " connect", ec.message());
          beast::error_code ignored;
          stream.next_layer().close(ignored);
          return;
        }
        stream.async_handshake(ssl::stream_base::client,
                               [self, &stream, &tally, who, then](const beast::error_code& ec) {
                                 if (!ec) return then();
                                 tally.Fail(who + " handshake", ec.message());
                                 beast::error_code ignored;
                                 stream.next_layer().close(ignored);
                               });
      });
}

// One well-behaved client on its own strand: login, lobby, two credits, balance, over one
// kept-alive TLS connection.
class Player : public std::enable_shared_from_this<Player> {
 public:
  Player(asio::io_context& io, ssl::context& tls, const devserver::DevBackend& backend,
         Tally& tally, int number)
      : stream_(asio::make_strand(io), tls),
        tally_(tally),
        number_(number),
        host_(backend.server().HostName()),
        port_(backend.server().Port()) {}

  // Opens the socket now, so it exists before the descriptor limit is lowered.
  void OpenSocket() { stream_.next_layer().open(tcp::v4()); }

  void Start() {
    auto self = shared_from_this();
    ConnectThen(self, stream_, host_, port_, tally_, "client", [self] { self->Login(); });
  }

 private:
  using Next = std::function<void(const json&)>;

  void Login() {
    json body = {{"provider", "guest"},
                 {"device", {{"deviceId", "load-device-" + std::to_string(number_ % kPlayers)}}}};
    Call("POST", "/api/auth/login", body.dump(), [this](const json& login) {
      token_ = login["tokens"]["accessToken"];
      playerId_ = login["playerId"];
      Call("GET", "/api/lobby", "", [this](const json&) { Credit(2); });
    });
  }

  void Credit(int left) {
    if (left == 0) {
      Call("GET", "/api/wallet/balance", "", [this](const json&) { Done(); });
      return;
    }
    int amount = 1 + (number_ * 7 + left) % 97;
    Call("POST", "/api/wallet/demo-credit", json{{"amount", amount}}.dump(),
         [this, amount, left](const json&) {
           {
             std::lock_guard lock(tally_.mutex);
             tally_.credited[playerId_] += amount;
           }
           Credit(left - 1);
         });
  }

  void Call(const char* method, const std::string& target, std::string body, Next next) {
    request_ = {};
    request_.method_string(method);
    request_.target(target);
    request_.version(11);
    request_.set(http::field::host, host_ + ":" + std::to_string(port_));
    request_.set(http::field::accept, "application/json");
    if (!token_.empty()) request_.set(http::field::authorization, "Bearer " + token_);
    if (!body.empty()) request_.set(http::field::content_type, "application/json");
    request_.body() = std::move(body);
    request_.prepare_payload();
    started_ = Clock::now();
    http::async_write(
        stream_, request_,
        [self = shared_from_this(), next = std::move(next)](const beast::error_code& ec,
                                                            std::size_t) mutable {
          if (ec) return self->Fail("write", ec.message());
          self->response_ = {};
          http::async_read(
              self->stream_, self->buffer_, self->response_,
              [self, next = std::move(next)](const beast::error_code& ec, std::size_t) {
                if (ec) return self->Fail("read", ec.message());
                double took = std::chrono::duration<double>(Clock::now() - self->started_).count();
                if (self->response_.result_int() != 200)
                  return self->Fail("status " + std::to_string(self->response_.result_int()),
                                    self->response_.body());
                {
                  std::lock_guard lock(self->tally_.mutex);
                  self->tally_.latencies.push_back(took);
                }
                next(json::parse(self->response_.body()));
              });
        });
  }

  void Done() {
    {
      std::lock_guard lock(tally_.mutex);
      ++tally_.finished;
    }
    beast::error_code ec;
    stream_.next_layer().shutdown(tcp::socket::shutdown_both, ec);
    stream_.next_layer().close(ec);
  }

  void Fail(const std::string& kind, const std::string& detail) {
    tally_.Fail(kind, detail);
    beast::error_code ec;
    stream_.next_layer().close(ec);
  }

  Stream stream_;
  Tally& tally_;
  int number_;
  std::string host_;
  unsigned short port_;
  std::string token_, playerId_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  http::response<http::string_body> response_;
  Clock::time_point started_;
};

// A client that sends one broken or oversized request and expects the matching refusal.
class Vandal : public std::enable_shared_from_this<Vandal> {
 public:
  Vandal(asio::io_context& io, ssl::context& tls, const devserver::DevBackend& backend,
         Tally& tally, int kind)
      : stream_(asio::make_strand(io), tls),
        tally_(tally),
        kind_(kind),
        host_(backend.server().HostName()),
        port_(backend.server().Port()) {}

  void Start() {
    auto self = shared_from_this();
    ConnectThen(self, stream_, host_, port_, tally_, "vandal", [self] { self->Send(); });
  }

 private:
  void Send() {
    static const std::string kBodies[] = {
        std::string("\x01\x02 NOT HTTP AT ALL\r\n\r\n"),
        "POST /api/wallet/demo-credit HTTP/1.1\r\nHost: h\r\nContent-Length: 104857600\r\n\r\n",
        "GET /api/lobby HTTP/1.1\r\nHost: h\r\nX-Pad: " + std::string(40000, 'p') + "\r\n\r\n"};
    static const unsigned kExpected[] = {400, 413, 431};
    bytes_ = kBodies[kind_ % 3];
    expected_ = kExpected[kind_ % 3];
    asio::async_write(stream_, asio::buffer(bytes_),
                      [self = shared_from_this()](const beast::error_code&, std::size_t) {
                        // A refusal may come before all bytes are taken; read it either way.
                        http::async_read(
                            self->stream_, self->buffer_, self->response_,
                            [self](const beast::error_code& ec, std::size_t) { self->Check(ec); });
                      });
  }

  void Check(const beast::error_code& ec) {
    if (ec || response_.result_int() != expected_) {
      tally_.Fail("vandal " + std::to_string(expected_),
                  ec ? ec.message() : std::to_string(response_.result_int()));
    } else {
      std::lock_guard lock(tally_.mutex);
      ++tally_.refusedAsExpected;
    }
    beast::error_code ignored;
    stream_.next_layer().close(ignored);
  }

  Stream stream_;
  Tally& tally_;
  int kind_;
  unsigned expected_ = 0;
  std::string host_, bytes_;
  unsigned short port_;
  beast::flat_buffer buffer_;
  http::response<http::string_body> response_;
};

// Runs the clients on a few threads until all are done or the time is up; the seconds it took.
double RunAll(asio::io_context& io, double limitSeconds) {
  auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back(
        [&] { io.run_for(std::chrono::milliseconds(static_cast<long>(limitSeconds * 1000))); });
  for (auto& t : threads) t.join();
  double took = std::chrono::duration<double>(Clock::now() - start).count();
  io.restart();
  return took;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1));
  return values[index];
}

TEST(DevServerLoad, ManyClientsHeldAndBrokenConnectionsThenTooFewDescriptors) {
  devserver::DevBackend backend;
  asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  tls.load_verify_file(backend.server().CaFile());
  {
    tcp::socket warm(io);  // the client side's reactor descriptors exist from here on
    warm.open(tcp::v4());
  }
  const std::size_t baseline = OpenDescriptors();
  Tally tally;

  // Held connections: silent ones never shake hands, slow ones stop inside their headers.
  std::vector<std::unique_ptr<tcp::socket>> silent;
  std::vector<std::unique_ptr<ssl::stream<tcp::socket>>> slow;
  for (int i = 0; i < kHeld / 2; ++i) {
    silent.push_back(std::make_unique<tcp::socket>(io));
    silent.back()->connect({asio::ip::make_address("127.0.0.1"), backend.server().Port()});
  }
  for (int i = 0; i < kHeld / 2; ++i) {
    auto stream = std::make_unique<ssl::stream<tcp::socket>>(io, tls);
    stream->next_layer().connect({asio::ip::make_address("127.0.0.1"), backend.server().Port()});
    SSL_set_tlsext_host_name(stream->native_handle(), backend.server().HostName().c_str());
    stream->handshake(ssl::stream_base::client);
    asio::write(*stream, asio::buffer(std::string("GET /api/lobby HTTP/1.1\r\nHost: h\r\nX-Slo")));
    slow.push_back(std::move(stream));
  }

  // Wave one: every well-behaved client at once, vandals among them.
  std::size_t vandals = 0;
  for (int i = 0; i < kClients; ++i) {
    std::make_shared<Player>(io, tls, backend, tally, i)->Start();
    vandals += i % (kClients / kGarbage) == 0 ? 1 : 0;
    if (i % (kClients / kGarbage) == 0)
      std::make_shared<Vandal>(io, tls, backend, tally, i)->Start();
  }
  double took = RunAll(io, 90);
  std::vector<double> latencies;
  {
    std::lock_guard lock(tally.mutex);
    latencies = tally.latencies;
  }
  EXPECT_EQ(tally.finished, static_cast<std::size_t>(kClients));
  std::printf(
      "[load] %d clients, %zu requests in %.2f s: %.0f requests/s, p50 %.1f ms, p99 %.1f ms\n",
      kClients, latencies.size(), took, static_cast<double>(latencies.size()) / took,
      1000 * Percentile(latencies, 0.5), 1000 * Percentile(latencies, 0.99));
  RecordProperty("requests_per_second",
                 static_cast<int>(static_cast<double>(latencies.size()) / took));
  RecordProperty("p99_ms", static_cast<int>(1000 * Percentile(latencies, 0.99)));

  // Wave two: the sockets exist, then the limit leaves the server room for a few connections
  // only; it must go on taking them as others finish.
  std::vector<std::shared_ptr<Player>> squeezed;
  for (int i = 0; i < kSqueezed; ++i) {
    squeezed.push_back(std::make_shared<Player>(io, tls, backend, tally, kClients + i));
    squeezed.back()->OpenSocket();
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = OpenDescriptors() + 16;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  for (auto& player : squeezed) player->Start();
  squeezed.clear();
  double squeezedTook = RunAll(io, 90);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  std::printf(
      "[load] %d clients with %llu descriptors allowed: done in %.2f s, %zu accepts "
      "failed and were tried again\n",
      kSqueezed, static_cast<unsigned long long>(low.rlim_cur), squeezedTook,
      backend.server().AcceptFailures());
  EXPECT_GT(backend.server().AcceptFailures(), 0u);  // the limit did bite

  EXPECT_EQ(tally.finished, static_cast<std::size_t>(kClients + kSqueezed));
  EXPECT_EQ(tally.refusedAsExpected, vandals);
  EXPECT_EQ(tally.failed, 0u);
  for (const auto& [kind, detail] : tally.failures)
    ADD_FAILURE() << kind << ": " << detail.substr(0, 200);

  // No credit was lost: each shared wallet holds its start balance plus what was answered 200.
  backend.state().With([&](devserver::BackendState& state) {
    for (const auto& [playerId, credits] : tally.credited) {
      const devserver::Player* player = state.FindPlayer(playerId);
      EXPECT_NE(player, nullptr);
      if (player) {
        EXPECT_DOUBLE_EQ(player->cash, 100 + credits) << playerId;
      }
    }
    return 0;
  });
  EXPECT_EQ(tally.credited.size(), static_cast<std::size_t>(kPlayers));

  // The held connections go; then every descriptor comes back.
  silent.clear();
  slow.clear();
  auto until = Clock::now() + std::chrono::seconds(10);
  while ((backend.server().OpenConnections() > 0 || OpenDescriptors() > baseline) &&
         Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(backend.server().OpenConnections(), 0u);
  EXPECT_EQ(OpenDescriptors(), baseline);
}

namespace held {

// One connection held open in one of the ways a careless or hostile client holds it; `Ready`
// is told once it is in place (or what went wrong). Its strand is its own.
class Held : public std::enable_shared_from_this<Held> {
 public:
  enum class Kind { SilentTcp, PartialHello, SlowHeaders, IdleAfterAnswer, SessionSocket };
  using Ready = std::function<void(const std::string& failure)>;

  Held(asio::io_context& io, ssl::context& tls, const devserver::Server& server, Kind kind,
       int number, Ready ready)
      : stream_(asio::make_strand(io), tls),
        kind_(kind),
        number_(number),
        host_(server.HostName()),
        port_(server.Port()),
        ready_(std::move(ready)) {}

  void Start() {
    stream_.next_layer().async_connect({asio::ip::make_address("127.0.0.1"), port_},
                                       [self = shared_from_this()](const beast::error_code& ec) {
                                         if (ec) return self->Done("connect: " + ec.message());
                                         self->Connected();
                                       });
  }

  void Close() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->stream_.next_layer().close(ec);
    });
  }

 private:
  void Done(const std::string& failure) {
    if (auto ready = std::move(ready_)) ready(failure);
  }

  void Connected() {
    auto self = shared_from_this();
    if (kind_ == Kind::SilentTcp) return Done("");
    if (kind_ == Kind::PartialHello) {
      // The first bytes of a TLS record that announces a ClientHello, and no more.
      bytes_ = std::string("\x16\x03\x01\x02\x00\x01", 6);
      return asio::async_write(stream_.next_layer(), asio::buffer(bytes_),
                               [self](const beast::error_code& ec, std::size_t) {
                                 self->Done(ec ? "hello: " + ec.message() : "");
                               });
    }
    SSL_set_tlsext_host_name(stream_.native_handle(), host_.c_str());
    stream_.async_handshake(ssl::stream_base::client, [self](const beast::error_code& ec) {
      if (ec) return self->Done("handshake: " + ec.message());
      self->Shaken();
    });
  }

  void Shaken() {
    auto self = shared_from_this();
    switch (kind_) {
      case Kind::SlowHeaders:
        bytes_ = "GET /api/lobby HTTP/1.1\r\nHost: h\r\nX-Slow: ";
        return asio::async_write(stream_, asio::buffer(bytes_),
                                 [self](const beast::error_code& ec, std::size_t) {
                                   self->Done(ec ? "headers: " + ec.message() : "");
                                 });
      case Kind::IdleAfterAnswer:
        return Exchange("GET /content/catalog.json HTTP/1.1\r\nHost: h\r\n\r\n",
                        [self](const json&) { self->Done(""); });
      case Kind::SessionSocket: {
        std::string login = json{{"provider", "guest"},
                                 {"device", {{"deviceId", "held-" + std::to_string(number_)}}}}
                                .dump();
        return Exchange(
            "POST /api/auth/login HTTP/1.1\r\nHost: h\r\nContent-Type: "
            "application/json\r\nContent-Length: " +
                std::to_string(login.size()) + "\r\n\r\n" + login,
            [self](const json& answer) { self->OpenSocket(answer["tokens"]["accessToken"]); });
      }
      default:
        return Done("");
    }
  }

  void Exchange(std::string request, std::function<void(const json&)> next) {
    bytes_ = std::move(request);
    auto self = shared_from_this();
    asio::async_write(
        stream_, asio::buffer(bytes_),
        [self, next = std::move(next)](const beast::error_code& ec, std::size_t) mutable {
          if (ec) return self->Done("write: " + ec.message());
          http::async_read(
              self->stream_, self->buffer_, self->response_,
              [self, next = std::move(next)](const beast::error_code& ec, std::size_t) {
                if (ec) return self->Done("read: " + ec.message());
                if (self->response_.result_int() != 200)
                  return self->Done("status " + std::to_string(self->response_.result_int()));
                next(json::parse(self->response_.body()));
              });
        });
  }

  void OpenSocket(const std::string& token) {
    ws_.emplace(stream_);
    auto self = shared_from_this();
    ws_->async_handshake(
        host_ + ":" + std::to_string(port_), "/ws/session",
        [self, token](const beast::error_code& ec) {
          if (ec) return self->Done("upgrade: " + ec.message());
          self->bytes_ = json{{"type", "connect.authenticate"}, {"accessToken", token}}.dump();
          self->ws_->async_write(asio::buffer(self->bytes_), [self](const beast::error_code& ec,
                                                                    std::size_t) {
            if (ec) return self->Done("authenticate: " + ec.message());
            self->buffer_.clear();
            self->ws_->async_read(self->buffer_, [self](const beast::error_code& ec, std::size_t) {
              if (ec) return self->Done("authenticated: " + ec.message());
              auto answer = json::parse(beast::buffers_to_string(self->buffer_.data()));
              self->Done(answer["type"] == "connect.authenticated"
                             ? ""
                             : "authenticated: " + answer.dump());
            });
          });
        });
  }

  Stream stream_;
  Kind kind_;
  int number_;
  std::string host_;
  unsigned short port_;
  Ready ready_;
  std::string bytes_;
  beast::flat_buffer buffer_;
  http::response<http::string_body> response_;
  std::optional<websocket::stream<Stream&>> ws_;
};

// A count from the environment (for runs at full size), else the given one.
int Count(const char* name, int otherwise) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoi(text) : otherwise;
}

}  // namespace held

// Thousands of connections that send nothing, stop inside their TLS hello or their headers, or sit
// idle after an answer, and hundreds of authenticated session sockets: an ordinary client,
// connecting afresh for each request, is still answered at once. (MERVALO_LOAD_IDLE and
// MERVALO_LOAD_SOCKETS set other counts; both sides live in this process, so the descriptor
// limit bounds them.)
TEST(DevServerLoad, HeldConnectionsByTheThousandLeaveAnOrdinaryClientAnsweredAtOnce) {
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  limit.rlim_cur = limit.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  int idle = held::Count("MERVALO_LOAD_IDLE", 1000 / kScale);
  int sockets = held::Count("MERVALO_LOAD_SOCKETS", 200 / kScale);
  // Two descriptors per connection (both ends are here), and room for everything else.
  const double room = (static_cast<double>(limit.rlim_cur) - OpenDescriptors() - 400) / 2;
  if (idle + sockets > room) {
    double shrink = room / (idle + sockets);
    idle = static_cast<int>(idle * shrink);
    sockets = static_cast<int>(sockets * shrink);
  }

  devserver::ServerOptions options;
  options.idleTimeoutSeconds = options.headerTimeoutSeconds = options.bodyTimeoutSeconds = 300;
  devserver::DevBackend backend(options);
  asio::io_context io;
  ssl::context tls(ssl::context::tls_client);
  auto work = asio::make_work_guard(io);
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) threads.emplace_back([&] { io.run(); });

  // Opens them a few hundred at a time (the listen queue is not the subject here).
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<held::Held>> all;
  std::map<std::string, int> failures;
  int ready = 0, started = 0;
  const int total = idle + sockets;
  std::function<void()> startNext = [&] {
    using Kind = held::Held::Kind;
    static constexpr Kind kIdleKinds[] = {Kind::SilentTcp, Kind::PartialHello, Kind::SlowHeaders,
                                          Kind::IdleAfterAnswer};
    int n = started++;
    Kind kind = n < sockets ? Kind::SessionSocket : kIdleKinds[n % 4];
    auto connection = std::make_shared<held::Held>(io, tls, backend.server(), kind, n,
                                                   [&](const std::string& failure) {
                                                     std::lock_guard lock(mutex);
                                                     ++ready;
                                                     if (!failure.empty()) ++failures[failure];
                                                     if (started < total) startNext();
                                                     changed.notify_all();
                                                   });
    all.push_back(connection);
    connection->Start();
  };
  auto openStart = Clock::now();
  {
    std::unique_lock lock(mutex);
    while (started < std::min(total, 256)) startNext();
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(120), [&] { return ready == total; }))
        << ready << " of " << total << " in place";
    for (const auto& [failure, count] : failures) ADD_FAILURE() << count << " x " << failure;
  }
  double opening = std::chrono::duration<double>(Clock::now() - openStart).count();
  EXPECT_GE(backend.server().OpenConnections(), static_cast<std::size_t>(total));

  // The ordinary client: a new connection (TLS handshake included) for every request.
  std::vector<double> latencies;
  for (int i = 0; i < 200; ++i) {
    auto start = Clock::now();
    devtest::TestClient client(backend.server());
    ASSERT_TRUE(client.Connect(10)) << i;
    ASSERT_TRUE(client.Send("GET /api/config/bootstrap HTTP/1.1\r\nHost: h\r\n\r\n")) << i;
    auto reply = client.Read(10);
    ASSERT_TRUE(reply) << i;
    EXPECT_EQ(reply->status, 200) << i;
    latencies.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::printf(
      "[load] %d idle or slow connections and %d session sockets held (opened in %.2f s): an "
      "ordinary client's requests on fresh connections: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n",
      idle, sockets, opening, 1000 * Percentile(latencies, 0.5), 1000 * Percentile(latencies, 0.99),
      1000 * Percentile(latencies, 1));
  RecordProperty("held_p99_ms", static_cast<int>(1000 * Percentile(latencies, 0.99)));
  EXPECT_LT(Percentile(latencies, 0.99), 2.0);  // generous: a thread per connection took 10 s
  EXPECT_GE(backend.server().OpenConnections(), static_cast<std::size_t>(total));
  EXPECT_EQ(backend.sessionSocket().ConnectionCount(), static_cast<std::size_t>(sockets));

  for (auto& connection : all) connection->Close();
  all.clear();
  work.reset();
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(
      devtest::EventuallyWithin(10, [&] { return backend.server().OpenConnections() == 0; }));
}

}  // namespace
