#pragma once
// HTTP(S) requests of the app, completed on the main thread without threads.
//
// Send() starts a request and never calls back from inside itself. Pump(), called once per frame by
// the engine's I/O step, moves every transfer on without blocking and delivers the completions of
// that frame from inside the call. A request's time-outs are measured on the engine clock the
// client reads, so a manual clock drives them in tests while the sockets run for real. Each is
// optional (0 or below: none) and checked at every Pump():
//   timeoutSeconds         the whole exchange, from Send() to the last byte;
//   connectTimeoutSeconds  from Send() until the first connection is up (TLS handshake included);
//   stallTimeoutSeconds    the longest time, from Send() or from the last byte moved in either
//                          direction, in which nothing arrives or leaves.
// Whichever runs out first fails the request with "Request timeout" and status 0.
//
// A request may ask for progress: Pump() then calls `progress` with the body bytes received so
// far whenever they grew since the last call, before that Pump's completions, and never once the
// request has completed. Answers arrive on connections kept open and reused per host.
//
// A request may take its body as it arrives: `bodySink` then gets every body byte, in order and
// from inside Pump(), in place of HttpResponse::body (which stays empty). A sink that returns false
// stops the transfer, which fails with "Body refused by receiver", status 0. It must not raise.
//
// Every answer body is capped (maxBodyBytes): a Content-Length above the cap, or more bytes than
// the cap as they arrive, stops the transfer and fails it with "Response too large", status 0.
//
// Success is the client's verdict: an answer arrived, its status is below 400 and no transport
// error occurred. The body bytes are kept on error statuses too. On failure `error` is the client's
// own text, one of a fixed table ("Request timeout", "Cannot resolve destination host",
// "Cannot connect to destination host", "SSL certificate error", "SSL certificate not yet valid",
// "SSL certificate expired", "HTTP/1.1 {code} {reason}", ...),
// and `status` is 0 when no answer arrived.
//
// Only http and https URLs are accepted. TLS peer and host-name checks are always on; there is no
// cookie jar and no proxy. Redirects: at most 8, never from https to http; a redirect that would
// carry a request body or an Authorization header to another origin (scheme, host, port) is not
// followed, and the request fails with "Redirect to another host refused". Headers go out exactly
// as set: nothing is added but Host and the body's Content-Length (no default Content-Type,
// Accept or Expect).
//
// HttpSettings names a CA file to trust instead of the system store, and host-to-address mappings
// (like curl's --resolve), so the production host name can be served by a local backend.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/current_service.h"

namespace engine {
class Clock;
}

namespace platform {

class Environment;

// The host name behind every production endpoint (the build's MERVALO_PRODUCTION_HOST).
std::string_view ProductionHost();

// The URL escape of the HTTP client, for query values and path segments: UTF-8 bytes, the space
// becomes '+', control bytes, bytes above 0x7E and the characters @&;:<>=?/!#%+${}|^[],"'\` become
// '%' and two lower-case hexadecimal digits; every other byte is copied.
std::string EscapeUrl(std::string_view text);

struct HttpHeader {
  std::string name;
  std::string value;
  bool operator==(const HttpHeader&) const = default;
};

// The answer cap of a request that sets none (that of REST answers).
inline constexpr std::size_t kDefaultMaxBodyBytes = std::size_t{16} << 20;

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;                       // no value: the request has no body
  double timeoutSeconds = 0;                             // whole exchange; 0 or below: none
  double connectTimeoutSeconds = 0;                      // until connected; 0 or below: none
  double stallTimeoutSeconds = 0;                        // without a byte moving; 0 or below: none
  std::size_t maxBodyBytes = kDefaultMaxBodyBytes;       // the largest answer body taken
  std::function<void(std::size_t bodyBytes)> progress;   // optional
  std::function<bool(std::string_view bytes)> bodySink;  // optional
};

struct HttpResponse {
  bool success = false;
  long status = 0;                  // 0 when no answer arrived
  std::string error;                // the client's own text; empty on success
  std::string body;                 // answer bytes, also on error statuses
  std::vector<HttpHeader> headers;  // headers of the final answer
  // TLS refused the server's certificate as not yet valid or expired ("SSL certificate not yet
  // valid", "SSL certificate expired"): most often the device's own clock is off.
  bool certificateDateError = false;
};

// Case-insensitive header lookup; nullptr when absent.
const HttpHeader* FindHeader(const std::vector<HttpHeader>& headers, std::string_view name);

struct HostMapping {
  std::string host;
  int port = 443;
  std::string address;  // numeric address the host name resolves to
};

struct HttpSettings {
  std::string caFile;  // PEM file trusted instead of the system store; empty: the system store
  std::vector<HostMapping> hostMappings;

  // The process default reads MERVALO_HTTP_CA_FILE and MERVALO_HTTP_RESOLVE
  // ("host:port:address", several separated by ',') once, at first use. A request uses the
  // settings current when it is sent.
  static const HttpSettings& Current();
  static const HttpSettings* SetCurrent(const HttpSettings* settings);
  // The settings those two variables give; a malformed mapping is skipped with a warning.
  static HttpSettings FromEnvironment(const Environment& environment);
};

class HttpClient : public CurrentService<HttpClient> {
 public:
  using Completion = std::function<void(HttpResponse)>;

  virtual ~HttpClient() = default;
  virtual void Send(HttpRequest request, Completion done) = 0;
  virtual void Pump() = 0;
  virtual std::size_t InFlight() const = 0;

  // The process default: a libcurl client on its own real clock. The shell installs one on the
  // engine's clock instead.
  static HttpClient& Default();
};

// The libcurl multi client. Requests still in flight when it is destroyed are dropped without
// completion. Send asks the current engine for a prompt frame (Engine::RequestPromptFrame): the
// transfer starts in the next pump.
class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(const engine::Clock& clock);
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  void Send(HttpRequest request, Completion done) override;
  void Pump() override;
  std::size_t InFlight() const override;

  // Blocks at most `maxMilliseconds` until a socket is ready; for loops that pump without frames.
  void Wait(int maxMilliseconds);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
