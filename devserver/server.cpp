// Server core: listener, TLS sessions, request parsing with byte capture, routing and scripts.
// Synchronous Asio sockets, one thread per connection (up to the cap), every socket on one
// io_context whose thread runs the WebSocket sessions' async operations. A watchdog thread shuts
// down connections past their deadline and joins finished threads. Stop() wakes every blocked
// call by shutting the sockets down.

#include "devserver/server.h"

#include <sys/socket.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "devserver/request_log.h"
#include "devserver/tls_identity.h"

namespace devserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

namespace {

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  if (path.empty() || path[0] != '/') return segments;
  while (start <= path.size()) {
    auto slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    segments.emplace_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return segments;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string DecodeUrl(std::string_view text, bool plusIsSpace) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

const platform::HttpHeader* Request::Header(std::string_view name) const {
  return platform::FindHeader(headers, name);
}

std::optional<std::string> Request::Query(std::string_view name) const {
  std::string_view rest = query;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    auto eq = pair.find('=');
    if (DecodeUrl(pair.substr(0, eq), true) == name) {
      return eq == std::string_view::npos ? std::string() : DecodeUrl(pair.substr(eq + 1), true);
    }
  }
  return std::nullopt;
}

std::string Request::BearerToken() const {
  const auto* header = Header("Authorization");
  if (!header || header->value.size() <= 7 || !EqualNoCase(header->value.substr(0, 7), "Bearer "))
    return {};
  return header->value.substr(7);
}

Response Response::Json(int status, const nlohmann::json& value) {
  return {status, value.dump(), {}};
}

Response Response::Error(int status, std::string_view message) {
  return Json(status, nlohmann::json{{"message", message}});
}

Response Response::Empty(int status) { return {status, {}, {}}; }

// The state a WebSocketPeer posts to; the stream lives only while the connection is served.
// Work reaches the session on the server's I/O thread. Every posted task and every operation in
// flight is counted, so the connection's own thread knows when none can touch the stream any
// more: once the session has ended and the count is zero (or the server stops with nothing in
// flight), the session is finished and posting does nothing.
struct WebSocketPeer::Impl : std::enable_shared_from_this<WebSocketPeer::Impl> {
  virtual ~Impl() = default;
  virtual void DoSend(std::string text) = 0;
  virtual void DoClose(int code, std::string reason) = 0;
  virtual void DoStopReading() = 0;

  void Post(std::function<void(Impl&)> work) {
    std::lock_guard lock(mutex);
    if (finished) return;
    if (!started) {
      early.push_back(std::move(work));  // runs once the handshake answer is out
      return;
    }
    ++pending;
    asio::post(*io, [self = shared_from_this(), work = std::move(work)] {
      work(*self);
      self->Done();
    });
  }
  // Counts an operation the session starts on the I/O thread; Done() when its handler ends.
  void Begin() {
    std::lock_guard lock(mutex);
    ++pending;
  }
  void Done() {
    std::lock_guard lock(mutex);
    --pending;
    if (pending == 0 && (ended || stopping)) Finish();
  }
  // The session needs no more I/O; it finishes once nothing is in flight.
  void Release() {
    std::lock_guard lock(mutex);
    ended = true;
    if (pending == 0) Finish();
  }
  void Wake() {
    std::lock_guard lock(mutex);
    stopping = true;
    if (pending == 0) Finish();
  }
  void Finish() {
    finished = true;
    open = false;
    early.clear();
    finishedChanged.notify_all();
  }

