#pragma once
// One connection of the server, served with asynchronous operations on its own strand: the TLS
// handshake, requests parsed as they arrive (every byte kept for the log), scripts and routes,
// answers, and an upgrade to a WebSocket session. A connection waiting on its client holds memory
// only (a small read buffer while idle), no thread. One timer per connection enforces the
// time-outs: the TLS handshake and a request's headers (from its first byte) have the header
// time-out, its body and the writing of an answer the body time-out, the wait for a request the
// idle time-out. A request cut off in its headers or body hears 408 (within one more second).
// Internal to server.cpp.

#include <sys/socket.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "devserver/connection_host.h"
#include "devserver/connection_support.h"
#include "devserver/websocket_session.h"

namespace devserver::detail {

template <class Stream>
class HttpConnection final : public ServedConnection,
                             public std::enable_shared_from_this<HttpConnection<Stream>> {
 public:
  using Socket =
      std::remove_reference_t<decltype(beast::get_lowest_layer(std::declval<Stream&>()))>;
  using Executor = typename Socket::executor_type;  // the connection's strand
  using Timer = asio::basic_waitable_timer<Clock, asio::wait_traits<Clock>, Executor>;
  static constexpr bool kTls = !std::is_same_v<Stream, Socket>;

  template <class... Args>
  HttpConnection(ConnectionHost& host, std::uint64_t id, Args&&... args)
      : host_(host),
        options_(host.Options()),
        id_(id),
        stream_(std::forward<Args>(args)...),
        timer_(stream_.get_executor()) {}

  void Start() override {
    asio::dispatch(stream_.get_executor(), [self = Self()] { self->Begin(); });
  }
  void Shutdown() override {
    asio::post(stream_.get_executor(), [self = Self()] { self->Close(); });
  }

  // For the WebSocket session, on the strand.
  Stream& stream() { return stream_; }
  Executor executor() { return stream_.get_executor(); }
  ConnectionHost& host() { return host_; }
  const ServerOptions& options() const { return options_; }
  // Called once when the connection closes (a session learns that its transport is gone).
  void OnClose(std::function<void()> hook) { onClose_ = std::move(hook); }

  // Gives the descriptor back at once; operations in flight end with an error.
  void Close() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Closed;
    Disarm();
    ++generation_;
    timer_.cancel();
    beast::error_code ec;
    auto& socket = beast::get_lowest_layer(stream_);
    socket.shutdown(asio::socket_base::shutdown_both, ec);
    socket.close(ec);
    host_.Closed(id_);
    if (auto hook = std::move(onClose_)) hook();
  }

 private:
  enum class Phase {
    Handshake,
    Idle,
    Headers,
    Body,
    Handling,
    Writing,
    Stalled,
    WebSocket,
    Closed
  };
  // What the timer does when it fires.
  enum class Expiry { Close, StopReading, Resume };

  std::shared_ptr<HttpConnection> Self() { return this->shared_from_this(); }

  // The deadline lives in the connection; the timer is set again only when a deadline comes
  // nearer than the one it waits for (a later one is seen when it fires), so the phases of a
  // request cost no timer operations.
  void Arm(double seconds, Expiry expiry) {
    expiry_ = expiry;
    deadline_ = Clock::now() + Seconds(seconds);
    if (!waiting_ || deadline_ < timerAt_) Wait(deadline_);
  }
  void Disarm() { deadline_ = Clock::time_point::max(); }

  void Wait(Clock::time_point at) {
    waiting_ = true;
    timerAt_ = at;
    timer_.expires_at(at);
    timer_.async_wait([self = Self(), generation = ++generation_](const beast::error_code& ec) {
      if (ec || generation != self->generation_) return;
      self->waiting_ = false;
      if (self->phase_ == Phase::Closed || self->deadline_ == Clock::time_point::max()) return;
      if (Clock::now() >= self->deadline_) return self->Expired();
      self->Wait(self->deadline_);
    });
  }

  void Expired() {
    if (phase_ == Phase::Closed) return;
    switch (expiry_) {
      case Expiry::Close:
        return Close();
      case Expiry::StopReading: {
        // Reading ends (the read in flight sees the end); the 408 has one more second.
        timedOut_ = true;
        beast::error_code ec;
        beast::get_lowest_layer(stream_).shutdown(asio::socket_base::shutdown_receive, ec);
        return Arm(1, Expiry::Close);
      }
      case Expiry::Resume:
        return Respond();
    }
  }

