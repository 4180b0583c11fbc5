// The Boost.Beast client of websocket.h. Every connection runs on one Asio context that the
// current engine polls once per frame (no threads, nothing blocks but a name lookup of a host
// with no mapping). Handlers hold their connection by shared pointer, so dropping a WebSocket
// with operations in flight is safe: it aborts, and the handlers finish at the next poll.

#include "platform/websocket.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "base/current_service_impl.h"
#include "base/text.h"
#include "engine/engine.h"
#include "platform/http.h"

namespace platform {

template class CurrentService<WebSocketFactory>;

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

struct Target {
  bool tls = false;
  std::string host;
  int port = 0;
  std::string resource;  // path and query
};

// Throws invalid_argument for anything but an absolute ws or wss URI with a host. A wss URI
// without port or path gives port 443 and the resource "/".
Target ParseTarget(const std::string& uri) {
  auto parts = Text::ParseAbsoluteUrl(uri);
  if (!parts || !parts->hasAuthority || parts->host.empty() ||
      (parts->scheme != "ws" && parts->scheme != "wss"))
    throw std::invalid_argument("Not a ws or wss URI");
  Target target;
  target.tls = parts->scheme == "wss";
  target.host = parts->host;
  target.port = parts->port.value_or(target.tls ? 443 : 80);
  target.resource = (parts->path.empty() ? "/" : parts->path) + parts->query;
  return target;
}

// The address to dial: a host mapping of the settings, a numeric host, or a name lookup.
tcp::endpoint Resolve(asio::io_context& io, const Target& target) {
  std::string host = target.host;
  // An IPv6 literal stands in brackets in a URI, but make_address takes it without them.
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  for (const auto& mapping : HttpSettings::Current().hostMappings) {
    // The first mapping that matches both host, ignoring case, and port wins. Its address replaces
    // only what is dialed; the Host header and the certificate check keep the URI's host.
    if (Text::EqualsIgnoreCase(mapping.host, host) && mapping.port == target.port) {
      host = mapping.address;
      break;
    }
  }
  beast::error_code ec;
  // An error here only means that the text is a name, which is then looked up.
  auto address = asio::ip::make_address(host, ec);
  if (!ec) return {address, static_cast<unsigned short>(target.port)};
  tcp::resolver resolver(io);
  auto results = resolver.resolve(host, std::to_string(target.port), ec);
  if (ec || results.empty()) throw WebSocketError("Cannot resolve destination host");
  return *results.begin();
}

std::exception_ptr Failure(const beast::error_code& ec) {
  return std::make_exception_ptr(WebSocketError(ec.message()));
}

std::exception_ptr Canceled() { return std::make_exception_ptr(engine::OperationCanceledError()); }

// One io_context shared by the sockets of a factory. Connections keep a reference to it, so it
// must outlive them.
class Context {
 public:
  asio::io_context io;

  // Polls on the current engine's I/O step; registers again once an earlier engine is gone.
  void EnsurePumped() {
    if (pump_) return;
    if (auto* engine = engine::Engine::TryCurrent()) {
      pump_ = engine->AddPump([this] {
        // An io_context that has run out of work stays stopped, and poll would return at once
        // without running later handlers; restart lifts that.
        io.restart();
        io.poll();
      });
    }
  }

 private:
  engine::HookRegistration pump_;
};

// The connection state both stream kinds share.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual void Connect(Target target, engine::TaskCompletionSource<void> done) = 0;
  virtual void Send(std::shared_ptr<std::string> text, engine::TaskCompletionSource<void> done) = 0;
  // Starts a read unless one is already outstanding (a cancelled receive leaves its read running,
  // and the next receive takes over its result).
  virtual void Receive(std::size_t maxBytes) = 0;
  virtual void Close(int status, std::string description,
                     engine::TaskCompletionSource<void> done) = 0;
  virtual void Shutdown() = 0;

  WebSocketState state = WebSocketState::None;
  // An engaged slot marks an operation someone is waiting for. Handlers look at their slot first:
  // an empty one means the operation was already ended by Abort or a cancelled receive, and there
  // is nothing left to complete.
  std::optional<engine::TaskCompletionSource<WebSocketReceiveResult>> receiver;
  std::optional<engine::TaskCompletionSource<void>> sender, closer, connector;

