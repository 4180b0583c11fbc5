// Server core: listener and admission, routing, scripts and the request log. Connections are
// served asynchronously on a small pool of threads, each on a strand of its own
// (devserver/http_connection.h); the accept loop runs on a strand too. Stop() closes the listener
// and every connection, and the pool ends once nothing is left to run.

#include "devserver/server.h"

#include <algorithm>
#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "devserver/connection_host.h"
#include "devserver/http_connection.h"
#include "devserver/request_log.h"
#include "devserver/tls_admission.h"
#include "devserver/tls_identity.h"

namespace devserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
// A connection's socket, bound to its strand (a concrete executor: no type-erased dispatch).
using Strand = asio::strand<asio::io_context::executor_type>;
using Socket = asio::basic_stream_socket<tcp, Strand>;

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

void WebSocketPeer::Impl::Post(std::function<void(Impl&)> work) {
  std::lock_guard lock(mutex);
  if (finished) return;
  asio::post(executor, [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void WebSocketPeer::Impl::Finish() {
  std::lock_guard lock(mutex);
  finished = true;
  open = false;
}

void WebSocketPeer::SendText(std::string text) {
  impl_->Post([text = std::move(text)](Impl& peer) mutable { peer.DoSend(std::move(text)); });
}
void WebSocketPeer::Close(int code, std::string reason) {
  impl_->Post([code, reason = std::move(reason)](Impl& peer) { peer.DoClose(code, reason); });
}
void WebSocketPeer::StopReading() {
  impl_->Post([](Impl& peer) { peer.DoStopReading(); });
}
bool WebSocketPeer::IsOpen() const { return impl_->open; }

struct Server::Impl final : ConnectionHost {
  struct RouteEntry {
    std::string method;
    std::vector<std::string> pattern;
    Handler handler;
  };

  ServerOptions options;
  std::unique_ptr<TlsIdentity> identity;
  std::unique_ptr<asio::ssl::context> tlsContext;
  // One context per pool thread, each run by its thread alone (no hand-offs between threads for a
  // connection's work); connections are dealt to them in turn. The first also runs accepting.
  asio::io_context io{1};
  std::vector<std::unique_ptr<asio::io_context>> more;
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::size_t dealt = 0;
  asio::strand<asio::io_context::executor_type> acceptStrand{io.get_executor()};
  tcp::acceptor acceptor{acceptStrand};
  asio::steady_timer backoffTimer{acceptStrand};
  Clock::duration backoff = std::chrono::milliseconds(5);
  std::uint16_t port = 0;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> acceptFailures{0};

  mutable std::mutex mutex;  // guards everything below
  std::vector<RouteEntry> routes;
  std::map<std::string, WebSocketHandlers> webSocketRoutes;  // by path
  std::map<std::pair<std::string, std::string>, Script> scripts;
  std::unique_ptr<RequestLog> log;
  std::map<std::uint64_t, std::weak_ptr<ServedConnection>> connections;
  std::uint64_t nextId = 0;
  bool acceptPaused = false;  // at the connection cap; the next close resumes accepting

  std::mutex handlerMutex;  // handlers run one at a time

  const ServerOptions& Options() const override { return options; }
  bool Stopping() const override { return stopping; }
  std::mutex& HandlerMutex() override { return handlerMutex; }

  std::optional<Script> Received(const Request& request) override {
    RequestLog::Entry entry = log->Prepare(request);  // the copying and redaction, unlocked
    std::lock_guard lock(mutex);
    log->Add(std::move(entry));
    auto it = scripts.find({request.method, request.path});
    if (it == scripts.end() && request.method == "HEAD") it = scripts.find({"GET", request.path});
    if (it == scripts.end() || it->second.times == 0) return std::nullopt;
    Script script = it->second;
    if (it->second.times > 0) --it->second.times;
    return script;
  }

  std::optional<WebSocketHandlers> WebSocketRouteFor(const std::string& path) override {
    std::lock_guard lock(mutex);
    auto route = webSocketRoutes.find(path);
    if (route == webSocketRoutes.end()) return std::nullopt;
    return route->second;
  }

  void Closed(std::uint64_t id) override {
    std::lock_guard lock(mutex);
    connections.erase(id);
    if (acceptPaused && connections.size() < options.maxConnections) {
      acceptPaused = false;
      asio::post(acceptStrand, [this] { Accept(); });
    }
  }

  void Replaced(std::uint64_t id, std::weak_ptr<ServedConnection> connection) override {
    std::lock_guard lock(mutex);
    if (auto it = connections.find(id); it != connections.end()) it->second = std::move(connection);
  }

  // On acceptStrand. Each accepted connection gets a strand of its own; a failed accept (out of
  // descriptors, memory or buffers, a connection reset before it was taken) ends nothing: the
  // server waits a little (longer each time) and tries again.
  void Accept() {
    if (stopping) return;
    {
      std::lock_guard lock(mutex);
      if (connections.size() >= options.maxConnections) {
        acceptPaused = true;  // the rest wait in the listen queue
        return;
      }
    }
    std::size_t turn = dealt++ % (more.size() + 1);
    asio::io_context& context = turn == 0 ? io : *more[turn - 1];
    acceptor.async_accept(
        Strand(context.get_executor()),
        [this](const beast::error_code& ec, Socket socket) { Accepted(ec, std::move(socket)); });
  }

  void Accepted(const beast::error_code& ec, Socket socket) {
    if (stopping) return;
    if (ec) {
      ++acceptFailures;
      backoffTimer.expires_after(backoff);
      backoff = std::min<Clock::duration>(backoff * 2, std::chrono::milliseconds(200));
      backoffTimer.async_wait([this](const beast::error_code& ec) {
        if (!ec) Accept();
      });
      return;
    }
    backoff = std::chrono::milliseconds(5);
    // An answer goes out in several writes (TLS records, header then body): without this the
    // later ones wait for the client's delayed acknowledgement of the first (about 40 ms).
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::shared_ptr<ServedConnection> connection;
    try {
      std::lock_guard lock(mutex);
      // Checked under the lock, so Stop() sees every connection it must close.
      if (stopping) return;
      std::uint64_t id = ++nextId;
      if (options.tls) {
        connection = std::make_shared<detail::TlsAdmission<Socket>>(*this, id, std::move(socket),
                                                                    *tlsContext);
      } else {
        connection = std::make_shared<detail::HttpConnection<Socket>>(*this, id, std::move(socket));
      }
      connections.emplace(id, connection);
    } catch (const std::exception&) {
      // No memory for the connection (TLS state, ...): it is closed and forgotten.
      connection.reset();
    }
    if (connection) connection->Start();
    Accept();
  }

  Response Dispatch(Request& request) override {
    std::vector<std::string> segments = SplitPath(request.path);
    Handler handler;
    std::vector<std::string> params;
    auto find = [&](const std::string& method) {
      for (const auto& route : routes) {
        if (route.method != method) continue;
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
          return true;
        }
      }
      return false;
    };
    {
      std::lock_guard lock(mutex);
      // HEAD is answered wherever GET is (the connection sends the headers only).
      if (!find(request.method) && request.method == "HEAD") find("GET");
    }
    if (!handler) return Response::Error(404, "Not found");
    request.params = std::move(params);
    std::lock_guard lock(handlerMutex);
    try {
      return handler(request);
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
    // Idle connections keep no TLS record buffers. A client may not renegotiate (TLS 1.2): a
    // handshake in the middle of a connection only costs the server, as nginx holds too.
    SSL_CTX_set_mode(s.tlsContext->native_handle(), SSL_MODE_RELEASE_BUFFERS);
    SSL_CTX_set_options(s.tlsContext->native_handle(), SSL_OP_NO_RENEGOTIATION);
  }
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
  s.acceptor.open(endpoint.protocol());
  s.acceptor.set_option(asio::socket_base::reuse_address(true));
  s.acceptor.bind(endpoint);
  s.acceptor.listen(asio::socket_base::max_listen_connections);
  s.port = s.acceptor.local_endpoint().port();
  std::size_t threads = s.options.threads;
  if (threads == 0) threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4);
  for (std::size_t i = 1; i < threads; ++i) s.more.push_back(std::make_unique<asio::io_context>(1));
  for (auto& context : s.more) {
    // Each context's reactor (its own descriptors) exists from here on, not from its first
    // connection, so a descriptor shortage later cannot hit it.
    tcp::socket warm(*context);
  }
  s.work.push_back(asio::make_work_guard(s.io));
  for (auto& context : s.more) s.work.push_back(asio::make_work_guard(*context));
  for (std::size_t i = 0; i < threads; ++i) {
    asio::io_context& context = i == 0 ? s.io : *s.more[i - 1];
    s.threads.emplace_back([&context] {
      for (;;) {
        try {
          context.run();
          return;
        } catch (const std::exception&) {
          // What throws on a pool thread ends only the work it came from; the thread goes on.
        }
      }
    });
  }
  asio::post(s.acceptStrand, [&s] { s.Accept(); });
}

Server::~Server() { Stop(); }

void Server::Stop() {
  Impl& s = *impl_;
  if (s.stopping.exchange(true)) return;
  asio::post(s.acceptStrand, [&s] {
    beast::error_code ec;
    s.acceptor.close(ec);
    s.backoffTimer.cancel();
  });
  std::vector<std::shared_ptr<ServedConnection>> open;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [id, weak] : s.connections)
      if (auto connection = weak.lock()) open.push_back(std::move(connection));
  }
  for (auto& connection : open) connection->Shutdown();
  open.clear();
  // The pool runs until every connection has closed and nothing is left to do.
  s.work.clear();
  for (auto& thread : s.threads)
    if (thread.joinable()) thread.join();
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
  return impl_->connections.size();
}

}  // namespace devserver