  std::mutex mutex;
  std::condition_variable finishedChanged;
  asio::io_context* io = nullptr;
  bool started = false, ended = false, stopping = false, finished = false;
  int pending = 0;
  std::vector<std::function<void(Impl&)>> early;
  std::atomic<bool> open{false};
};

void WebSocketPeer::SendText(std::string text) {
  impl_->Post([text = std::move(text)](Impl& peer) { peer.DoSend(text); });
}
void WebSocketPeer::Close(int code, std::string reason) {
  impl_->Post([code, reason = std::move(reason)](Impl& peer) { peer.DoClose(code, reason); });
}
void WebSocketPeer::StopReading() {
  impl_->Post([](Impl& peer) { peer.DoStopReading(); });
}
bool WebSocketPeer::IsOpen() const { return impl_->open; }

namespace {

// Serves one upgraded connection with async operations on the server's I/O thread: one read loop,
// and a write queue the peer's calls feed. `touched` is called whenever a message arrives (the
// idle time-out starts again).
template <class Stream>
class WebSocketSession final : public WebSocketPeer::Impl {
 public:
  WebSocketSession(Stream& stream, const WebSocketHandlers& handlers, std::mutex& handlerMutex,
                   std::function<void()> touched)
      : handlers_(handlers), handlerMutex_(handlerMutex), touched_(std::move(touched)) {
    ws_.emplace(stream);
  }

  // The handler learns of the connection before the handshake answer goes out, so a client that
  // sees its connection open can count on the server knowing it; what it sends meanwhile waits.
  // Returns once the session is finished.
  void Run(asio::io_context& context, const http::request<http::string_body>& upgrade,
           const Request& request, std::atomic<bool>& stopping) {
    peer_ = std::make_shared<WebSocketPeer>(shared_from_this());
    io = &context;
    open = true;
    if (handlers_.opened) {
      std::lock_guard lock(handlerMutex_);
      handlers_.opened(peer_, request);
    }
    beast::error_code ec;
    ws_->accept(upgrade, ec);
    if (ec || stopping) {
      if (ec) Ended(ec);
      Release();
    } else if (std::lock_guard lock(mutex); !finished) {
      started = true;
      pending += 1 + static_cast<int>(early.size());
      asio::post(context, [self = Self()] {
        self->Read();
        self->Done();
      });
      for (auto& work : early) {
        asio::post(context, [self = Self(), work = std::move(work)] {
          work(*self);
          self->Done();
        });
      }
      early.clear();
    }
    {
      std::unique_lock lock(mutex);
      finishedChanged.wait(lock, [&] { return finished; });
    }
    ws_.reset();
    peer_.reset();  // the peer holds this session: no cycle once the connection has ended
  }

  void DoSend(std::string text) override { Queue({false, 0, std::move(text)}); }
  void DoClose(int code, std::string reason) override { Queue({true, code, std::move(reason)}); }
  // Cancels the read in flight, so not even a close frame is answered; the connection stays up
  // until the server stops. (Cancelling also drops a write in flight.)
  void DoStopReading() override {
    stopReading_ = true;
    beast::error_code ec;
    if (ws_) beast::get_lowest_layer(*ws_).cancel(ec);
  }

 private:
  struct Outgoing {
    bool close;
    int code;
    std::string text;
  };

  void Read() {
    buffer_.clear();
    Begin();
    ws_->async_read(buffer_, [self = Self()](const beast::error_code& ec, std::size_t) {
      self->OnRead(ec);
      self->Done();
    });
  }

  void OnRead(const beast::error_code& ec) {
    if (ec && stopReading_ && ec == asio::error::operation_aborted) return;
    if (ec) return Ended(ec);
    if (touched_) touched_();
    std::string text = beast::buffers_to_string(buffer_.data());
    if (handlers_.message) {
      std::lock_guard lock(handlerMutex_);
      try {
        handlers_.message(peer_, text, !ws_->got_text());
      } catch (const std::exception&) {
        // A failing handler loses that message only; the connection goes on.
      }
    }
    if (!stopReading_) Read();
  }

  void Ended(const beast::error_code& ec) {
    open = false;
    if (handlers_.closed) {
      int code = ec == websocket::error::closed ? static_cast<int>(ws_->reason().code) : 0;
      const auto& text = ws_->reason().reason;
      std::string reason = code != 0 ? std::string(text.data(), text.size()) : std::string();
      std::lock_guard lock(handlerMutex_);
      try {
        handlers_.closed(peer_, code, reason);
      } catch (const std::exception&) {
        // The connection is over either way.
      }
    }
    Release();  // finished once the writes in flight are done
  }