  // Fails every pending operation and drops the socket.
  void Abort(const std::exception_ptr& error) {
    // A connection that finished its close handshake stays Closed; any other becomes Aborted,
    // before the waiting tasks are failed, so their continuations see the final state.
    if (state != WebSocketState::Closed) state = WebSocketState::Aborted;
    Shutdown();
    for (auto* pending : {&sender, &closer, &connector}) {
      if (*pending) (*pending)->TrySetException(error);
      pending->reset();
    }
    if (receiver) receiver->TrySetException(error);
    receiver.reset();
  }
};

// Stream is a plain TCP socket for ws and an SSL stream over one for wss; kTls chooses between the
// two at compile time. Instances must be owned by a shared_ptr, because the operations call
// shared_from_this.
template <class Stream>
class BeastConnection final : public Connection,
                              public std::enable_shared_from_this<BeastConnection<Stream>> {
 public:
  static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;

  BeastConnection(asio::io_context& io, std::unique_ptr<asio::ssl::context> tls)
      : io_(io), tls_(std::move(tls)), ws_(MakeStream(io, tls_.get())) {
    // Turns off the handshake and idle timeouts and the keep-alive pings, so a silent peer is not
    // detected here; waiting ends through cancellation or Abort.
    ws_.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                   websocket::stream_base::none(), false});
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::request_type& request) { request.erase(beast::http::field::user_agent); }));
    // Sends each message as a single frame.
    ws_.auto_fragment(false);
    // A longer incoming message makes the read fail, which aborts the connection.
    ws_.read_message_max(WebSocket::kMaxMessageBytes);
  }

  void Connect(Target target, engine::TaskCompletionSource<void> done) override {
    // Stored before anything can fail, since Abort completes the caller's task through this slot.
    connector = done;
    state = WebSocketState::Connecting;
    tcp::endpoint endpoint;
    // Resolve and PrepareTls throw; the exception ends up in the task and does not leave Connect.
    try {
      endpoint = Resolve(io_, target);
      if constexpr (kTls) PrepareTls(target.host);
    } catch (...) {
      Abort(std::current_exception());
      return;
    }
    // The handler's copy keeps the connection alive until it has run, even if the WebSocket is
    // destroyed first.
    auto self = this->shared_from_this();
    beast::get_lowest_layer(ws_).async_connect(
        endpoint, [self, target = std::move(target)](const beast::error_code& ec) {
          if (!self->connector) return;
          if (ec)
            return self->Abort(
                std::make_exception_ptr(WebSocketError("Cannot connect to destination host")));
          // The steps follow one another in handlers: TCP connect, then the TLS handshake for wss,
          // then the WebSocket upgrade. The task completes only after the last.
          if constexpr (kTls) {
            self->ws_.next_layer().async_handshake(
                asio::ssl::stream_base::client, [self, target](const beast::error_code& tlsError) {
                  if (!self->connector) return;
                  if (tlsError) return self->Abort(Failure(tlsError));
                  self->Upgrade(target);
                });
          } else {
            self->Upgrade(target);
          }
        });
  }

  void Send(std::shared_ptr<std::string> text, engine::TaskCompletionSource<void> done) override {
    sender = done;
    ws_.text(true);
    auto self = this->shared_from_this();
    // asio::buffer merely points at the string, so the handler holds `text` to keep the bytes
    // alive until the write ends.
    ws_.async_write(asio::buffer(*text), [self, text](const beast::error_code& ec, std::size_t) {
      if (!self->sender) return;
      if (ec) return self->Abort(Failure(ec));
      // The slot is emptied before the task completes, so a continuation that sends again is not
      // refused as busy.
      auto finished = std::move(*self->sender);
      self->sender.reset();
      finished.TrySetResult();
    });
  }

  void Receive(std::size_t maxBytes) override {
    // Must come before the resize, which could move the memory an outstanding read is writing to.
    // The new maxBytes then has no effect, as the running read keeps its own size.
    if (reading_) return;
    reading_ = true;
    // At least one byte, so that a receive of size 0 still has room to make progress.
    buffer_.resize(maxBytes == 0 ? 1 : maxBytes);
    auto self = this->shared_from_this();
    ws_.async_read_some(asio::buffer(buffer_), [self](const beast::error_code& ec, std::size_t n) {
      self->reading_ = false;
      if (!self->receiver) return;
      WebSocketReceiveResult result;
      // The peer's close is delivered as a result of type Close, not as an error; other errors
      // abort the connection.
      if (ec == websocket::error::closed) {
        // Beast has answered the peer's close frame: the handshake is complete.
        self->state = WebSocketState::Closed;
        result.type = WebSocketMessageType::Close;
        result.endOfMessage = true;
        result.closeStatus = static_cast<int>(self->ws_.reason().code);
        const auto& reason = self->ws_.reason().reason;
        result.closeDescription.assign(reason.data(), reason.size());
      } else if (ec) {
        return self->Abort(Failure(ec));
      } else {
        result.type =
            self->ws_.got_text() ? WebSocketMessageType::Text : WebSocketMessageType::Binary;
        // n may be only part of a message: with maxBytes 4, a message of 10 bytes can arrive as 4,
        // 4 and 2, and endOfMessage is true on the last piece. Callers have to join the pieces.
        result.data.assign(self->buffer_.data(), n);
        result.endOfMessage = self->ws_.is_message_done();
      }
      auto finished = std::move(*self->receiver);
      self->receiver.reset();
      finished.TrySetResult(std::move(result));
    });
  }

  void Close(int status, std::string description,
             engine::TaskCompletionSource<void> done) override {
    closer = done;
    // Set at once, before the frame is written. Receives are still admitted in this state, so the
    // peer's last messages and its close can be read.
    state = WebSocketState::CloseSent;
    auto self = this->shared_from_this();
    // A close frame's reason holds at most 123 bytes.
    websocket::close_reason reason(static_cast<websocket::close_code>(status),
                                   beast::string_view(description).substr(0, 123));
    // Completes once the peer has answered with its own close frame, not as soon as ours is sent.
    ws_.async_close(reason, [self](const beast::error_code& ec) {
      if (!self->closer) return;
      if (ec) return self->Abort(Failure(ec));
      self->state = WebSocketState::Closed;
      auto finished = std::move(*self->closer);
      self->closer.reset();
      finished.TrySetResult();
    });
  }

  void Shutdown() override {
    beast::error_code ec;
    // The error is ignored because the socket may already be closed. Closing cancels outstanding
    // operations, whose handlers run at a later poll.
    beast::get_lowest_layer(ws_).close(ec);
  }

 private:
  // Static because it runs in the constructor's initializer list, before ws_ exists.
  static websocket::stream<Stream> MakeStream(asio::io_context& io, asio::ssl::context* tls) {
    if constexpr (kTls) {
      return websocket::stream<Stream>(io, *tls);
    } else {
      return websocket::stream<Stream>(io);
    }
  }

  // Sets what the certificate must match, and so has to run before the TLS handshake. A numeric
  // host is compared with the certificate's IP addresses; a name is also sent as SNI, by which a
  // server picks its certificate.
  void PrepareTls(const std::string& host) {
    SSL* ssl = ws_.next_layer().native_handle();
    beast::error_code ec;
    asio::ip::make_address(host, ec);
    if (!ec) {
      if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1)
        throw WebSocketError("SSL certificate error");
    } else {
      if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 || SSL_set1_host(ssl, host.c_str()) != 1)
        throw WebSocketError("SSL certificate error");
    }
    // With verify_peer, a certificate that fails the chain or host check makes the handshake fail.
    ws_.next_layer().set_verify_mode(asio::ssl::verify_peer);
  }

  void Upgrade(const Target& target) {
    std::string hostHeader = target.host;
    // A default port is left out of the Host header: 443 with wss gives just the host, 8443 gives
    // the host followed by ":8443".
    if (target.port != (target.tls ? 443 : 80)) hostHeader += ":" + std::to_string(target.port);
    auto self = this->shared_from_this();
    ws_.async_handshake(hostHeader, target.resource, [self](const beast::error_code& ec) {
      if (!self->connector) return;
      if (ec) return self->Abort(Failure(ec));
      // The only place where the state becomes Open, which sends and receives require.
      self->state = WebSocketState::Open;
      auto finished = std::move(*self->connector);
      self->connector.reset();
      finished.TrySetResult();
    });
  }

  asio::io_context& io_;
  // Declared before ws_, which is built from it and must be destroyed first.
  std::unique_ptr<asio::ssl::context> tls_;
  websocket::stream<Stream> ws_;
  // The outstanding read writes here, so it must not be resized while reading_ is true.
  std::string buffer_;
  bool reading_ = false;
};

