#pragma once
// The server side of a TLS connection, as the server's connections use it: OpenSSL reads and
// writes the non-blocking socket itself, so a connection holds no buffers of its own beside
// OpenSSL's record buffers (given back while it is idle, SSL_MODE_RELEASE_BUFFERS), and an answer
// goes out in as many records as the socket takes at once, not in one asynchronous write per
// record. The part of asio::ssl::stream's interface the server needs: async_handshake (server),
// async_read_some, async_write_some, next_layer, and the WebSocket teardown (a close_notify that
// is never waited for, then the socket's). A read ends with asio::error::eof at the peer's
// close_notify or end of stream. Once the socket is closed, nothing touches its descriptor again
// (an operation then ends with bad_descriptor). On the connection's strand only. Internal to
// server.cpp.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include <boost/asio/compose.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/websocket/teardown.hpp>

namespace devserver::detail {

namespace tls_stream {

// A socket BIO that sends with MSG_NOSIGNAL, so a peer gone mid-answer is an error, not SIGPIPE.
inline int FdOf(BIO* bio) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

inline bool Again(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

inline BIO_METHOD* SocketMethod() {
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "devserver socket");
    if (!m) throw std::bad_alloc();
    BIO_meth_set_write(m, [](BIO* bio, const char* data, int size) -> int {
      BIO_clear_retry_flags(bio);
      const ssize_t n = ::send(FdOf(bio), data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
      if (n < 0 && Again(errno)) BIO_set_retry_write(bio);
      return static_cast<int>(n);
    });
    BIO_meth_set_read(m, [](BIO* bio, char* data, int size) -> int {
      BIO_clear_retry_flags(bio);
      const ssize_t n = ::recv(FdOf(bio), data, static_cast<std::size_t>(size), 0);
      if (n < 0 && Again(errno)) BIO_set_retry_read(bio);
      return static_cast<int>(n);
    });
    BIO_meth_set_ctrl(m, [](BIO*, int command, long, void*) -> long {
      return command == BIO_CTRL_FLUSH ? 1 : 0;
    });
    BIO_meth_set_create(m, [](BIO* bio) -> int {
      BIO_set_init(bio, 1);
      return 1;
    });
    return m;
  }();
  return method;
}

struct SslFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

}  // namespace tls_stream

template <class Socket>
class TlsStream {
 public:
  using executor_type = typename Socket::executor_type;
  using next_layer_type = Socket;

  TlsStream(Socket socket, boost::asio::ssl::context& context)
      : socket_(std::move(socket)), ssl_(SSL_new(context.native_handle())) {
    BIO* bio = ssl_ ? BIO_new(tls_stream::SocketMethod()) : nullptr;
    if (!bio) throw std::bad_alloc();
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(socket_.native_handle())));
    SSL_set_bio(ssl_.get(), bio, bio);  // the SSL owns the BIO; the descriptor stays the socket's
    SSL_set_accept_state(ssl_.get());
    SSL_set_mode(ssl_.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    SSL_set_read_ahead(ssl_.get(), 1);  // a record in one read, not its header and then its rest
    boost::beast::error_code ec;
    socket_.non_blocking(true, ec);
  }
  TlsStream(const TlsStream&) = delete;
  TlsStream& operator=(const TlsStream&) = delete;

  executor_type get_executor() { return socket_.get_executor(); }
  Socket& next_layer() { return socket_; }