  void Queue(Outgoing outgoing) {
    if (!ws_ || closing_) return;
    queue_.push_back(std::move(outgoing));
    if (!writing_) WriteNext();
  }

  void WriteNext() {
    if (queue_.empty() || !ws_) {
      writing_ = false;
      return;
    }
    writing_ = true;
    Outgoing& next = queue_.front();
    auto self = Self();
    Begin();
    if (next.close) {
      closing_ = true;
      websocket::close_reason reason(static_cast<websocket::close_code>(next.code),
                                     beast::string_view(next.text).substr(0, 123));
      ws_->async_close(reason, [self](const beast::error_code&) {
        self->queue_.clear();
        self->writing_ = false;
        self->Release();
        self->Done();
      });
      return;
    }
    ws_->text(true);
    ws_->async_write(asio::buffer(next.text), [self](const beast::error_code& ec, std::size_t) {
      self->queue_.pop_front();
      if (ec) {
        self->queue_.clear();
        self->writing_ = false;
      } else {
        self->WriteNext();
      }
      self->Done();
    });
  }

  std::shared_ptr<WebSocketSession> Self() {
    return std::static_pointer_cast<WebSocketSession>(shared_from_this());
  }

  const WebSocketHandlers& handlers_;
  std::mutex& handlerMutex_;
  std::function<void()> touched_;
  std::optional<websocket::stream<Stream&>> ws_;
  std::shared_ptr<WebSocketPeer> peer_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  bool writing_ = false, closing_ = false, stopReading_ = false;
};

using Clock = std::chrono::steady_clock;

Clock::duration Seconds(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// An answer the server itself gives (errors, 100 Continue), written whole.
std::string PlainAnswer(int status, const std::string& reason, const std::string& json) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n";
  if (json.empty()) return text + "\r\n";
  return text + "Content-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(json.size()) + "\r\nConnection: close\r\n\r\n" + json;
}

}  // namespace

struct Server::Impl {
  struct RouteEntry {
    std::string method;
    std::vector<std::string> pattern;
    Handler handler;
  };
  // What the watchdog does when a connection's deadline passes.
  enum class Expiry { None, Close, StopReading };
  struct Connection {
    std::thread thread;
    bool finished = false;
    int fd = -1;  // -1 once closed
    Clock::time_point deadline = Clock::time_point::max();
    Expiry expiry = Expiry::None;
    bool timedOut = false;
    std::shared_ptr<WebSocketPeer::Impl> session;
  };

  ServerOptions options;
  std::unique_ptr<TlsIdentity> identity;
  std::unique_ptr<asio::ssl::context> tlsContext;
  asio::io_context io;  // every socket's; runs WebSocket sessions on ioThread
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> ioWork;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread acceptThread, watchThread, ioThread;
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;  // guards everything below
  std::condition_variable wake;
  std::vector<RouteEntry> routes;
  std::map<std::string, WebSocketHandlers> webSocketRoutes;  // by path
  std::map<std::pair<std::string, std::string>, Script> scripts;
  std::unique_ptr<RequestLog> log;
  std::list<Connection> connections;
  std::size_t openConnections = 0;
  std::atomic<std::size_t> acceptFailures{0};

  std::mutex handlerMutex;  // handlers run one at a time

  // Waits `delay` or until the server stops; false once stopping.
  bool Pause(Clock::duration delay) {
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, delay, [&] { return stopping.load(); });
  }

