/*
 * Runs one session socket at a time as coroutines over a shared core. Connecting ends the earlier
 * connection, opens and authenticates a new one, then starts two detached loops: one turns
 * incoming text into queued envelopes, the other sends heartbeats. Each connection has its own
 * socket and cancellation, while the queue, status and heartbeat count live in the core and
 * outlast it. The tasks hold the core and their connection by shared pointer and check again after
 * their waits whether the connection is still live.
 */
#include "login/MervaloSessionWebSocket.h"

#include <deque>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/cancellation.h"
#include "platform/websocket.h"

namespace Mervalo::Client::Auth {

namespace {
constexpr const char* kLogPrefix = "[MervaloSessionWebSocket] ";
}

// One connection: its client, its cancellation (the loops' and the sends' token) and its loops,
// which hold it until they end.
struct MervaloSessionWebSocket::Connection {
  // Disconnect resets this while tasks may still hold the connection, so it can be null after a
  // wait.
  std::unique_ptr<platform::WebSocket> socket;
  engine::CancellationTokenSource cancellation;

  // True only with a socket that exists and is open and with no cancellation requested. A false
  // answer ends both loops, whichever of the three changed.
  bool IsLive() const {
    return socket && socket->State() == platform::WebSocketState::Open &&
           !cancellation.IsCancellationRequested();
  }
};

// What the object and its running tasks share, so a task that resumes after the object is gone
// touches nothing freed.
struct MervaloSessionWebSocket::Core {
  // Guards pendingEnvelopes alone; the other fields are used without it and rely on the
  // main-thread rule.
  std::mutex queueMutex;
  std::deque<SessionSocketEnvelopeDto> pendingEnvelopes;
  // The connection whose status counts; null from the start of a disconnect until the next connect
  // sets it.
  std::shared_ptr<Connection> current;
  std::uint64_t connections = 0;  // connections started so far
  std::int32_t heartbeatSequence = 0;
  std::string lastStatus = "Disconnected";

  // Status written on behalf of a connection: only while it is the current one.
  void SetStatus(const std::shared_ptr<Connection>& connection, std::string status) {
    if (current == connection) lastStatus = std::move(status);
  }

