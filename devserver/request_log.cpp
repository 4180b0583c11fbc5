#include "devserver/request_log.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <nlohmann/json.hpp>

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

void RedactJson(nlohmann::json& value, int depth) {
  if (depth > 64) return;
  if (value.is_object()) {
    for (auto& [name, member] : value.items()) {
      if (IsSecretName(name) && !member.is_object() && !member.is_array()) {
        member = kRedacted;
      } else {
        RedactJson(member, depth + 1);
      }
    }
  } else if (value.is_array()) {
    for (auto& member : value) RedactJson(member, depth + 1);
  }
}

std::string RedactBody(const std::string& body) {
  if (body.empty()) return body;
  auto json = nlohmann::json::parse(body, nullptr, false);
  if (!json.is_discarded()) {
    RedactJson(json, 0);
    return json.dump();
  }
  if (body.find_first_of("{\"\r\n") == std::string::npos) return RedactPairs(body);
  return "[" + std::to_string(body.size()) + " bytes]";
}

}  // namespace

Request Redacted(const Request& request) {
  Request out = request;
  if (!out.query.empty()) {
    out.query = RedactPairs(out.query);
    out.target = out.path + "?" + out.query;
  }
  for (auto& header : out.headers)
    if (IsSecretHeader(header.name)) header.value = kRedacted;
  out.body = RedactBody(out.body);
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

void RequestLog::Add(const Request& request) {
  auto cut = [this](Request& entry) {
    entry.params.clear();
    if (entry.body.size() > bodyBytes_) entry.body.resize(bodyBytes_);
    auto headerEnd = entry.raw.find("\r\n\r\n");
    std::size_t rawCap = (headerEnd == std::string::npos ? 0 : headerEnd + 4) + bodyBytes_;
    if (entry.raw.size() > rawCap) entry.raw.resize(rawCap);
  };
  Entry entry{request, Redacted(request)};
  cut(entry.verbatim);
  cut(entry.redacted);
  entries_.push_back(std::move(entry));
  ++count_;
  if (entries_.size() > verbatim_) {
    Entry& aged = entries_[entries_.size() - 1 - verbatim_];
    aged.verbatim = Request();  // the secrets go; the redacted copy stays
  }
  while (entries_.size() > capacity_) entries_.pop_front();
}

std::vector<Request> RequestLog::Entries() const {
  std::vector<Request> out;
  out.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    bool newest = entries_.size() - i <= verbatim_;
    out.push_back(newest ? entries_[i].verbatim : entries_[i].redacted);
  }
  return out;
}

void RequestLog::Clear() {
  entries_.clear();
  count_ = 0;
}

}  // namespace devserver
