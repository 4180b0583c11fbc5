#pragma once
// The core of the local development backend: an HTTPS (or plain HTTP) server bound to 127.0.0.1 on
// a free port, on threads of its own, with routing, per-route scripting and a request log.
//
// Connections are served asynchronously on a small pool of threads (one strand per connection),
// so an idle or slow connection costs memory only, never a thread.
// Routes are added by method and path pattern; a pattern segment "*" matches one path segment,
// whose decoded text the handler finds in Request::params (decoded as the app's client escapes:
// %xx, and '+' for a space). A last pattern segment "**" matches the rest of the path (possibly
// empty), given percent-decoded as the last param, for file trees such as a content server's.
// HEAD is answered wherever GET is (a HEAD script or route of its own first): the GET answer's
// headers and Content-Length, no body.
// Handlers run one at a time (the server holds one lock around them), so route code needs no locks
// of its own. A script set for a method and path (query not included) overrides the route: a fixed
// answer (status, body, headers, empty body included), a delay before answering, a stall (the
// connection is held open and never answered) or a refusal (the connection is closed without an
// answer). Every request is logged before it is answered (the log: request_log.h; the newest
// entries keep their bytes exactly as received). With
// TLS the server makes its own CA and a certificate for the given host names at start;
// ClientSettings() gives what a client needs to reach it under those names: the CA file and a
// mapping of each name to 127.0.0.1 and the server's port.
// WebSocket routes (WebSocketRoute) take a GET upgrade on their path after the scripts: a script
// for "GET" and the path still stalls or refuses the opening handshake. A WebSocket's outgoing
// queue holds at most maxQueuedBytes; a client that lets more pile up is dropped.
// Limits (ServerOptions): at most maxConnections are open at once, the rest wait in the listen
// queue; a connection that sends nothing for the idle time-out, takes longer than the header
// time-out for its TLS handshake or a request's headers, or longer than the body time-out for a
// body or for taking an answer, is closed (a half-received request gets 408 first). A malformed
// request gets 400, a body over maxBodyBytes 413 (a WebSocket message over it ends the
// connection), headers over maxHeaderBytes 431, each with a JSON {"message": ...} and the
// connection closed; "Expect: 100-continue" is answered. When accepting fails (descriptors used
// up, ...) the server waits a little and tries again; a finished connection gives its descriptor
// back at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/http.h"

namespace devserver {

struct Request {
  std::string method;
  std::string target;                         // path and query, as sent
  std::string path;                           // the target up to '?'
  std::string query;                          // the target after '?'
  std::vector<platform::HttpHeader> headers;  // in the order received
  std::string body;
  std::string raw;                  // every byte of the request as received
  std::vector<std::string> params;  // segments matched by "*" in the route pattern, decoded

  const platform::HttpHeader* Header(std::string_view name) const;
  // A query parameter, decoded ('+' as space, %xx); nullopt when absent.
  std::optional<std::string> Query(std::string_view name) const;
  // The bearer token of the Authorization header; empty when none.
  std::string BearerToken() const;
};

struct Response {
  int status = 200;
  std::string body;
  std::vector<platform::HttpHeader> headers;  // Content-Type is JSON when a body has none
  // When set, the body instead of `body`: bytes the route shares with its owner (sent uncopied).
  std::shared_ptr<const std::string> shared;

  static Response Json(int status, const nlohmann::json& value);
  // A failure as the backend sends it: {"message": ...}.
  static Response Error(int status, std::string_view message);
  static Response Empty(int status);
};

struct Script {
  enum class Kind { Answer, Stall, Refuse };
  Kind kind = Kind::Answer;
  std::optional<Response> answer;  // none: the route answers (after the delay)
  double delaySeconds = 0;         // real time before answering (a timer; no thread waits)
  int times = -1;                  // requests it applies to; -1: all

  static Script With(Response response) { return {Kind::Answer, std::move(response), 0, -1}; }
  static Script Status(int status, std::string body) { return With({status, std::move(body), {}}); }
  static Script Delay(double seconds) { return {Kind::Answer, std::nullopt, seconds, -1}; }
  static Script Stall() { return {Kind::Stall, std::nullopt, 0, -1}; }
  static Script Refuse() { return {Kind::Refuse, std::nullopt, 0, -1}; }
};

// One accepted WebSocket connection. Calls are safe from any thread; they take effect on the
// connection's strand, in order. Once the connection has ended they do nothing.
class WebSocketPeer {
 public:
  struct Impl;
  explicit WebSocketPeer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

  void SendText(std::string text);
  // Starts the close handshake after the messages sent before it.
  void Close(int code, std::string reason);
  // Reads nothing more: later messages and the client's close frame stay unanswered.
  void StopReading();
  bool IsOpen() const;

 private:
  std::shared_ptr<Impl> impl_;
};

// Called on the connection's strand, one handler of the server at a time (as routes are).
struct WebSocketHandlers {
  std::function<void(const std::shared_ptr<WebSocketPeer>&, const Request&)> opened;
  std::function<void(const std::shared_ptr<WebSocketPeer>&, const std::string& text, bool binary)>
      message;
  // The client's close frame (code and reason), or code 0 when the connection dropped without one.
  std::function<void(const std::shared_ptr<WebSocketPeer>&, int code, const std::string& reason)>
      closed;
};

struct ServerOptions {
  std::vector<std::string> hostNames;  // empty: the production host; the first one is BaseUrl's
  bool tls = true;
  std::size_t maxConnections = 16384;
  std::size_t threads = 0;           // the pool; 0: the processor count, from 2 to 4
  double idleTimeoutSeconds = 60;    // waiting for a request (WebSocket: for a message)
  double headerTimeoutSeconds = 10;  // the TLS handshake; a request's headers
  double bodyTimeoutSeconds = 30;    // a request's body; writing an answer
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxBodyBytes = 4 * 1024 * 1024;
  std::size_t maxQueuedBytes = 8 * 1024 * 1024;  // per WebSocket, sent and not yet taken
  std::size_t requestLogSize = 256;              // requests kept in the log
  std::size_t requestLogVerbatim = 64;           // the newest of them kept unredacted
  std::size_t requestLogBodyBytes = 4096;        // body bytes kept per logged request
};

class Server {
 public:
  using Handler = std::function<Response(const Request&)>;

  explicit Server(ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Closes the listener and every connection, and joins the server's threads. Idempotent.
  void Stop();

  std::uint16_t Port() const;
  std::string BaseUrl() const;  // "https://" (or "http://") + first host name + ":" + port
  std::string HostName() const;
  const std::string& CaFile() const;  // empty without TLS
  platform::HttpSettings ClientSettings() const;

  void Route(std::string method, std::string pattern, Handler handler);
  void WebSocketRoute(std::string path, WebSocketHandlers handlers);
  void SetScript(std::string method, std::string path, Script script);
  void ClearScripts();

  // The logged requests, oldest first (the last requestLogSize of them).
  std::vector<Request> Requests() const;
  std::size_t RequestCount() const;  // requests received since start or ClearRequests
  void ClearRequests();
  std::size_t OpenConnections() const;  // accepted and not yet closed
  std::size_t AcceptFailures() const;   // accept calls that failed (and were tried again)

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Percent-decoding of a query value or path segment; `plusIsSpace` for query values.
std::string DecodeUrl(std::string_view text, bool plusIsSpace);

}  // namespace devserver