  void Accept() {
    auto backoff = std::chrono::milliseconds(5);
    while (!stopping) {
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || openConnections < options.maxConnections; });
        if (stopping) break;
      }
      beast::error_code ec;
      tcp::socket socket(io);
      acceptor.accept(socket, ec);
      if (ec) {
        // Out of descriptors, memory or buffers, or a connection reset before it was taken:
        // none of these ends accepting. Wait a little (longer each time) and try again.
        ++acceptFailures;
        if (!Pause(backoff)) break;
        backoff = std::min(backoff * 2, std::chrono::milliseconds(200));
        continue;
      }
      backoff = std::chrono::milliseconds(5);
      // An answer goes out in several writes (TLS records, header then body): without this the
      // later ones wait for the client's delayed acknowledgement of the first (about 40 ms).
      socket.set_option(tcp::no_delay(true), ec);
      std::lock_guard lock(mutex);
      if (stopping) break;  // checked under the lock, so Stop() sees every connection it must wake
      auto& connection = connections.emplace_back();
      connection.fd = socket.native_handle();
      ++openConnections;
      try {
        connection.thread = std::thread([this, &connection, s = std::move(socket)]() mutable {
          try {
            Serve(s, connection);
          } catch (const std::exception&) {
            // A connection's failure (no memory for TLS, ...) ends that connection only.
          }
          Closed(s, connection);
        });
      } catch (const std::system_error&) {
        // No thread to serve it: the connection is closed (socket's destructor) and forgotten.
        --openConnections;
        connections.pop_back();
      }
    }
  }

  // Gives the descriptor back at once and lets the accept loop and the watchdog know.
  void Closed(tcp::socket& socket, Connection& connection) {
    beast::error_code ec;
    {
      // The number may be reused once closed: Stop() and the watchdog must no longer touch it.
      std::lock_guard lock(mutex);
      connection.fd = -1;
      connection.session.reset();
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
    std::lock_guard lock(mutex);
    connection.finished = true;
    --openConnections;
    wake.notify_all();
  }

  // Closes connections past their deadline and joins the threads of finished ones.
  void Watch() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      auto now = Clock::now();
      std::list<Connection> finished;
      for (auto it = connections.begin(); it != connections.end();) {
        if (it->finished) {
          auto next = std::next(it);
          finished.splice(finished.end(), connections, it);
          it = next;
          continue;
        }
        if (it->fd >= 0 && it->expiry != Expiry::None && it->deadline <= now) {
          it->timedOut = true;
          if (it->expiry == Expiry::StopReading) {
            // Reading ends; the connection may still answer 408, within one more second.
            ::shutdown(it->fd, SHUT_RD);
            it->expiry = Expiry::Close;
            it->deadline = now + std::chrono::seconds(1);
          } else {
            ::shutdown(it->fd, SHUT_RDWR);
            it->expiry = Expiry::None;
          }
        }
        ++it;
      }
      if (!finished.empty()) {
        lock.unlock();
        for (auto& connection : finished) connection.thread.join();
        lock.lock();
      }
      // Sleeps until the nearest deadline, at most 50 ms (a new deadline is never nearer than
      // the shortest time-out, so that is as late as an expiry can be noticed).
      auto nearest = now + std::chrono::milliseconds(50);
      for (const auto& connection : connections)
        if (connection.expiry != Expiry::None) nearest = std::min(nearest, connection.deadline);
      wake.wait_until(lock, std::max(nearest, now + std::chrono::milliseconds(1)),
                      [&] { return stopping.load(); });
    }
  }

  void SetDeadline(Connection& connection, double seconds, Expiry expiry) {
    std::lock_guard lock(mutex);
    if (connection.timedOut) return;
    connection.expiry = expiry;
    connection.deadline =
        expiry == Expiry::None ? Clock::time_point::max() : Clock::now() + Seconds(seconds);
  }

  bool TimedOut(Connection& connection) {
    std::lock_guard lock(mutex);
    return connection.timedOut;
  }

  void Serve(tcp::socket& socket, Connection& connection) {
    beast::error_code ec;
    if (options.tls) {
      SetDeadline(connection, options.headerTimeoutSeconds, Expiry::Close);
      asio::ssl::stream<tcp::socket&> stream(socket, *tlsContext);
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec) ServeRequests(stream, connection);
    } else {
      ServeRequests(socket, connection);
    }
  }

  template <class Stream>
  void WriteAll(Stream& stream, Connection& connection, const std::string& bytes) {
    SetDeadline(connection, options.bodyTimeoutSeconds, Expiry::Close);
    beast::error_code ec;
    asio::write(stream, asio::buffer(bytes), ec);
  }

  template <class Stream>
  void Refuse(Stream& stream, Connection& connection, int status, const std::string& reason,
              const std::string& message) {
    WriteAll(stream, connection,
             PlainAnswer(status, reason, nlohmann::json{{"message", message}}.dump()));
  }

  template <class Stream>
  void ServeRequests(Stream& stream, Connection& connection) {
    beast::flat_buffer buffer;
    while (!stopping) {
      http::request_parser<http::string_body> parser;
      parser.eager(true);
      parser.body_limit(options.maxBodyBytes);
      parser.header_limit(static_cast<std::uint32_t>(options.maxHeaderBytes));
      std::string raw;
      beast::error_code ec;
      bool needMore = buffer.size() == 0, headerTimed = false;
      SetDeadline(connection, options.idleTimeoutSeconds, Expiry::Close);
      while (!parser.is_done()) {
        if (needMore) {
          std::size_t n = stream.read_some(buffer.prepare(16 * 1024), ec);
          if (ec) {
            // Closed, reset, shut down or timed out: a half-received request hears why.
            if ((!raw.empty() || buffer.size() > 0) && TimedOut(connection))
              Refuse(stream, connection, 408, "Request Timeout", "Request timeout");
            return;
          }
          buffer.commit(n);
        }
        if (!headerTimed) {
          // From a request's first byte its headers have the header time-out.
          headerTimed = true;
          SetDeadline(connection, options.headerTimeoutSeconds, Expiry::StopReading);
        }
        bool headerWasDone = parser.is_header_done();
        std::size_t used = parser.put(buffer.data(), ec);
        raw.append(static_cast<const char*>(buffer.data().data()), used);
        buffer.consume(used);
        if (ec == http::error::header_limit)
          return Refuse(stream, connection, 431, "Request Header Fields Too Large",
                        "Request headers too large");
        if (ec == http::error::body_limit)
          return Refuse(stream, connection, 413, "Payload Too Large", "Request body too large");
        if (ec && ec != http::error::need_more)
          return Refuse(stream, connection, 400, "Bad Request", "Malformed request");
        if (!headerWasDone && parser.is_header_done()) {
          SetDeadline(connection, options.bodyTimeoutSeconds, Expiry::StopReading);
          const auto& header = parser.get();
          auto expect = header[http::field::expect];
          if (!parser.is_done() && header.version() >= 11 &&
              beast::iequals(expect, "100-continue")) {
            WriteAll(stream, connection, PlainAnswer(100, "Continue", ""));
            SetDeadline(connection, options.bodyTimeoutSeconds, Expiry::StopReading);
          }
        }
        if (ec == http::error::need_more) {
          needMore = true;
          ec = {};
          continue;
        }
        needMore = buffer.size() == 0;
      }
      SetDeadline(connection, 0, Expiry::None);

      auto& message = parser.get();
      Request request;
      request.method = std::string(message.method_string());
      request.target = std::string(message.target());
      auto question = request.target.find('?');
      request.path = request.target.substr(0, question);
      if (question != std::string::npos) request.query = request.target.substr(question + 1);
      for (const auto& field : message) {
        request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
      }
      request.body = message.body();
      request.raw = std::move(raw);
      bool keepAlive = message.keep_alive();
      unsigned version = message.version();

      std::optional<Script> script;
      {
        std::lock_guard lock(mutex);
        log->Add(request);
        auto it = scripts.find({request.method, request.path});
        if (it != scripts.end() && it->second.times != 0) {
          script = it->second;
          if (it->second.times > 0) --it->second.times;
        }
      }

      if (script && script->kind == Script::Kind::Refuse) return;
      if (script && script->kind == Script::Kind::Stall) {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping.load(); });
        return;
      }
      if (script && script->delaySeconds > 0) {
        if (!Pause(Seconds(script->delaySeconds))) return;
      }

      if (!(script && script->answer) && websocket::is_upgrade(message)) {
        std::optional<WebSocketHandlers> handlers;
        {
          std::lock_guard lock(mutex);
          auto route = webSocketRoutes.find(request.path);
          if (route != webSocketRoutes.end()) handlers = route->second;
        }
        if (handlers) {
          ServeWebSocket(stream, connection, message, request, *handlers);
          return;
        }
      }

      Response response = script && script->answer ? *script->answer : Dispatch(request);

      http::response<http::string_body> out;
      out.version(version);
      out.result(static_cast<unsigned>(response.status));
      out.keep_alive(keepAlive);
      bool hasType = false;
      for (const auto& header : response.headers) {
        out.insert(header.name, header.value);
        hasType = hasType || EqualNoCase(header.name, "Content-Type");
      }
      if (!hasType && !response.body.empty())
        out.set(http::field::content_type, "application/json; charset=utf-8");
      out.body() = std::move(response.body);
      out.prepare_payload();
      SetDeadline(connection, options.bodyTimeoutSeconds, Expiry::Close);
      http::write(stream, out, ec);
      if (ec || !keepAlive) return;
    }
  }

  template <class Stream>
  void ServeWebSocket(Stream& stream, Connection& connection,
                      const http::request<http::string_body>& upgrade, const Request& request,
                      const WebSocketHandlers& handlers) {
    // A WebSocket connection is closed after the idle time with no message from its client.
    SetDeadline(connection, options.idleTimeoutSeconds, Expiry::Close);
    auto touched = [this, &connection] {
      SetDeadline(connection, options.idleTimeoutSeconds, Expiry::Close);
    };
    auto session =
        std::make_shared<WebSocketSession<Stream>>(stream, handlers, handlerMutex, touched);
    {
      std::lock_guard lock(mutex);
      connection.session = session;
    }
    session->Run(io, upgrade, request, stopping);
    std::lock_guard lock(mutex);
    connection.session.reset();
  }

  Response Dispatch(const Request& request) {
    std::vector<std::string> segments = SplitPath(request.path);
    Handler handler;
    std::vector<std::string> params;
    {
      std::lock_guard lock(mutex);
      for (const auto& route : routes) {
        if (route.method != request.method) continue;
        bool rest = !route.pattern.empty() && route.pattern.back() == "**";
        std::size_t fixed = rest ? route.pattern.size() - 1 : route.pattern.size();
        if (rest ? segments.size() < fixed : segments.size() != fixed) continue;
        std::vector<std::string> matched;
        bool ok = true;
        for (std::size_t i = 0; i < fixed && ok; ++i) {
          if (route.pattern[i] == "*") {
            matched.push_back(DecodeUrl(segments[i], true));
          } else {
            ok = route.pattern[i] == segments[i];
          }
        }
        if (ok && rest) {
          std::string tail;
          for (std::size_t i = fixed; i < segments.size(); ++i)
            tail += (i > fixed ? "/" : "") + segments[i];
          matched.push_back(DecodeUrl(tail, false));
        }
        if (ok) {
          handler = route.handler;
          params = std::move(matched);
          break;
        }
      }
    }
    if (!handler) return Response::Error(404, "Not found");
    Request routed = request;
    routed.params = std::move(params);
    std::lock_guard lock(handlerMutex);
    try {
      return handler(routed);
    } catch (const std::exception& e) {
      return Response::Error(500, std::string("Server error: ") + e.what());
    }
  }
};

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.options = std::move(options);
  if (s.options.hostNames.empty()) s.options.hostNames.emplace_back(platform::ProductionHost());
  s.log = std::make_unique<RequestLog>(s.options.requestLogSize, s.options.requestLogVerbatim,
                                       s.options.requestLogBodyBytes);
  if (s.options.tls) {
    s.identity = std::make_unique<TlsIdentity>(s.options.hostNames);
    s.tlsContext = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_server);
    s.tlsContext->set_options(asio::ssl::context::default_workarounds |
                              asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3 |
                              asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1);
    s.tlsContext->use_certificate_chain(asio::buffer(s.identity->ServerCertificatePem()));
    s.tlsContext->use_private_key(asio::buffer(s.identity->ServerKeyPem()),
                                  asio::ssl::context::pem);
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen();
  s.port = s.acceptor.local_endpoint().port();
  s.ioWork.emplace(s.io.get_executor());
  s.ioThread = std::thread([&s] {
    for (;;) {
      try {
        s.io.run();
        return;
      } catch (const std::exception&) {
        // What throws on the I/O thread ends only the work it came from; the thread goes on.
      }
    }
  });
  s.watchThread = std::thread([&s] { s.Watch(); });
  s.acceptThread = std::thread([&s] { s.Accept(); });
}

