// Server core: listener, TLS sessions, request parsing with byte capture, routing and scripts.
// Synchronous Asio sockets, one thread per connection; Stop() wakes every blocked call by shutting
// the sockets down.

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
struct WebSocketPeer::Impl : std::enable_shared_from_this<WebSocketPeer::Impl> {
  virtual ~Impl() = default;
  virtual void DoSend(std::string text) = 0;
  virtual void DoClose(int code, std::string reason) = 0;
  virtual void DoStopReading() = 0;

  void Post(std::function<void(Impl&)> work) {
    std::lock_guard lock(mutex);
    if (!io) return;
    asio::post(*io, [self = shared_from_this(), work = std::move(work)] { work(*self); });
  }

  std::mutex mutex;
  asio::io_context* io = nullptr;  // none once the connection has ended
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

// Serves one upgraded connection with async operations on the connection's own context: one read
// loop, and a write queue the peer's calls feed.
template <class Stream>
class WebSocketSession final : public WebSocketPeer::Impl {
 public:
  WebSocketSession(Stream& stream, const WebSocketHandlers& handlers, std::mutex& handlerMutex)
      : handlers_(handlers), handlerMutex_(handlerMutex) {
    ws_.emplace(stream);
  }

  // The handler learns of the connection before the handshake answer goes out, so a client that
  // sees its connection open can count on the server knowing it; what it sends meanwhile waits.
  void Run(asio::io_context& context, const http::request<http::string_body>& upgrade,
           const Request& request, std::atomic<bool>& stopping) {
    peer_ = std::make_shared<WebSocketPeer>(shared_from_this());
    auto guard = asio::make_work_guard(context);
    guard_ = &guard;
    {
      std::lock_guard lock(mutex);
      io = &context;
    }
    open = true;
    if (handlers_.opened) {
      std::lock_guard lock(handlerMutex_);
      handlers_.opened(peer_, request);
    }
    beast::error_code ec;
    ws_->accept(upgrade, ec);
    if (ec) {
      Ended(ec);
    } else if (!stopping) {
      Read();
      context.run();
    }
    open = false;
    std::lock_guard lock(mutex);
    io = nullptr;
    guard_ = nullptr;
    ws_.reset();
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
    ws_->async_read(buffer_, [self = Self()](const beast::error_code& ec, std::size_t) {
      if (ec && self->stopReading_ && ec == asio::error::operation_aborted) return;
      if (ec) return self->Ended(ec);
      std::string text = beast::buffers_to_string(self->buffer_.data());
      if (self->handlers_.message) {
        std::lock_guard lock(self->handlerMutex_);
        self->handlers_.message(self->peer_, text, !self->ws_->got_text());
      }
      if (!self->stopReading_) self->Read();
    });
  }

  void Ended(const beast::error_code& ec) {
    open = false;
    if (handlers_.closed) {
      int code = ec == websocket::error::closed ? static_cast<int>(ws_->reason().code) : 0;
      const auto& text = ws_->reason().reason;
      std::string reason = code != 0 ? std::string(text.data(), text.size()) : std::string();
      std::lock_guard lock(handlerMutex_);
      handlers_.closed(peer_, code, reason);
    }
    if (guard_) guard_->reset();  // the context ends once the writes in flight are done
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
    if (next.close) {
      closing_ = true;
      websocket::close_reason reason(static_cast<websocket::close_code>(next.code),
                                     beast::string_view(next.text).substr(0, 123));
      ws_->async_close(reason, [self](const beast::error_code&) {
        self->queue_.clear();
        self->writing_ = false;
        if (self->guard_) self->guard_->reset();
      });
      return;
    }
    ws_->text(true);
    ws_->async_write(asio::buffer(next.text), [self](const beast::error_code& ec, std::size_t) {
      self->queue_.pop_front();
      if (ec) {
        self->queue_.clear();
        self->writing_ = false;
        return;
      }
      self->WriteNext();
    });
  }

  std::shared_ptr<WebSocketSession> Self() {
    return std::static_pointer_cast<WebSocketSession>(shared_from_this());
  }

  const WebSocketHandlers& handlers_;
  std::mutex& handlerMutex_;
  std::optional<websocket::stream<Stream&>> ws_;
  std::shared_ptr<WebSocketPeer> peer_;
  asio::executor_work_guard<asio::io_context::executor_type>* guard_ = nullptr;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  bool writing_ = false, closing_ = false, stopReading_ = false;
};

}  // namespace

