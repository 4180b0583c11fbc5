#pragma once
// A raw client for the devserver's own tests: TCP (with TLS when the server has it) to
// 127.0.0.1, bytes sent exactly as given, answers parsed by Beast, and an optional WebSocket on
// the same connection. Every wait is bounded by the seconds given, on the real clock.
// OpenDescriptors() counts this process's open descriptors; HeapInUse() the bytes allocated and
// not yet freed.

#include <dirent.h>
#include <malloc.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "devserver/server.h"

namespace devtest {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;

inline std::size_t OpenDescriptors() {
  std::size_t count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++count;
    closedir(dir);
  }
  return count;
}

#if defined(__SANITIZE_ADDRESS__)
}  // namespace devtest
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // the sanitizer's runtime
namespace devtest {
inline std::size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
inline std::size_t HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;  // in the arenas, and in blocks of their own
}
#endif

// True once `done` holds, checked until `seconds` of real time have passed (for what a server
// thread finishes just after the client sees its effect).
template <class Done>
bool EventuallyWithin(double seconds, Done done) {
  auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

struct Reply {
  int status = 0;
  std::string body;
  http::response<http::string_body> message;
};

class TestClient {
 public:
  explicit TestClient(const devserver::Server& server)
      : tls_(!server.CaFile().empty()), host_(server.HostName()), port_(server.Port()) {
    if (tls_) {
      ssl_.load_verify_file(server.CaFile());
      ssl_.set_verify_mode(asio::ssl::verify_peer);
    }
  }

  // Connects (and shakes hands); false when the server did not take the connection in time.
  bool Connect(double seconds = 5) {
    beast::error_code ec;
    Run(
        seconds,
        [&](auto done) {
          socket().async_connect({asio::ip::make_address("127.0.0.1"), port_}, done);
        },
        ec);
    if (ec || !tls_) return !ec;
    SSL_set_tlsext_host_name(stream_.native_handle(), host_.c_str());
    stream_.set_verify_callback(asio::ssl::host_name_verification(host_));
    Run(
        seconds, [&](auto done) { stream_.async_handshake(asio::ssl::stream_base::client, done); },
        ec);
    return !ec;
  }

  bool Send(const std::string& bytes, double seconds = 5) {
    beast::error_code ec;
    Run(
        seconds,
        [&](auto done) {
          if (tls_)
            asio::async_write(stream_, asio::buffer(bytes), done);
          else
            asio::async_write(socket(), asio::buffer(bytes), done);
        },
        ec);
    return !ec;
  }

  // The next answer (a 100 Continue included); none when the connection ended or time ran out.
  // `head`: the answer to a HEAD request (no body follows its headers).
  std::optional<Reply> Read(double seconds = 5, bool head = false) {
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(head);
    beast::error_code ec;
    Run(
        seconds,
        [&](auto done) {
          if (tls_)
            http::async_read(stream_, buffer_, parser, done);
          else
            http::async_read(socket(), buffer_, parser, done);
        },
        ec);
    if (ec) return std::nullopt;
    Reply reply;
    reply.message = parser.release();
    reply.status = static_cast<int>(reply.message.result_int());
    reply.body = reply.message.body();
    return reply;
  }

  // True when the server ends the connection within `seconds` (what it sends meanwhile is
  // dropped).
  bool EndsWithin(double seconds) {
    auto until = std::chrono::steady_clock::now() + ToDuration(seconds);
    while (std::chrono::steady_clock::now() < until) {
      double left = std::chrono::duration<double>(until - std::chrono::steady_clock::now()).count();
      const beast::error_code ec = ReadChunk(left);
      if (ec == asio::error::timed_out) return false;
      if (ec) return true;
    }
    return false;
  }

  // Reads whatever arrives next (at least one byte); false when the connection ended first.
  bool ReadSome(double seconds = 5) { return !ReadChunk(seconds); }

  // Drops the connection without a TLS close, as a client killed mid-answer: with a reset
  // (SO_LINGER 0) or a plain close, after which the peer's next bytes are answered with a reset.
  void Drop(bool reset) {
    beast::error_code ignored;
    if (reset) socket().set_option(asio::socket_base::linger(true, 0), ignored);
    socket().close(ignored);
  }

  // The WebSocket opening handshake on this connection (already connected).
  bool OpenWebSocket(const std::string& path, double seconds = 5) {
    ws_.emplace(stream_);
    beast::error_code ec;
    Run(
        seconds,
        [&](auto done) { ws_->async_handshake(host_ + ":" + std::to_string(port_), path, done); },
        ec);
    return !ec;
  }
  bool SendText(const std::string& text, double seconds = 5) {
    beast::error_code ec;
    Run(
        seconds, [&](auto done) { ws_->async_write(asio::buffer(text), done); }, ec);
    return !ec;
  }
  // The client's close handshake; true once the server has answered and ended the connection.
  bool CloseWebSocket(double seconds = 5) {
    beast::error_code ec;
    Run(
        seconds, [&](auto done) { ws_->async_close(beast::websocket::close_code::normal, done); },
        ec);
    return !ec;
  }
  std::optional<std::string> ReadText(double seconds = 5) {
    beast::flat_buffer buffer;
    beast::error_code ec;
    Run(
        seconds, [&](auto done) { ws_->async_read(buffer, done); }, ec);
    if (ec) return std::nullopt;
    return beast::buffers_to_string(buffer.data());
  }

  asio::ip::tcp::socket& socket() { return stream_.next_layer(); }

 private:
  static std::chrono::steady_clock::duration ToDuration(double seconds) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(seconds));
  }

  // One read of what arrives next (dropped), for at most `seconds`.
  beast::error_code ReadChunk(double seconds) {
    beast::error_code ec;
    char scratch[4096];
    Run(
        seconds,
        [&](auto done) {
          if (tls_)
            stream_.async_read_some(asio::buffer(scratch), done);
          else
            socket().async_read_some(asio::buffer(scratch), done);
        },
        ec);
    return ec;
  }

  // Runs one asynchronous operation for at most `seconds`; a late one is cancelled and reports
  // timed_out.
  template <class Start>
  void Run(double seconds, Start start, beast::error_code& result) {
    bool finished = false;
    io_.restart();
    start([&](const beast::error_code& ec, auto&&...) {
      finished = true;
      result = ec;
    });
    io_.run_for(ToDuration(seconds));
    if (!finished) {
      beast::error_code ignored;
      socket().cancel(ignored);
      io_.restart();
      io_.run();
      result = asio::error::timed_out;
    }
  }

  bool tls_;
  std::string host_;
  unsigned short port_;
  asio::io_context io_;
  asio::ssl::context ssl_{asio::ssl::context::tls_client};
  asio::ssl::stream<asio::ip::tcp::socket> stream_{io_, ssl_};
  beast::flat_buffer buffer_;
  std::optional<beast::websocket::stream<asio::ssl::stream<asio::ip::tcp::socket>&>> ws_;
};

}  // namespace devtest
