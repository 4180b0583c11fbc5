#include "devserver/request_log.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace devserver {
namespace {

constexpr std::string_view kRedacted = "[redacted]";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool IsSecretName(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kMarks = {
      "token", "password", "passwd", "secret", "otp", "verificationcode", "authorization"};
  std::string lower = Lower(name);
  if (lower == "code" || lower == "pin") return true;
  return std::any_of(kMarks.begin(), kMarks.end(),
                     [&](std::string_view mark) { return lower.find(mark) != std::string::npos; });
}

bool IsSecretHeader(std::string_view name) {
  std::string lower = Lower(name);
  return lower == "authorization" || lower == "proxy-authorization" || lower == "cookie" ||
         lower == "set-cookie" || lower == "x-api-key" || IsSecretName(lower);
}

// name=value pairs split by '&' (a query or a form body): secret values replaced.
std::string RedactPairs(std::string_view text) {
  std::string out;
  while (true) {
    auto amp = text.find('&');
    std::string_view pair = text.substr(0, amp);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && IsSecretName(DecodeUrl(pair.substr(0, eq), true))) {
      out.append(pair.substr(0, eq + 1)).append(kRedacted);
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos) break;
    out += '&';
    text = text.substr(amp + 1);
  }
  return out;
}

// One pass over a JSON text with an explicit stack (no recursion, however deep the nesting):
// the text comes back with the scalar value of every member whose name marks a secret replaced by
// "[redacted]", in its own layout otherwise; nullopt when the text is not JSON.
class JsonRedactor {
 public:
  explicit JsonRedactor(std::string_view text) : text_(text) { out_.reserve(text.size()); }

  std::optional<std::string> Run() {
    SkipSpace();
    if (!Value()) return std::nullopt;
    for (;;) {
      SkipSpace();
      if (stack_.empty()) break;
      if (at_ >= text_.size()) return std::nullopt;
      char c = text_[at_];
      char open = stack_.back();
      char close = open == '{' ? '}' : ']';
      if (std::exchange(opened_, false) && c != close) {
        if (open == '{' ? !Key() : !Value()) return std::nullopt;
      } else if (c == ',') {
        Take();
        SkipSpace();
        if (open == '{' ? !Key() : !Value()) return std::nullopt;
      } else if (c == close) {
        Take();
        stack_.pop_back();
      } else {
        return std::nullopt;
      }
    }
    if (at_ != text_.size()) return std::nullopt;
    return std::move(out_);
  }

