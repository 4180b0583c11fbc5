#pragma once
// WebSocket client connections of the app, completed on the main thread without threads.
//
// A WebSocket is one connection: ConnectAsync once, then at most one SendTextAsync and one
// ReceiveAsync outstanding at a time, CloseAsync for the close handshake, Abort to drop it at once.
// Every operation returns an engine Task that completes on the main thread. A cancelled token fails
// the operation with engine::OperationCanceledError; for a connect, send or close it also aborts
// the connection (state Aborted: a half-done handshake or frame cannot be resumed), while a
// cancelled receive only gives up its wait: the connection stays open and the next receive gets the
// data. There are no time-outs of its own: callers bound their waits with a cancellation source on
// the engine clock (CancelAfter).
//
// Only ws and wss URIs are accepted. wss verifies the peer's certificate chain and host name
// always, against the CA file of platform::HttpSettings (else the system store); the settings'
// host-to-address mappings apply as for HTTP. No subprotocol, extension or extra header is sent.
//
// ReceiveAsync hands out at most `maxBytes` bytes of the current message; `endOfMessage` tells
// whether the message is complete. A message from the peer may hold at most kMaxMessageBytes
// (16 MiB); a longer one fails the receive with WebSocketError and ends the connection. A close
// frame from the peer completes a receive with type Close and the peer's status and description;
// the close reply has then already been sent.
//
// WebSocketFactory::Current() creates connections; the Linux default runs them on one Asio
// context that it polls from the current engine's per-frame I/O pump (registered on first use).

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/current_service.h"
#include "engine/cancellation.h"
#include "engine/task.h"

namespace platform {

enum class WebSocketState { None, Connecting, Open, CloseSent, CloseReceived, Closed, Aborted };

enum class WebSocketMessageType { Text, Binary, Close };

struct WebSocketReceiveResult {
  WebSocketMessageType type = WebSocketMessageType::Text;
  std::string data;  // at most the requested bytes of the current message
  bool endOfMessage = false;
  std::optional<int> closeStatus;  // Close only
  std::string closeDescription;    // Close only
};

// The error of a failed WebSocket operation (refused upgrade, TLS failure, reset, ...).
class WebSocketError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WebSocket {
 public:
  static constexpr std::size_t kMaxMessageBytes = std::size_t{16} << 20;
  static constexpr int kNormalClosure = 1000;

  virtual ~WebSocket() = default;
  // Opens the connection and completes the opening handshake. Fails with WebSocketError
  // (or std::invalid_argument for a URI that is not ws/wss), or OperationCanceledError.
  virtual engine::Task<void> ConnectAsync(std::string uri, engine::CancellationToken token) = 0;
  // Sends `text` as one text message in a single frame.
  virtual engine::Task<void> SendTextAsync(std::string text, engine::CancellationToken token) = 0;
  virtual engine::Task<WebSocketReceiveResult> ReceiveAsync(std::size_t maxBytes,
                                                            engine::CancellationToken token) = 0;
  // Sends a close frame and waits for the peer's; in state CloseReceived or Closed it completes
  // at once.
  virtual engine::Task<void> CloseAsync(int status, std::string description,
                                        engine::CancellationToken token) = 0;
  virtual WebSocketState State() const = 0;
  // Drops the connection without a handshake; pending operations fail.
  virtual void Abort() = 0;
};

class WebSocketFactory : public CurrentService<WebSocketFactory> {
 public:
  virtual ~WebSocketFactory() = default;
  virtual std::unique_ptr<WebSocket> Create() = 0;

  // The process default: a BeastWebSocketFactory.
  static WebSocketFactory& Default();
};

// Boost.Beast connections on one Asio context, polled by the current engine's I/O pump.
class BeastWebSocketFactory final : public WebSocketFactory {
 public:
  BeastWebSocketFactory();
  ~BeastWebSocketFactory() override;
  BeastWebSocketFactory(const BeastWebSocketFactory&) = delete;
  BeastWebSocketFactory& operator=(const BeastWebSocketFactory&) = delete;

  std::unique_ptr<WebSocket> Create() override;
  // Blocks at most `maxMilliseconds` for one network event and handles it; for loops that pump
  // without real frames (tests on loopback).
  void Wait(int maxMilliseconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