struct Server::Impl {
  struct RouteEntry {
    std::string method;
    std::vector<std::string> pattern;
    Handler handler;
  };
  struct Connection {
    std::unique_ptr<asio::io_context> io;  // the connection's own, for WebSocket sessions
    std::thread thread;
    std::atomic<bool> finished{false};
    int fd = -1;
  };

  ServerOptions options;
  std::unique_ptr<TlsIdentity> identity;
  std::unique_ptr<asio::ssl::context> tlsContext;
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::uint16_t port = 0;
  std::thread acceptThread;
  std::atomic<bool> stopping{false};

  mutable std::mutex mutex;  // guards everything below
  std::condition_variable wake;
  std::vector<RouteEntry> routes;
  std::map<std::string, WebSocketHandlers> webSocketRoutes;  // by path
  std::map<std::pair<std::string, std::string>, Script> scripts;
  std::vector<Request> log;
  std::list<Connection> connections;

  std::mutex handlerMutex;  // handlers run one at a time

  void Accept() {
    while (!stopping) {
      beast::error_code ec;
      auto context = std::make_unique<asio::io_context>();
      tcp::socket socket(*context);
      acceptor.accept(socket, ec);
      if (ec) break;
      std::lock_guard lock(mutex);
      if (stopping) break;  // checked under the lock, so Stop() sees every connection it must wake
      ReapFinished();
      auto& connection = connections.emplace_back();
      connection.io = std::move(context);
      connection.fd = socket.native_handle();
      connection.thread = std::thread([this, &connection, s = std::move(socket)]() mutable {
        Serve(std::move(s), connection);
        connection.finished = true;
      });
    }
  }

  void ReapFinished() {
    for (auto it = connections.begin(); it != connections.end();) {
      if (it->finished) {
        it->thread.join();
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Serve(tcp::socket socket, Connection& connection) {
    beast::error_code ec;
    if (options.tls) {
      asio::ssl::stream<tcp::socket&> stream(socket, *tlsContext);
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec) ServeRequests(stream, *connection.io);
    } else {
      ServeRequests(socket, *connection.io);
    }
    {
      // The number may be reused once closed: Stop() must no longer shut it down.
      std::lock_guard lock(mutex);
      connection.fd = -1;
    }
    socket.shutdown(tcp::socket::shutdown_both, ec);
    socket.close(ec);
  }

  template <class Stream>
  void ServeRequests(Stream& stream, asio::io_context& context) {
    beast::flat_buffer buffer;
    while (!stopping) {
      http::request_parser<http::string_body> parser;
      parser.eager(true);
      parser.body_limit(64 * 1024 * 1024);
      parser.header_limit(64 * 1024);
      std::string raw;
      beast::error_code ec;
      bool needMore = buffer.size() == 0;
      while (!parser.is_done()) {
        if (needMore) {
          std::size_t n = stream.read_some(buffer.prepare(16 * 1024), ec);
          if (ec) return;  // closed, reset or shut down
          buffer.commit(n);
        }
        std::size_t used = parser.put(buffer.data(), ec);
        raw.append(static_cast<const char*>(buffer.data().data()), used);
        buffer.consume(used);
        if (ec == http::error::need_more) {
          needMore = true;
          ec = {};
          continue;
        }
        if (ec) return;
        needMore = buffer.size() == 0;
      }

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
        log.push_back(request);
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
        std::unique_lock lock(mutex);
        auto until = std::chrono::steady_clock::now() +
                     std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(script->delaySeconds));
        wake.wait_until(lock, until, [&] { return stopping.load(); });
        if (stopping) return;
      }

      if (!(script && script->answer) && websocket::is_upgrade(message)) {
        std::optional<WebSocketHandlers> handlers;
        {
          std::lock_guard lock(mutex);
          auto route = webSocketRoutes.find(request.path);
          if (route != webSocketRoutes.end()) handlers = route->second;
        }
        if (handlers) {
          auto session =
              std::make_shared<WebSocketSession<Stream>>(stream, *handlers, handlerMutex);
          session->Run(context, message, request, stopping);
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
      http::write(stream, out, ec);
      if (ec || !keepAlive) return;
    }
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
      connection.io->stop();
    }
  }
  s.wake.notify_all();
  if (s.acceptThread.joinable()) s.acceptThread.join();
  std::list<Impl::Connection> connections;
  {
    std::lock_guard lock(s.mutex);
    connections.swap(s.connections);
  }
  for (auto& connection : connections) connection.thread.join();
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
  return impl_->log;
}

std::size_t Server::RequestCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->log.size();
}

void Server::ClearRequests() {
  std::lock_guard lock(impl_->mutex);
  impl_->log.clear();
}

}  // namespace devserver