// Built anew for each wss connection, so a changed caFile applies from the next connect. The
// options leave TLS 1.2 and later.
std::unique_ptr<asio::ssl::context> MakeTlsContext() {
  auto context = std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  context->set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                       asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 |
                       asio::ssl::context::no_tlsv1_1);
  const std::string& caFile = HttpSettings::Current().caFile;
  beast::error_code ec;
  // Without a configured file the system's default certificate locations are used; with one, that
  // file is loaded in their place. A file that cannot be loaded fails the connect.
  if (caFile.empty()) {
    context->set_default_verify_paths(ec);
  } else {
    context->load_verify_file(caFile, ec);
  }
  if (ec) throw WebSocketError("SSL certificate error");
  context->set_verify_mode(asio::ssl::verify_peer);
  return context;
}

class BeastWebSocket final : public WebSocket {
 public:
  explicit BeastWebSocket(Context& context) : context_(context) {}
  ~BeastWebSocket() override {
    // Ends pending tasks as cancelled. Handlers still in flight hold the connection and release it
    // when they have run.
    if (connection_) connection_->Abort(Canceled());
  }

  engine::Task<void> ConnectAsync(std::string uri, engine::CancellationToken token) override {
    engine::TaskCompletionSource<void> done;
    auto task = done.GetTask();
    // A WebSocket connects once: connection_ stays set after a failed or closed connection, so
    // another attempt needs a new object. A refused URI or TLS setup leaves it empty, and
    // ConnectAsync may then be called again.
    if (connection_) {
      done.SetException(std::logic_error("The WebSocket is already connected"));
      return task;
    }
    Target target;
    try {
      target = ParseTarget(uri);
      auto tls = target.tls ? MakeTlsContext() : nullptr;
      if (target.tls) {
        connection_ = std::make_shared<BeastConnection<asio::ssl::stream<tcp::socket>>>(
            context_.io, std::move(tls));
      } else {
        connection_ = std::make_shared<BeastConnection<tcp::socket>>(context_.io, nullptr);
      }
    } catch (...) {
      done.SetException(std::current_exception());
      return task;
    }
    if (token.IsCancellationRequested()) {
      // Leaves State at Aborted. The connection has not been given `done` yet, so the task is
      // failed separately below.
      connection_->Abort(Canceled());
      done.SetException(Canceled());
      return task;
    }
    // Handlers run only when the context is polled; without the pump or calls to the factory's
    // Wait the connect would never finish.
    context_.EnsurePumped();
    connection_->Connect(std::move(target), done);
    AbortOnCancel(token, task);
    return task;
  }

