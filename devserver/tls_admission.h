#pragma once
// Admission of a TLS connection (devserver/http_connection.h). Internal to server.cpp.

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <memory>

#include "devserver/connection_host.h"
#include "devserver/http_connection.h"
#include "devserver/tls_stream.h"

namespace devserver::detail {

// A TLS connection before its client has sent anything: only the socket and a timer (a TLS
// session is not made for a connection that may never speak). Once the
// first bytes arrive, the connection is handed to an HttpConnection over TLS; a client silent for
// the header time-out is closed.
template <class Socket>
class TlsAdmission final : public ServedConnection,
                           public std::enable_shared_from_this<TlsAdmission<Socket>> {
 public:
  using Connection = HttpConnection<TlsStream<Socket>>;

  TlsAdmission(ConnectionHost& host, std::uint64_t id, Socket socket, asio::ssl::context& tls)
      : host_(host),
        id_(id),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        tls_(tls) {}

  void Start() override {
    asio::dispatch(socket_.get_executor(), [self = this->shared_from_this()] { self->Begin(); });
  }
  void Shutdown() override {
    asio::post(socket_.get_executor(), [self = this->shared_from_this()] { self->Close(); });
  }

 private:
  void Begin() {
    if (host_.Stopping()) return Close();
    auto self = this->shared_from_this();
    timer_.expires_after(Seconds(host_.Options().headerTimeoutSeconds));
    timer_.async_wait([self](const beast::error_code& ec) {
      if (!ec) self->Close();
    });
    socket_.async_wait(asio::socket_base::wait_read, [self](const beast::error_code& ec) {
      if (self->closed_) return;
      self->timer_.cancel();
      if (ec) return self->Close();
      self->closed_ = true;  // this object is done; the connection goes on without it
      auto connection = std::make_shared<Connection>(self->host_, self->id_,
                                                     std::move(self->socket_), self->tls_);
      self->handed_ = connection;
      self->host_.Replaced(self->id_, connection);
      connection->Start();
    });
  }

  void Close() {
    if (auto connection = handed_.lock()) return connection->Shutdown();
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    beast::error_code ec;
    socket_.close(ec);
    host_.Closed(id_);
  }

  ConnectionHost& host_;
  std::uint64_t id_;
  Socket socket_;
  typename Connection::Timer timer_;
  asio::ssl::context& tls_;
  bool closed_ = false;
  std::weak_ptr<Connection> handed_;
};

}  // namespace devserver::detail
