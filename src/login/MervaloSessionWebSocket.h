#pragma once
// MervaloSessionWebSocket: the realtime session connection of a signed-in player.
//
// ConnectAndAuthenticateAsync(baseUrl, socketPath, accessToken) first disconnects any earlier
// connection, opens a WebSocket (wss for an https base URL, ws otherwise; the base URL's host and
// port, the socket path or "/ws/session" when it is blank) within 8 s of the engine clock, sends
// {"type":"connect.authenticate","accessToken":...} and completes; it does not wait for the
// server's answer and fails with the error of the open or the send. Then a receive loop queues
// every message that is a JSON object, parsed into a SessionSocketEnvelopeDto, and a heartbeat
// loop sends "connection.heartbeat" every 20 s with a sequence that counts on across connections.
// A message that is not a JSON object is logged and skipped; nothing is interpreted beyond the
// status text. The owner drains the queue with TryDequeueEnvelope each frame. There is no
// automatic reconnect.
//
// Each connection keeps its client, cancellation and loops in an object of its own. A disconnect
// detaches the current one before it waits on anything, cancels its loops, closes with 1000
// "Closing" (waiting at most 5 s for the server) and never fails; it can never close, cancel or
// change the status of a newer connection, and loops of an ended connection write no status.
// The access token appears in no log line and no status text. Main thread only; destroying the
// object (or Dispose) starts the disconnect without waiting for it.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/task.h"
#include "login/SessionSocketDtos.h"

namespace Mervalo::Client::Auth {

class MervaloSessionWebSocket final {
 public:
  static constexpr const char* kDefaultSocketPath = "/ws/session";
  static constexpr double kConnectTimeoutSeconds = 8;
  static constexpr double kHeartbeatSeconds = 20;
  static constexpr double kCloseTimeoutSeconds = 5;
  static constexpr std::size_t kReceiveChunkBytes = 4096;

  MervaloSessionWebSocket();
  ~MervaloSessionWebSocket();
  MervaloSessionWebSocket(const MervaloSessionWebSocket&) = delete;
  MervaloSessionWebSocket& operator=(const MervaloSessionWebSocket&) = delete;

  engine::Task<void> ConnectAndAuthenticateAsync(std::string baseUrl, std::string socketPath,
                                                 std::string accessToken);
  engine::Task<void> DisconnectAsync();
  // The oldest queued envelope; false when the queue is empty.
  bool TryDequeueEnvelope(SessionSocketEnvelopeDto& envelope);
  // Starts DisconnectAsync and returns without waiting.
  void Dispose();

  // "Disconnected", "Connecting realtime...", "Authenticating realtime...", "Realtime connected",
  // the server's error message or "Realtime error", "Realtime closed",
  // "Realtime disconnected: <error>", "Realtime heartbeat failed: <error>".
  const std::string& LastStatus() const;

 private:
  struct Core;
  struct Connection;
  std::shared_ptr<Core> core_;
};

}  // namespace Mervalo::Client::Auth