  engine::Task<void> SendTextAsync(std::string text, engine::CancellationToken token) override {
    engine::TaskCompletionSource<void> done;
    auto task = done.GetTask();
    // Usable must come first: it refuses a missing connection, which the second test dereferences.
    // Whichever test fails has already completed the task.
    if (!Usable(done, token) || !NotBusy(connection_->sender.has_value(), done)) return task;
    connection_->Send(std::make_shared<std::string>(std::move(text)), done);
    AbortOnCancel(token, task);
    return task;
  }

  engine::Task<WebSocketReceiveResult> ReceiveAsync(std::size_t maxBytes,
                                                    engine::CancellationToken token) override {
    engine::TaskCompletionSource<WebSocketReceiveResult> done;
    auto task = done.GetTask();
    if (!Usable(done, token) || !NotBusy(connection_->receiver.has_value(), done)) return task;
    // Set before the read starts, and also when an earlier read is still running, whose handler
    // then delivers to this receiver.
    connection_->receiver = done;
    connection_->Receive(maxBytes);
    // A cancelled receive only gives up its wait; the read itself stays with the connection.
    std::weak_ptr<Connection> weak = connection_;
    auto registration = std::make_shared<engine::CancellationRegistration>();
    *registration = token.Register([weak, done]() mutable {
      // The weak pointer keeps a long-lived token from holding the connection alive.
      if (auto connection = weak.lock()) connection->receiver.reset();
      done.TrySetException(Canceled());
    });
    // Removes the callback once this receive is over; otherwise a later cancellation of the same
    // token would clear the slot of a following receive.
    task.OnCompleted([registration] { registration->Dispose(); });
    return task;
  }

