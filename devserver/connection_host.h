#pragma once
// What a served connection asks of its server (devserver/http_connection.h): the options, the
// request log and scripts, routing, WebSocket routes, the handler lock, and word when it closes.
// Thread-safe: connections call it from the server's pool threads.

#include <boost/asio/any_io_executor.hpp>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "devserver/server.h"

namespace devserver {

// One accepted connection as the server holds it.
class ServedConnection {
 public:
  virtual ~ServedConnection() = default;
  virtual void Start() = 0;
  // From any thread: the connection closes on its own strand (a WebSocket session ends).
  virtual void Shutdown() = 0;
};

class ConnectionHost {
 public:
  virtual ~ConnectionHost() = default;
  virtual const ServerOptions& Options() const = 0;
  virtual bool Stopping() const = 0;
  // Logs a received request and takes the script that applies to it (one use counted).
  virtual std::optional<Script> Received(const Request& request) = 0;
  virtual std::optional<WebSocketHandlers> WebSocketRouteFor(const std::string& path) = 0;
  // The route's answer (404 when none; HEAD is answered by the GET route); sets request.params.
  virtual Response Dispatch(Request& request) = 0;
  virtual std::mutex& HandlerMutex() = 0;
  virtual void Closed(std::uint64_t id) = 0;
  // The connection `id` is served by another object from now on (Shutdown reaches that one).
  virtual void Replaced(std::uint64_t id, std::weak_ptr<ServedConnection> connection) = 0;
};

// The state a WebSocketPeer posts to: work reaches the session on its connection's strand; once
// the session has ended (`finished`), posting does nothing.
struct WebSocketPeer::Impl : std::enable_shared_from_this<WebSocketPeer::Impl> {
  virtual ~Impl() = default;
  virtual void DoSend(std::string text) = 0;
  virtual void DoClose(int code, std::string reason) = 0;
  virtual void DoStopReading() = 0;

  void Post(std::function<void(Impl&)> work);
  void Finish();

  std::mutex mutex;
  bool finished = false;
  boost::asio::any_io_executor executor;
  std::atomic<bool> open{false};
};

}  // namespace devserver
