// The libcurl multi client of http.h: every transfer is driven from Pump() on the caller's thread.

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <list>
#include <mutex>
#include <string>

#include "base/log.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "platform/http.h"

namespace platform {
namespace {

constexpr long kMaxRedirects = 8;
constexpr const char* kTooLarge = "Response too large";
constexpr const char* kRefused = "Body refused by receiver";
// Room for several TLS records per read (curl's own default is 16 KB).
constexpr long kReceiveBufferBytes = 256 * 1024;

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view ReasonPhrase(long status) {
  switch (status) {
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 402:
      return "Payment Required";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 422:
      return "Unprocessable Entity";
    case 425:
      return "Too Early";
    case 426:
      return "Upgrade Required";
    case 428:
      return "Precondition Required";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 451:
      return "Unavailable For Legal Reasons";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "";
  }
}

std::string StatusText(long status) {
  std::string text = "HTTP/1.1 " + std::to_string(status);
  auto reason = ReasonPhrase(status);
  if (!reason.empty()) {
    text += ' ';
    text += reason;
  }
  return text;
}

// The texts of a certificate refused for its dates (OpenSSL's verify result), else nullptr.
const char* CertificateDateErrorText(long verifyResult) {
  switch (verifyResult) {
    case X509_V_ERR_CERT_NOT_YET_VALID:
      return "SSL certificate not yet valid";
    case X509_V_ERR_CERT_HAS_EXPIRED:
      return "SSL certificate expired";
    default:
      return nullptr;
  }
}

// The client's fixed table of transport error texts.
std::string TransportErrorText(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "Request timeout";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "Cannot resolve destination host";
    case CURLE_COULDNT_CONNECT:
      return "Cannot connect to destination host";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return "SSL certificate error";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "Unsupported protocol";
    case CURLE_URL_MALFORMAT:
      return "Malformed URL";
    case CURLE_TOO_MANY_REDIRECTS:
      return "Redirect limit exceeded";
    case CURLE_GOT_NOTHING:
      return "Received no data in response";
    case CURLE_SEND_ERROR:
      return "Unable to write data";
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
      return "Unable to read data";
    case CURLE_OUT_OF_MEMORY:
      return "Out of memory";
    case CURLE_BAD_CONTENT_ENCODING:
      return "Unable to decode data";
    default:
      return "Unknown network error";
  }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasLineBreakOrNul(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(c) != std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

// The status code of a status line ("HTTP/1.1 307 Temporary Redirect"); 0 when unreadable.
long StatusOfLine(std::string_view line) {
  auto space = line.find(' ');
  if (space == std::string_view::npos || line.size() < space + 4) return 0;
  long status = 0;
  for (char c : line.substr(space + 1, 3)) {
    if (c < '0' || c > '9') return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

// The statuses whose Location curl follows.
bool IsRedirect(long status) { return status >= 300 && status < 400 && status != 304; }

// Whether a Content-Length value announces more than `cap` bytes (an unreadable one does not:
// curl rejects it itself).
bool LengthAbove(std::string_view value, std::size_t cap) {
  if (value.empty()) return false;
  std::size_t length = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return false;
    auto digit = static_cast<std::size_t>(c - '0');
    if (length > (cap - digit) / 10) return true;
    length = length * 10 + digit;
  }
  return length > cap;
}

struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin&) const = default;
};

// The origin of `base`, or of `reference` resolved against it; empty parts when unreadable.
Origin OriginOf(const char* base, const std::string& reference) {
  Origin origin;
  CURLU* url = curl_url();
  if (!url) return origin;
  if (curl_url_set(url, CURLUPART_URL, base, 0) == CURLUE_OK &&
      (reference.empty() || curl_url_set(url, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK)) {
    auto part = [&](CURLUPart which, unsigned flags) {
      char* text = nullptr;
      std::string value;
      if (curl_url_get(url, which, &text, flags) == CURLUE_OK && text) value = text;
      curl_free(text);
      for (char& c : value)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      return value;
    };
    origin.scheme = part(CURLUPART_SCHEME, 0);
    origin.host = part(CURLUPART_HOST, 0);
    origin.port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  }
  curl_url_cleanup(url);
  return origin;
}

}  // namespace

struct CurlHttpClient::Impl {
  struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    curl_slist* resolve = nullptr;
    std::string body;
    HttpResponse response;
    Completion done;
    std::function<void(std::size_t)> progress;
    std::function<bool(std::string_view)> sink;  // takes the body in place of response.body
    std::size_t bodyBytes = 0;                   // body bytes received so far
    std::size_t reportedBody = 0;                // body bytes last given to `progress`
    double deadline = 0;                         // 0: none
    double connectDeadline = 0;                  // 0: none; no longer checked once connected
    double stallSeconds = 0;                     // 0: none
    bool connected = false;        // set by curl once the connection (TLS included) is up
    double lastActivity = 0;       // engine time of Send() or of the last byte seen moving
    curl_off_t bytesSeen = 0;      // bytes received and sent at lastActivity
    curl_off_t received = 0;       // header and body bytes received so far
    std::size_t maxBodyBytes = 0;  // the answer body cap
    bool expectsBody = true;       // false for HEAD: its Content-Length announces nothing
    bool sendsBody = false;        // the request goes out with a body
    bool sendsAuthorization = false;
    bool post = false;       // a plain POST: curl turns it into a GET on 301 and 302
    long answerStatus = 0;   // status of the answer whose headers are arriving
    std::string stopReason;  // set when a callback stopped the transfer
    std::string failure;     // set when the request was refused before it started
  };