  engine::Task<void> CloseAsync(int status, std::string description,
                                engine::CancellationToken token) override {
    engine::TaskCompletionSource<void> done;
    auto task = done.GetTask();
    // Closing a connection that is already closed succeeds at once, without looking at the token.
    if (connection_ && (connection_->state == WebSocketState::Closed ||
                        connection_->state == WebSocketState::CloseReceived)) {
      done.SetResult();
      return task;
    }
    if (!Usable(done, token) || !NotBusy(connection_->closer.has_value(), done)) return task;
    connection_->Close(status, std::move(description), done);
    AbortOnCancel(token, task);
    return task;
  }

  WebSocketState State() const override {
    return connection_ ? connection_->state : WebSocketState::None;
  }

  void Abort() override {
    if (connection_) connection_->Abort(std::make_exception_ptr(WebSocketError("Aborted")));
  }

 private:
  // Admits an operation in state Open or CloseSent, and otherwise fails its task and returns
  // false. A token cancelled beforehand aborts the whole connection, even for a receive, whereas
  // cancelling a receive that is already waiting leaves it open.
  template <class T>
  bool Usable(engine::TaskCompletionSource<T>& done, const engine::CancellationToken& token) {
    if (!connection_ || connection_->state != WebSocketState::Open) {
      bool closing = connection_ && connection_->state == WebSocketState::CloseSent;
      if (!closing) {
        done.SetException(WebSocketError("The WebSocket is not open"));
        return false;
      }
    }
    if (token.IsCancellationRequested()) {
      connection_->Abort(Canceled());
      done.SetException(Canceled());
      return false;
    }
    return true;
  }

  // Allows one operation of each kind at a time, since each kind has a single slot; a send and a
  // receive may overlap. The running operation is not disturbed by a refused one.
  template <class T>
  static bool NotBusy(bool busy, engine::TaskCompletionSource<T>& done) {
    if (busy) done.SetException(std::logic_error("The same operation is already in progress"));
    return !busy;
  }

  // Cancellation aborts the connection, as a half-done handshake or frame cannot be resumed.
  template <class T>
  void AbortOnCancel(const engine::CancellationToken& token, engine::Task<T>& task) {
    std::weak_ptr<Connection> weak = connection_;
    auto registration = std::make_shared<engine::CancellationRegistration>();
    *registration = token.Register([weak] {
      if (auto connection = weak.lock()) connection->Abort(Canceled());
    });
    // Drops the callback when the operation ends, so cancelling the token later does not abort a
    // connection that is still in use.
    task.OnCompleted([registration] { registration->Dispose(); });
  }

  // Belongs to the factory, which must therefore outlive the sockets it creates.
  Context& context_;
  std::shared_ptr<Connection> connection_;
};

}  // namespace

struct BeastWebSocketFactory::Impl {
  Context context;
};

BeastWebSocketFactory::BeastWebSocketFactory() : impl_(std::make_unique<Impl>()) {}
// Defined here because destroying the unique_ptr needs the complete Impl.
BeastWebSocketFactory::~BeastWebSocketFactory() = default;

std::unique_ptr<WebSocket> BeastWebSocketFactory::Create() {
  return std::make_unique<BeastWebSocket>(impl_->context);
}

// Waits up to the limit for one handler and runs it on the calling thread, so connections can
// progress without an engine frame. It returns early once a handler has run or no work is left.
void BeastWebSocketFactory::Wait(int maxMilliseconds) {
  auto& io = impl_->context.io;
  io.restart();
  io.run_one_for(std::chrono::milliseconds(maxMilliseconds));
}

WebSocketFactory& WebSocketFactory::Default() {
  static BeastWebSocketFactory factory;
  return factory;
}

}  // namespace platform