 private:
  void Take() { out_ += text_[at_++]; }
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      Take();
  }

  // A member name, its colon and its value; an object may also close right after its '{'.
  bool Key() {
    std::size_t start = at_;
    std::string name;
    if (!String(&name)) return false;
    out_.append(text_.substr(start, at_ - start));
    SkipSpace();
    if (at_ >= text_.size() || text_[at_] != ':') return false;
    Take();
    SkipSpace();
    secret_ = IsSecretName(name);
    return Value();
  }

  // A value; a container is opened and left on the stack for Run() to go on with.
  bool Value() {
    bool secret = std::exchange(secret_, false);
    if (at_ >= text_.size()) return false;
    char c = text_[at_];
    if (c == '{' || c == '[') {
      Take();
      stack_.push_back(c);
      opened_ = true;
      return true;
    }
    std::size_t start = at_;
    bool ok = c == '"' ? String(nullptr) : (c == '-' || (c >= '0' && c <= '9')) ? Number() : Word();
    if (!ok) return false;
    if (secret) {
      out_ += '"';
      out_.append(kRedacted);
      out_ += '"';
    } else {
      out_.append(text_.substr(start, at_ - start));
    }
    return true;
  }

  // Moves past a string token; `decoded` (when given) gets its text with escapes undone
  // (\uXXXX only below 0x80, enough for the names that mark secrets).
  bool String(std::string* decoded) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        if (decoded) *decoded += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      char e = text_[at_++];
      static constexpr std::string_view kSimple = "\"\\/bfnrt";
      static constexpr std::string_view kMeans = "\"\\/\b\f\n\r\t";
      if (auto k = kSimple.find(e); k != std::string_view::npos) {
        if (decoded) *decoded += kMeans[k];
      } else if (e == 'u') {
        if (at_ + 4 > text_.size()) return false;
        unsigned code = 0;
        for (int i = 0; i < 4; ++i) {
          char h = text_[at_++];
          int v = (h >= '0' && h <= '9')   ? h - '0'
                  : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                           : -1;
          if (v < 0) return false;
          code = code * 16 + static_cast<unsigned>(v);
        }
        if (decoded && code < 0x80) *decoded += static_cast<char>(code);
      } else {
        return false;
      }
    }
    return false;
  }

  bool Digits() {
    std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
    return at_ > start;
  }

  bool Number() {
    if (text_[at_] == '-') ++at_;
    if (at_ < text_.size() && text_[at_] == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!Digits()) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!Digits()) return false;
    }
    return true;
  }

  bool Word() {
    for (std::string_view word : {"true", "false", "null"}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return false;
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string out_;
  std::vector<char> stack_;  // the open containers, '{' or '['
  bool secret_ = false;      // the value next read belongs to a secret member
  bool opened_ = false;      // the innermost container has just been opened
};

std::string RedactBody(const std::string& body) {
  if (body.empty()) return body;
  if (auto redacted = JsonRedactor(body).Run()) return std::move(*redacted);
  if (body.find_first_of("{\"\r\n") == std::string::npos) return RedactPairs(body);
  return "[" + std::to_string(body.size()) + " bytes]";
}

// The part of `request` the log keeps: at most `bodyBytes` of its body and of its raw bytes'
// body, in strings of their own size (nothing of a large body's room stays behind).
Request Cut(const Request& request, std::size_t bodyBytes) {
  Request entry;
  entry.method = request.method;
  entry.target = request.target;
  entry.path = request.path;
  entry.query = request.query;
  entry.headers = request.headers;
  entry.body = request.body.substr(0, bodyBytes);
  auto headerEnd = request.raw.find("\r\n\r\n");
  std::size_t rawCap = (headerEnd == std::string::npos ? 0 : headerEnd + 4) + bodyBytes;
  entry.raw = request.raw.substr(0, rawCap);
  return entry;
}

}  // namespace

Request Redacted(const Request& request) {
  Request out;
  out.method = request.method;
  out.path = request.path;
  out.query = request.query.empty() ? std::string() : RedactPairs(request.query);
  out.target = request.query.empty() ? request.target : out.path + "?" + out.query;
  out.headers = request.headers;
  for (auto& header : out.headers)
    if (IsSecretHeader(header.name)) header.value = kRedacted;
  out.body = RedactBody(request.body);
  std::string version = "HTTP/1.1";
  if (auto line = request.raw.find("\r\n"); line != std::string::npos) {
    auto space = request.raw.rfind(' ', line);
    if (space != std::string::npos) version = request.raw.substr(space + 1, line - space - 1);
  }
  out.raw = out.method + " " + out.target + " " + version + "\r\n";
  for (const auto& header : out.headers) out.raw += header.name + ": " + header.value + "\r\n";
  out.raw += "\r\n" + out.body;
  return out;
}

RequestLog::RequestLog(std::size_t capacity, std::size_t verbatim, std::size_t bodyBytes)
    : capacity_(std::max<std::size_t>(capacity, 1)),
      verbatim_(std::min(verbatim, capacity_)),
      bodyBytes_(bodyBytes) {}

RequestLog::Entry RequestLog::Prepare(const Request& request) const {
  bool secret = !request.query.empty() || !request.body.empty();
  for (const auto& header : request.headers) secret = secret || IsSecretHeader(header.name);
  Entry entry{Cut(request, bodyBytes_), std::nullopt};
  if (secret) entry.redacted = Cut(Redacted(request), bodyBytes_);
  return entry;
}

void RequestLog::Add(Entry entry) {
  entries_.push_back(std::move(entry));
  ++count_;
  if (entries_.size() > verbatim_) {
    Entry& aged = entries_[entries_.size() - 1 - verbatim_];
    if (aged.redacted) aged.verbatim = Request();  // the secrets go; the redacted copy stays
  }
  while (entries_.size() > capacity_) entries_.pop_front();
}

std::vector<Request> RequestLog::Entries() const {
  std::vector<Request> out;
  out.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    bool newest = entries_.size() - i <= verbatim_;
    const Entry& entry = entries_[i];
    out.push_back(newest || !entry.redacted ? entry.verbatim : *entry.redacted);
  }
  return out;
}

void RequestLog::Clear() {
  entries_.clear();
  count_ = 0;
}

}  // namespace devserver