  void Begin() {
    if (host_.Stopping()) return Close();
    if constexpr (kTls) {
      phase_ = Phase::Handshake;
      Arm(options_.headerTimeoutSeconds, Expiry::Close);
      stream_.async_handshake(asio::ssl::stream_base::server,
                              [self = Self()](const beast::error_code& ec) {
                                if (ec) return self->Close();
                                self->NextRequest();
                              });
    } else {
      NextRequest();
    }
  }

  void NextRequest() {
    if (phase_ == Phase::Closed) return;
    parser_.emplace();
    parser_->eager(true);
    parser_->body_limit(options_.maxBodyBytes);
    parser_->header_limit(static_cast<std::uint32_t>(options_.maxHeaderBytes));
    raw_ = std::string();
    request_ = Request();
    script_.reset();
    out_.reset();
    outShared_.reset();
    shared_.reset();
    phase_ = Phase::Idle;
    Arm(options_.idleTimeoutSeconds, Expiry::Close);
    if (buffer_.size() > 0) return Parse();
    if (buffer_.capacity() > 4096) buffer_ = beast::flat_buffer();  // idle: hold little
    Read();
  }

  void Read() {
    // While idle a small read is enough; a request on its way gets room to arrive quickly.
    std::size_t room = phase_ == Phase::Idle ? 1024 : 16 * 1024;
    stream_.async_read_some(
        buffer_.prepare(room),
        [self = Self()](const beast::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnRead(const beast::error_code& ec, std::size_t n) {
    if (phase_ == Phase::Closed) return;
    if (ec) {
      // Closed, reset, or cut off by a time-out: a half-received request hears why.
      if (timedOut_ && phase_ != Phase::Idle)
        return Refuse(408, "Request Timeout", "Request timeout");
      return Close();
    }
    buffer_.commit(n);
    if (phase_ == Phase::Idle) {
      phase_ = Phase::Headers;  // from a request's first byte its headers have the header time-out
      Arm(options_.headerTimeoutSeconds, Expiry::StopReading);
    }
    Parse();
  }

  void Parse() {
    for (;;) {
      beast::error_code ec;
      bool headerWasDone = parser_->is_header_done();
      std::size_t used = parser_->put(buffer_.data(), ec);
      raw_.append(static_cast<const char*>(buffer_.data().data()), used);
      buffer_.consume(used);
      if (ec == http::error::header_limit)
        return Refuse(431, "Request Header Fields Too Large", "Request headers too large");
      if (ec == http::error::body_limit)
        return Refuse(413, "Payload Too Large", "Request body too large");
      if (ec && ec != http::error::need_more)
        return Refuse(400, "Bad Request", "Malformed request");
      if (phase_ == Phase::Idle) {
        phase_ = Phase::Headers;
        Arm(options_.headerTimeoutSeconds, Expiry::StopReading);
      }
      if (!headerWasDone && parser_->is_header_done()) {
        phase_ = Phase::Body;
        Arm(options_.bodyTimeoutSeconds, Expiry::StopReading);
        const auto& header = parser_->get();
        if (!parser_->is_done() && header.version() >= 11 &&
            beast::iequals(header[http::field::expect], "100-continue")) {
          bytes_ = PlainAnswer(100, "Continue", "");
          asio::async_write(stream_, asio::buffer(bytes_),
                            [self = Self()](const beast::error_code& ec, std::size_t) {
                              if (ec) return self->Close();
                              if (self->phase_ != Phase::Body) return;
                              if (!self->timedOut_)
                                self->Arm(self->options_.bodyTimeoutSeconds, Expiry::StopReading);
                              self->Parse();
                            });
          return;
        }
      }
      if (parser_->is_done()) return Handle();
      if (ec == http::error::need_more || used == 0 || buffer_.size() == 0) return Read();
    }
  }

  void Handle() {
    Disarm();
    phase_ = Phase::Handling;
    auto& message = parser_->get();
    request_.method = std::string(message.method_string());
    request_.target = std::string(message.target());
    auto question = request_.target.find('?');
    request_.path = request_.target.substr(0, question);
    if (question != std::string::npos) request_.query = request_.target.substr(question + 1);
    for (const auto& field : message)
      request_.headers.push_back({std::string(field.name_string()), std::string(field.value())});
    request_.body = std::move(message.body());
    request_.raw = std::move(raw_);
    raw_ = std::string();
    keepAlive_ = message.keep_alive();
    version_ = message.version();

    script_ = host_.Received(request_);
    if (script_ && script_->kind == Script::Kind::Refuse) return Close();
    if (script_ && script_->kind == Script::Kind::Stall) {
      // Held open and never answered; what the client sends is read and dropped, so its close
      // is seen and the descriptor comes back.
      phase_ = Phase::Stalled;
      return Drain();
    }
    if (script_ && script_->delaySeconds > 0) return Arm(script_->delaySeconds, Expiry::Resume);
    Respond();
  }

  void Drain() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(1024),
                            [self = Self()](const beast::error_code& ec, std::size_t) {
                              if (ec) return self->Close();
                              self->Drain();
                            });
  }

  void Respond();
  template <class Message, class Body>
  void Send(Message& out, const Response& response, Body body);

  void Refuse(int status, const std::string& reason, const std::string& message) {
    phase_ = Phase::Writing;
    bytes_ = PlainAnswer(status, reason, nlohmann::json{{"message", message}}.dump());
    Arm(timedOut_ ? 1 : options_.bodyTimeoutSeconds, Expiry::Close);
    asio::async_write(stream_, asio::buffer(bytes_),
                      [self = Self()](const beast::error_code&, std::size_t) { self->Close(); });
  }

  ConnectionHost& host_;
  const ServerOptions& options_;
  std::uint64_t id_;
  Stream stream_;
  Timer timer_;
  std::uint64_t generation_ = 0;  // of the timer's wait; an older one's end is ignored
  bool waiting_ = false;
  Clock::time_point deadline_ = Clock::time_point::max(), timerAt_;
  Expiry expiry_ = Expiry::Close;
  Phase phase_ = Phase::Idle;
  bool timedOut_ = false, keepAlive_ = false;
  unsigned version_ = 11;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::string raw_, bytes_;
  Request request_;
  std::optional<Script> script_;
  std::optional<http::response<http::string_body>> out_;
  std::optional<http::response<http::span_body<const char>>> outShared_;
  std::shared_ptr<const std::string> shared_;  // what outShared_ sends
  std::function<void()> onClose_;
};

template <class Stream>
void HttpConnection<Stream>::Respond() {
  if (phase_ == Phase::Closed) return;
  auto& message = parser_->get();
  if (!(script_ && script_->answer) && websocket::is_upgrade(message)) {
    if (auto handlers = host_.WebSocketRouteFor(request_.path)) {
      phase_ = Phase::WebSocket;
      auto session = std::make_shared<WebSocketSession<HttpConnection>>(Self(), *handlers);
      session->Start(message, request_);
      return;
    }
  }
  Response response = script_ && script_->answer ? *script_->answer : host_.Dispatch(request_);
  // A shared body goes out from its owner's bytes, uncopied.
  if (response.shared) {
    shared_ = std::move(response.shared);
    outShared_.emplace();
    return Send(*outShared_, response, http::span_body<const char>::value_type(*shared_));
  }
  std::string body = std::move(response.body);
  out_.emplace();
  Send(*out_, response, std::move(body));
}

template <class Stream>
template <class Message, class Body>
void HttpConnection<Stream>::Send(Message& out, const Response& response, Body body) {
  out.version(version_);
  out.result(static_cast<unsigned>(response.status));
  out.keep_alive(keepAlive_);
  bool hasType = false;
  for (const auto& header : response.headers) {
    out.insert(header.name, header.value);
    hasType = hasType || IsNamed(header.name, "Content-Type");
  }
  if (!hasType && body.size() > 0)
    out.set(http::field::content_type, "application/json; charset=utf-8");
  if (request_.method == "HEAD") {
    // The headers of the GET answer, its Content-Length included, and no body.
    if (response.status != 204 && response.status != 304 && response.status >= 200)
      out.content_length(body.size());
  } else {
    out.body() = std::move(body);
    out.prepare_payload();
  }
  phase_ = Phase::Writing;
  Arm(options_.bodyTimeoutSeconds, Expiry::Close);
  http::async_write(stream_, out, [self = Self()](const beast::error_code& ec, std::size_t) {
    if (ec || !self->keepAlive_ || self->host_.Stopping()) return self->Close();
    self->NextRequest();
  });
}

}  // namespace devserver::detail