  const engine::Clock& clock;
  CURLM* multi = nullptr;
  std::list<Transfer> transfers;

  explicit Impl(const engine::Clock& c) : clock(c) {
    GlobalInitOnce();
    multi = curl_multi_init();
  }

  ~Impl() {
    for (auto& transfer : transfers) Release(transfer);
    curl_multi_cleanup(multi);
  }

  void Release(Transfer& transfer) {
    if (transfer.easy) {
      curl_multi_remove_handle(multi, transfer.easy);
      curl_easy_cleanup(transfer.easy);
      transfer.easy = nullptr;
    }
    curl_slist_free_all(transfer.headers);
    curl_slist_free_all(transfer.resolve);
    transfer.headers = nullptr;
    transfer.resolve = nullptr;
  }

  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (n > transfer->maxBodyBytes - transfer->bodyBytes) {
      transfer->stopReason = kTooLarge;
      return 0;  // stops the transfer
    }
    if (transfer->sink) {
      bool taken = false;
      try {
        taken = transfer->sink(std::string_view(data, n));
      } catch (...) {
        // A sink must not raise; nothing may unwind through curl.
      }
      if (!taken) {
        transfer->stopReason = kRefused;
        return 0;
      }
    } else {
      transfer->response.body.append(data, n);
    }
    transfer->bodyBytes += n;
    transfer->received += static_cast<curl_off_t>(n);
    return n;
  }

  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->received += static_cast<curl_off_t>(size * count);
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
      transfer->response.headers.clear();  // a new answer (redirect or interim) starts
      transfer->answerStatus = StatusOfLine(line);
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
      std::string_view name = line.substr(0, colon);
      if (IsRedirect(transfer->answerStatus) && SameNoCase(name, "location")) {
        transfer->stopReason = RedirectRefusal(*transfer, value);
        if (!transfer->stopReason.empty()) return 0;  // stops the transfer
      } else if (transfer->expectsBody && !IsRedirect(transfer->answerStatus) &&
                 SameNoCase(name, "content-length") && LengthAbove(value, transfer->maxBodyBytes)) {
        transfer->stopReason = kTooLarge;
        return 0;
      } else if (transfer->expectsBody && !IsRedirect(transfer->answerStatus) &&
                 SameNoCase(name, "content-length")) {
        // Within the cap: the body gets its room at once instead of growing step by step.
        std::size_t length = 0;
        const auto parsed = std::from_chars(value.data(), value.data() + value.size(), length);
        if (parsed.ec == std::errc() && parsed.ptr == value.data() + value.size() &&
            !transfer->sink)
          transfer->response.body.reserve(length);
      }
      transfer->response.headers.push_back(
          {std::string(line.substr(0, colon)), std::string(value)});
    }
    return size * count;
  }

  // Why a redirect to `location` must not be followed; empty when it may.
  static std::string RedirectRefusal(const Transfer& transfer, std::string_view location) {
    char* current = nullptr;
    curl_easy_getinfo(transfer.easy, CURLINFO_EFFECTIVE_URL, &current);
    if (!current) return {};
    Origin from = OriginOf(current, {});
    Origin to = OriginOf(current, std::string(location));
    // A request that started on http may have been sent on to https; it must not come back.
    if (from.scheme == "https" && to.scheme == "http") return "Unsupported protocol";
    if (to == from) return {};
    const long status = transfer.answerStatus;
    const bool keepsBody =
        transfer.sendsBody && status != 303 && !(transfer.post && (status == 301 || status == 302));
    if (keepsBody || transfer.sendsAuthorization) return "Redirect to another host refused";
    return {};
  }

  // Called once a connection is established or reused, TLS handshake done, before the request.
  static int OnConnected(void* user, char*, char*, int, int) {
    static_cast<Transfer*>(user)->connected = true;
    return CURL_PREREQFUNC_OK;
  }

  // Notes the engine time whenever bytes moved since the last look.
  void NoteActivity(Transfer& transfer, double now) {
    curl_off_t sent = 0;
    if (transfer.easy) curl_easy_getinfo(transfer.easy, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl_off_t moved = transfer.received + sent;
    if (moved != transfer.bytesSeen) {
      transfer.bytesSeen = moved;
      transfer.lastActivity = now;
    }
  }

  static bool TimedOut(const Transfer& transfer, double now) {
    if (transfer.deadline > 0 && now >= transfer.deadline) return true;
    if (!transfer.connected && transfer.connectDeadline > 0 && now >= transfer.connectDeadline)
      return true;
    return transfer.stallSeconds > 0 && now >= transfer.lastActivity + transfer.stallSeconds;
  }

  // Configures the easy handle; returns an error text when the request is refused.
  std::string Configure(Transfer& transfer, const HttpRequest& request) {
    bool https = StartsWithNoCase(request.url, "https://");
    if (!https && !StartsWithNoCase(request.url, "http://")) return "Unsupported protocol";
    if (!IsToken(request.method)) return "Invalid request method";
    for (const auto& header : request.headers) {
      if (!IsToken(header.name) || HasLineBreakOrNul(header.value)) return "Invalid request header";
    }
    if (HasLineBreakOrNul(request.url)) return "Malformed URL";
    transfer.maxBodyBytes = request.maxBodyBytes;
    transfer.sendsAuthorization = FindHeader(request.headers, "Authorization") != nullptr;

    CURL* easy = transfer.easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &OnConnected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);

    const HttpSettings& settings = HttpSettings::Current();
    if (!settings.caFile.empty()) {
      curl_easy_setopt(easy, CURLOPT_CAINFO, settings.caFile.c_str());
      curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    for (const auto& mapping : settings.hostMappings) {
      std::string entry = mapping.host + ":" + std::to_string(mapping.port) + ":" + mapping.address;
      transfer.resolve = curl_slist_append(transfer.resolve, entry.c_str());
    }
    if (transfer.resolve) curl_easy_setopt(easy, CURLOPT_RESOLVE, transfer.resolve);

    const std::string& method = request.method;
    if (method == "GET" && !request.body) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD" && !request.body) {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      transfer.expectsBody = false;
    } else {
      transfer.sendsBody = true;
      transfer.post = method == "POST";
      // Every other method is sent with a body, an empty one when none is given, so the server
      // always sees a Content-Length.
      transfer.body = request.body.value_or(std::string());
      curl_easy_setopt(easy, CURLOPT_POST, 1L);
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(transfer.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer.body.c_str());
      if (method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    for (const auto& header : request.headers) {
      std::string line =
          header.value.empty() ? header.name + ";" : header.name + ": " + header.value;
      transfer.headers = curl_slist_append(transfer.headers, line.c_str());
    }
    // Suppress what curl would add on its own.
    for (const char* name : {"Content-Type", "Accept", "Expect"}) {
      if (!FindHeader(request.headers, name)) {
        transfer.headers = curl_slist_append(transfer.headers, (std::string(name) + ":").c_str());
      }
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
    return {};
  }

  void Send(HttpRequest request, Completion done) {
    auto& transfer = transfers.emplace_back();
    transfer.done = std::move(done);
    transfer.progress = std::move(request.progress);
    transfer.sink = std::move(request.bodySink);
    const double now = clock.Now();
    if (request.timeoutSeconds > 0) transfer.deadline = now + request.timeoutSeconds;
    if (request.connectTimeoutSeconds > 0)
      transfer.connectDeadline = now + request.connectTimeoutSeconds;
    if (request.stallTimeoutSeconds > 0) transfer.stallSeconds = request.stallTimeoutSeconds;
    transfer.lastActivity = now;
    transfer.easy = curl_easy_init();
    if (!transfer.easy) {
      transfer.failure = "Out of memory";
      return;
    }
    transfer.failure = Configure(transfer, request);
    if (transfer.failure.empty() && curl_multi_add_handle(multi, transfer.easy) != CURLM_OK) {
      transfer.failure = "Unknown network error";
    }
    if (!transfer.failure.empty()) {
      curl_easy_cleanup(transfer.easy);
      transfer.easy = nullptr;
    }
    // The transfer starts (or its refusal completes) in the next pump: let that frame come at once.
    if (engine::Engine* engine = engine::Engine::TryCurrent()) engine->RequestPromptFrame();
  }

  void Finish(std::list<Transfer>::iterator it,
              std::vector<std::pair<Completion, HttpResponse>>& out) {
    Release(*it);
    out.emplace_back(std::move(it->done), std::move(it->response));
    transfers.erase(it);
  }

  void Pump() {
    std::vector<std::pair<Completion, HttpResponse>> completed;

    // Requests refused before they started complete here, never inside Send.
    for (auto it = transfers.begin(); it != transfers.end();) {
      auto next = std::next(it);
      if (!it->failure.empty()) {
        it->response = HttpResponse{};
        it->response.error = it->failure;
        Finish(it, completed);
      }
      it = next;
    }

    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      Transfer* done = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&done));
      auto it = std::find_if(transfers.begin(), transfers.end(),
                             [&](const Transfer& t) { return &t == done; });
      if (it == transfers.end()) continue;
      CURLcode code = message->data.result;
      long status = 0;
      curl_easy_getinfo(it->easy, CURLINFO_RESPONSE_CODE, &status);
      HttpResponse& response = it->response;
      if (code == CURLE_OK) {
        response.status = status;
        response.success = status > 0 && status < 400;
        if (!response.success) response.error = StatusText(status);
      } else {
        response.status = status;
        response.success = false;
        response.error = it->stopReason.empty() ? TransportErrorText(code) : it->stopReason;
        if (code == CURLE_PEER_FAILED_VERIFICATION && it->stopReason.empty()) {
          long verify = 0;
          curl_easy_getinfo(it->easy, CURLINFO_SSL_VERIFYRESULT, &verify);
          if (const char* text = CertificateDateErrorText(verify)) {
            response.error = text;
            response.certificateDateError = true;
          }
        }
      }
      if (it->stopReason == kTooLarge || it->stopReason == kRefused)
        response = HttpResponse{false, 0, it->stopReason, {}, {}};
      Finish(it, completed);
    }

    double now = clock.Now();
    for (auto it = transfers.begin(); it != transfers.end();) {
      auto next = std::next(it);
      NoteActivity(*it, now);
      if (TimedOut(*it, now)) {
        it->response = HttpResponse{};
        it->response.error = "Request timeout";
        Finish(it, completed);
      }
      it = next;
    }

    std::vector<std::pair<std::function<void(std::size_t)>, std::size_t>> progressed;
    for (auto& transfer : transfers) {
      if (!transfer.progress || transfer.bodyBytes == transfer.reportedBody) continue;
      transfer.reportedBody = transfer.bodyBytes;
      progressed.emplace_back(transfer.progress, transfer.reportedBody);
    }
    for (auto& [progress, bytes] : progressed) {
      try {
        progress(bytes);
      } catch (const std::exception& e) {
        Log::Error(std::string("[CurlHttpClient] HTTP progress raised an exception: ") + e.what());
      }
    }

    for (auto& [done, response] : completed) {
      if (!done) continue;
      try {
        done(std::move(response));
      } catch (const std::exception& e) {
        Log::Error(std::string("[CurlHttpClient] HTTP completion raised an exception: ") +
                   e.what());
      } catch (...) {
        Log::Error("[CurlHttpClient] HTTP completion raised an exception");
      }
    }
  }
};

CurlHttpClient::CurlHttpClient(const engine::Clock& clock) : impl_(std::make_unique<Impl>(clock)) {}
CurlHttpClient::~CurlHttpClient() = default;

void CurlHttpClient::Send(HttpRequest request, Completion done) {
  impl_->Send(std::move(request), std::move(done));
}

void CurlHttpClient::Pump() { impl_->Pump(); }

std::size_t CurlHttpClient::InFlight() const { return impl_->transfers.size(); }

void CurlHttpClient::Wait(int maxMilliseconds) {
  curl_multi_poll(impl_->multi, nullptr, 0, maxMilliseconds, nullptr);
}

}  // namespace platform