  static engine::Task<void> Disconnect(std::shared_ptr<Core> core);
  static engine::Task<void> Connect(std::shared_ptr<Core> core, std::string baseUrl,
                                    std::string socketPath, std::string accessToken);
  static engine::Task<std::string> ReceiveText(std::shared_ptr<Core> core,
                                               std::shared_ptr<Connection> connection,
                                               engine::CancellationToken token);
  static engine::Task<void> ReceiveLoop(std::shared_ptr<Core> core,
                                        std::shared_ptr<Connection> connection,
                                        engine::CancellationToken token);
  static engine::Task<void> HeartbeatLoop(std::shared_ptr<Core> core,
                                          std::shared_ptr<Connection> connection,
                                          engine::CancellationToken token);
};

namespace {

// The socket URI: the base URL's host and port under ws/wss, the socket path in place of its path.
std::string BuildUri(const std::string& baseUrl, const std::string& socketPath) {
  // Any scheme other than "https" becomes ws, and the path of the base URL is dropped. With host
  // h, port 8443 and socket path "//live", the part after the scheme is h:8443/live.
  auto parts = platform::Text::ParseAbsoluteUrl(baseUrl);
  if (!parts || !parts->hasAuthority || parts->host.empty())
    throw std::invalid_argument("Invalid URI: the base URL is not an absolute URL");
  std::string uri = parts->scheme == "https" ? "wss://" : "ws://";
  uri += parts->host;
  if (parts->port) uri += ":" + std::to_string(*parts->port);
  if (platform::Text::IsBlank(socketPath)) return uri + MervaloSessionWebSocket::kDefaultSocketPath;
  // Leading slashes collapse into the single one added here, so "live" and "/live" give the same
  // URI and a path of slashes alone gives "/".
  std::size_t first = socketPath.find_first_not_of('/');
  return uri + "/" + (first == std::string::npos ? std::string() : socketPath.substr(first));
}

// One text message in a single frame.
engine::Task<void> SendJson(platform::WebSocket& socket, std::string json,
                            engine::CancellationToken token) {
  return socket.SendTextAsync(std::move(json), std::move(token));
}

// An envelope of a message, or nothing for JSON null or a message that is not a JSON object
// (logged; the text itself is not, it is the server's).
std::optional<SessionSocketEnvelopeDto> ParseEnvelope(const std::string& text) {
  try {
    nlohmann::json tree = platform::Json::Parse(text);
    if (tree.is_null()) return std::nullopt;
    if (!tree.is_object()) throw platform::JsonReaderError("the message is not a JSON object");
    // A JsonReaderError from this conversion is handled like one from the parsing: it is logged
    // and the message skipped, so one bad message does not end the receive loop.
    return platform::Json::FromTree<SessionSocketEnvelopeDto>(tree);
  } catch (const platform::JsonReaderError& error) {
    platform::Log::Warning(
        std::string(kLogPrefix) +
        "Skipped a realtime message that is not a valid envelope: " + error.what());
    return std::nullopt;
  }
}

}  // namespace

// Detaches, cancels, closes and releases the current connection, in that order. Detaching first
// means that the errors the cancellation causes in the loops can no longer reach the status text.
engine::Task<void> MervaloSessionWebSocket::Core::Disconnect(std::shared_ptr<Core> core) {
  // Detached before the first wait: whatever happens meanwhile belongs to a newer connection.
  std::shared_ptr<Connection> connection = std::exchange(core->current, nullptr);
  if (!connection) co_return;
  // Remembers which connection was the latest, for the status check at the end.
  std::uint64_t started = core->connections;
  try {
    // An exception from cancelling is swallowed so that the close below still happens.
    connection->cancellation.Cancel();
  } catch (...) {
  }
  if (connection->socket) {
    auto state = connection->socket->State();
    // The closing handshake is tried only in these two states; in any other the socket is simply
    // released.
    if (state == platform::WebSocketState::Open ||
        state == platform::WebSocketState::CloseReceived) {
      // The close needs a token source of its own: the connection's token is already cancelled and
      // would stop the close at once.
      engine::CancellationTokenSource bound;
      bound.CancelAfter(kCloseTimeoutSeconds);
      try {
        co_await connection->socket->CloseAsync(platform::WebSocket::kNormalClosure, "Closing",
                                                bound.Token());
      } catch (...) {
      }
    }
  }
  connection->socket.reset();
  // Writes the status only if nothing was started during the close. If the count was 3 and a
  // connect made it 4 meanwhile, the newer connection's status stays.
  if (core->connections == started && !core->current) core->lastStatus = "Disconnected";
}

// Completes once the authentication message is sent. An exception from building the URI, the open
// or the send passes on to whoever awaits the task.
engine::Task<void> MervaloSessionWebSocket::Core::Connect(std::shared_ptr<Core> core,
                                                          std::string baseUrl,
                                                          std::string socketPath,
                                                          std::string accessToken) {
  co_await Disconnect(core);
  auto connection = std::make_shared<Connection>();
  connection->socket = platform::WebSocketFactory::Current().Create();
  ++core->connections;
  // Made current before the open is awaited, so that a disconnect during the open finds this
  // connection and can cancel it.
  core->current = connection;
  core->lastStatus = "Connecting realtime...";
  {
    // The open stops on whichever comes first, the timeout or a cancelled connection. The timeout
    // source ends with this block, so its 8 seconds do not cover the authentication send.
    engine::CancellationTokenSource timeout;
    timeout.CancelAfter(kConnectTimeoutSeconds);
    auto linked = engine::CancellationTokenSource::CreateLinked(
        {connection->cancellation.Token(), timeout.Token()});
    std::string uri = BuildUri(baseUrl, socketPath);
    co_await connection->socket->ConnectAsync(uri, linked.Token());
  }
  // A disconnect while the open finished: this connection is over.
  if (connection->cancellation.IsCancellationRequested() || !connection->socket)
    throw engine::OperationCanceledError();
  core->SetStatus(connection, "Authenticating realtime...");
  SessionAuthenticateRequestDto request;
  request.accessToken = std::move(accessToken);
  // From here on only the connection's own token applies, shared by the send and both loops.
  engine::CancellationToken token = connection->cancellation.Token();
  co_await SendJson(*connection->socket, platform::Json::Write(request), token);
  // If the connection ended during the send, the task completes without an error and starts no
  // loops.
  if (!connection->IsLive()) co_return;
  // Started only after the send has completed, so no heartbeat can go out ahead of the
  // authentication message.
  ReceiveLoop(core, connection, token).Detach();
  HeartbeatLoop(core, connection, token).Detach();
}

// Joins chunks until one message is complete. An empty result stands for a close frame or a
// connection that ended, and the receive loop skips it like a blank message.
engine::Task<std::string> MervaloSessionWebSocket::Core::ReceiveText(
    std::shared_ptr<Core> core, std::shared_ptr<Connection> connection,
    engine::CancellationToken token) {
  std::string bytes;
  while (connection->IsLive() && !token.IsCancellationRequested()) {
    platform::WebSocketReceiveResult result =
        co_await connection->socket->ReceiveAsync(kReceiveChunkBytes, token);
    if (result.type == platform::WebSocketMessageType::Close) {
      core->SetStatus(connection, "Realtime closed");
      co_return std::string();
    }
    // Chunks are joined as raw bytes and decoded only when complete, so a character split between
    // two chunks comes out whole.
    bytes += result.data;
    if (result.endOfMessage) co_return platform::Text::FromUtf8Bytes(bytes);
  }
  co_return std::string();  // a partial message is dropped
}

engine::Task<void> MervaloSessionWebSocket::Core::ReceiveLoop(
    std::shared_ptr<Core> core, std::shared_ptr<Connection> connection,
    engine::CancellationToken token) {
  while (connection->IsLive() && !token.IsCancellationRequested()) {
    std::string text;
    try {
      text = co_await ReceiveText(core, connection, token);
    } catch (const std::exception& error) {
      // After a disconnect the connection is no longer current, so the error of its cancelled
      // receive is dropped by SetStatus. Only a failure of the current connection shows here.
      core->SetStatus(connection, std::string("Realtime disconnected: ") + error.what());
      co_return;
    }
    // Also reached after a close frame; the loop condition then decides whether to go on.
    if (platform::Text::IsBlank(text)) continue;
    std::optional<SessionSocketEnvelopeDto> envelope = ParseEnvelope(text);
    if (!envelope) continue;
    const std::string type = envelope->type.value_or("");
    if (platform::Text::EqualsIgnoreCase(type, "server.error")) {
      // A reference into the envelope, so the status has to be set before the envelope is moved
      // into the queue below.
      const auto& message = envelope->payload.message;
      core->SetStatus(connection, platform::Text::IsBlank(message) ? "Realtime error" : *message);
    } else if (platform::Text::EqualsIgnoreCase(type, "connect.authenticated")) {
      core->SetStatus(connection, "Realtime connected");
    }
    // The lock is released at the end of each pass, before the next receive is awaited; a wait
    // added below this line would hold it and block TryDequeueEnvelope. Envelopes are queued
    // whatever their type, including the two handled above.
    std::lock_guard lock(core->queueMutex);
    core->pendingEnvelopes.push_back(std::move(*envelope));
  }
}

// Waits before it sends, so the first heartbeat goes out 20 seconds after the loop starts.
// Cancellation ends the loop without a status text.
engine::Task<void> MervaloSessionWebSocket::Core::HeartbeatLoop(
    std::shared_ptr<Core> core, std::shared_ptr<Connection> connection,
    engine::CancellationToken token) {
  while (connection->IsLive() && !token.IsCancellationRequested()) {
    try {
      co_await engine::Delay(kHeartbeatSeconds, token);
    } catch (const engine::OperationCanceledError&) {
      co_return;
    }
    // The connection may have closed during the delay, so it is checked again before the socket is
    // used.
    if (!connection->IsLive() || token.IsCancellationRequested()) co_return;
    SessionHeartbeatRequestDto heartbeat;
    // Counted before sending, so the first heartbeat carries 1 and a number is used up even when
    // its send fails.
    heartbeat.sequence = ++core->heartbeatSequence;
    std::string failure;
    try {
      co_await SendJson(*connection->socket, platform::Json::Write(heartbeat), token);
    } catch (const engine::OperationCanceledError&) {
      co_return;
    } catch (const std::exception& error) {
      failure = error.what();
    }
    if (!failure.empty()) {
      // Ends the heartbeat only; the receive loop goes on until its own receive fails or the
      // connection ends.
      core->SetStatus(connection, "Realtime heartbeat failed: " + failure);
      co_return;
    }
  }
}

MervaloSessionWebSocket::MervaloSessionWebSocket() : core_(std::make_shared<Core>()) {}

MervaloSessionWebSocket::~MervaloSessionWebSocket() {
  // With no current connection there is nothing to close and no task is started. Otherwise the
  // detached task keeps the core alive through its own shared pointer.
  if (core_->current) Dispose();
}

engine::Task<void> MervaloSessionWebSocket::ConnectAndAuthenticateAsync(std::string baseUrl,
                                                                        std::string socketPath,
                                                                        std::string accessToken) {
  return Core::Connect(core_, std::move(baseUrl), std::move(socketPath), std::move(accessToken));
}

engine::Task<void> MervaloSessionWebSocket::DisconnectAsync() { return Core::Disconnect(core_); }

// The envelope argument is left untouched when the result is false. A disconnect does not clear
// the queue, so messages of an ended connection can still come out here.
bool MervaloSessionWebSocket::TryDequeueEnvelope(SessionSocketEnvelopeDto& envelope) {
  std::lock_guard lock(core_->queueMutex);
  if (core_->pendingEnvelopes.empty()) return false;
  envelope = std::move(core_->pendingEnvelopes.front());
  core_->pendingEnvelopes.pop_front();
  return true;
}

void MervaloSessionWebSocket::Dispose() { DisconnectAsync().Detach(); }

// The reference points at the live text, which changes with the next status; copy it to keep a
// value.
const std::string& MervaloSessionWebSocket::LastStatus() const { return core_->lastStatus; }

}  // namespace Mervalo::Client::Auth