  template <class Token>
  auto async_handshake(boost::asio::ssl::stream_base::handshake_type, Token&& token) {
    return Run<void(boost::beast::error_code)>(
        [](SSL* ssl, std::size_t& n) {
          n = 0;
          return SSL_do_handshake(ssl);
        },
        std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return Run<void(boost::beast::error_code, std::size_t)>(
        [buffers](SSL* ssl, std::size_t& n) {
          for (auto it = boost::asio::buffer_sequence_begin(buffers);
               it != boost::asio::buffer_sequence_end(buffers); ++it) {
            const boost::asio::mutable_buffer b = *it;
            if (b.size() > 0) return SSL_read_ex(ssl, b.data(), b.size(), &n);
          }
          n = 0;
          return 1;
        },
        std::forward<Token>(token));
  }

  // Writes the whole of the first buffer, or when it is small the first kCoalesceBytes of the
  // sequence copied together (a header and the start of its body in one record).
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return Run<void(boost::beast::error_code, std::size_t)>(
        [buffers](SSL* ssl, std::size_t& n) {
          auto it = boost::asio::buffer_sequence_begin(buffers);
          const auto end = boost::asio::buffer_sequence_end(buffers);
          while (it != end && boost::asio::const_buffer(*it).size() == 0) ++it;
          if (it == end) {
            n = 0;
            return 1;
          }
          const boost::asio::const_buffer first = *it;
          if (first.size() >= kCoalesceBytes || std::next(it) == end)
            return SSL_write_ex(ssl, first.data(), first.size(), &n);
          // The same bytes are copied again at each retry, as SSL_write asks.
          thread_local std::array<char, kCoalesceBytes> scratch;
          std::size_t used = 0;
          for (; it != end && used < scratch.size(); ++it) {
            const boost::asio::const_buffer b = *it;
            const std::size_t take = std::min(b.size(), scratch.size() - used);
            std::memcpy(scratch.data() + used, b.data(), take);
            used += take;
          }
          return SSL_write_ex(ssl, scratch.data(), used, &n);
        },
        std::forward<Token>(token));
  }

  // Queues a close_notify if the socket takes it at once; never waits for the peer's.
  void ShutdownNow() {
    if (!socket_.is_open() || !SSL_is_init_finished(ssl_.get())) return;
    ERR_clear_error();
    SSL_shutdown(ssl_.get());
    ERR_clear_error();
  }

 private:
  static constexpr std::size_t kCoalesceBytes = 16 * 1024;

  // Runs `call` (an SSL function: 1 on success, else SSL_get_error tells why) until it succeeds
  // or fails, waiting for the socket in between. A result known at once is posted, never given
  // inside the initiating call.
  template <class Signature, class Call, class Token>
  auto Run(Call call, Token&& token) {
    return boost::asio::async_compose<Token, Signature>(
        [this, call = std::move(call), first = true, finished = false,
         result = boost::beast::error_code(),
         bytes = std::size_t{0}](auto& self, boost::beast::error_code ec = {}) mutable {
          if (!finished) {
            finished = true;
            if (ec) {
              result = ec;
            } else if (!socket_.is_open()) {
              result = boost::asio::error::bad_descriptor;
            } else {
              ERR_clear_error();
              const int status = call(ssl_.get(), bytes);
              if (status != 1) {
                const int error = SSL_get_error(ssl_.get(), status);
                if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
                  finished = false;
                  first = false;
                  return socket_.async_wait(
                      error == SSL_ERROR_WANT_READ ? Socket::wait_read : Socket::wait_write,
                      std::move(self));
                }
                result = ErrorOf(error);
                bytes = 0;
              }
            }
            if (first) return boost::asio::post(socket_.get_executor(), std::move(self));
          }
          if constexpr (std::is_same_v<Signature, void(boost::beast::error_code)>)
            self.complete(result);
          else
            self.complete(result, bytes);
        },
        token, socket_);
  }

  static boost::beast::error_code ErrorOf(int error) {
    const int saved = errno;
    const unsigned long queued = ERR_get_error();
    ERR_clear_error();
    if (error == SSL_ERROR_ZERO_RETURN) return boost::asio::error::eof;
    if (error == SSL_ERROR_SYSCALL) {
      if (queued == 0 && saved == 0) return boost::asio::error::eof;
      if (saved != 0) return {saved, boost::system::system_category()};
    }
    if (queued != 0 && ERR_GET_REASON(queued) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
      return boost::asio::error::eof;
    if (queued != 0) return {static_cast<int>(queued), boost::asio::error::get_ssl_category()};
    return boost::asio::error::connection_aborted;
  }

  Socket socket_;
  std::unique_ptr<SSL, tls_stream::SslFree> ssl_;
};

// The WebSocket close of a TLS connection: a close_notify, then the socket's own teardown.
template <class Socket>
void teardown(boost::beast::role_type role, TlsStream<Socket>& stream,
              boost::beast::error_code& ec) {
  stream.ShutdownNow();
  boost::beast::websocket::teardown(role, stream.next_layer(), ec);
}

template <class Socket, class Handler>
void async_teardown(boost::beast::role_type role, TlsStream<Socket>& stream, Handler&& handler) {
  stream.ShutdownNow();
  boost::beast::websocket::async_teardown(role, stream.next_layer(),
                                          std::forward<Handler>(handler));
}

}  // namespace devserver::detail