Server::~Server() { Stop(); }

void Server::Stop() {
  Impl& s = *impl_;
  if (s.stopping.exchange(true)) return;
  ::shutdown(s.acceptor.native_handle(), SHUT_RDWR);
  {
    std::lock_guard lock(s.mutex);
    for (auto& connection : s.connections) {
      if (connection.fd >= 0) ::shutdown(connection.fd, SHUT_RDWR);
      if (connection.session) connection.session->Wake();
    }
  }
  s.wake.notify_all();
  if (s.acceptThread.joinable()) s.acceptThread.join();
  if (s.watchThread.joinable()) s.watchThread.join();
  std::list<Impl::Connection> connections;
  {
    std::lock_guard lock(s.mutex);
    connections.swap(s.connections);
  }
  for (auto& connection : connections) connection.thread.join();
  s.ioWork.reset();
  if (s.ioThread.joinable()) s.ioThread.join();
  beast::error_code ec;
  s.acceptor.close(ec);
}

std::uint16_t Server::Port() const { return impl_->port; }

std::string Server::HostName() const { return impl_->options.hostNames.front(); }

std::string Server::BaseUrl() const {
  return std::string(impl_->options.tls ? "https://" : "http://") + HostName() + ":" +
         std::to_string(Port());
}

const std::string& Server::CaFile() const {
  static const std::string none;
  return impl_->identity ? impl_->identity->CaFile() : none;
}

platform::HttpSettings Server::ClientSettings() const {
  platform::HttpSettings settings;
  settings.caFile = CaFile();
  for (const auto& host : impl_->options.hostNames)
    settings.hostMappings.push_back({host, Port(), "127.0.0.1"});
  return settings;
}

void Server::Route(std::string method, std::string pattern, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  impl_->routes.push_back({std::move(method), SplitPath(pattern), std::move(handler)});
}

void Server::WebSocketRoute(std::string path, WebSocketHandlers handlers) {
  std::lock_guard lock(impl_->mutex);
  impl_->webSocketRoutes[std::move(path)] = std::move(handlers);
}

void Server::SetScript(std::string method, std::string path, Script script) {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts[{std::move(method), std::move(path)}] = std::move(script);
}

void Server::ClearScripts() {
  std::lock_guard lock(impl_->mutex);
  impl_->scripts.clear();
}

std::vector<Request> Server::Requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log->Entries();
}

std::size_t Server::RequestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log->Count();
}

void Server::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log->Clear();
}

std::size_t Server::AcceptFailures() const { return impl_->acceptFailures; }

std::size_t Server::OpenConnections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->openConnections;
}

}  // namespace devserver
