// Shared parts of the HTTP layer: escape, header lookup, settings and the process default client.

#include <charconv>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/current_service_impl.h"
#include "base/environment.h"
#include "base/log.h"
#include "engine/clock.h"
#include "platform/http.h"

#ifndef MERVALO_PRODUCTION_HOST
#define MERVALO_PRODUCTION_HOST "api.mervalo.example"
#endif

namespace platform {

std::string_view ProductionHost() { return MERVALO_PRODUCTION_HOST; }

std::string EscapeUrl(std::string_view text) {
  static constexpr std::string_view kReserved = "@&;:<>=?/!#%+${}|^[],\"'\\`";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      out += '+';
    } else if (byte < 0x20 || byte > 0x7E || kReserved.find(c) != std::string_view::npos) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}

const HttpHeader* FindHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  for (const auto& header : headers) {
    if (header.name.size() != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i)
      same = lower(header.name[i]) == lower(name[i]);
    if (same) return &header;
  }
  return nullptr;
}

namespace {

const HttpSettings* g_settings = nullptr;

}  // namespace

HttpSettings HttpSettings::FromEnvironment(const Environment& environment) {
  HttpSettings settings;
  if (auto ca = environment.Get("MERVALO_HTTP_CA_FILE")) settings.caFile = *ca;
  if (auto resolve = environment.Get("MERVALO_HTTP_RESOLVE")) {
    std::string_view rest = *resolve;
    while (!rest.empty()) {
      auto comma = rest.find(',');
      std::string_view item = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      auto first = item.find(':');
      auto second = first == std::string_view::npos ? first : item.find(':', first + 1);
      if (second == std::string_view::npos) {
        Log::Warning(
            "[HttpSettings] MERVALO_HTTP_RESOLVE entry ignored: expected host:port:address");
        continue;
      }
      HostMapping mapping;
      mapping.host = std::string(item.substr(0, first));
      // Digits only, read without overflow: "+80", "80x" and "99999999999" are no port.
      const std::string_view port = item.substr(first + 1, second - first - 1);
      const auto [end, error] =
          std::from_chars(port.data(), port.data() + port.size(), mapping.port);
      if (error != std::errc() || end != port.data() + port.size()) mapping.port = 0;
      mapping.address = std::string(item.substr(second + 1));
      if (mapping.host.empty() || mapping.port <= 0 || mapping.port > 65535 ||
          mapping.address.empty()) {
        Log::Warning(
            "[HttpSettings] MERVALO_HTTP_RESOLVE entry ignored: expected host:port:address");
        continue;
      }
      settings.hostMappings.push_back(std::move(mapping));
    }
  }
  return settings;
}

const HttpSettings& HttpSettings::Current() {
  if (g_settings) return *g_settings;
  static const HttpSettings defaults = FromEnvironment(Environment::Current());
  return defaults;
}

const HttpSettings* HttpSettings::SetCurrent(const HttpSettings* settings) {
  const HttpSettings* previous = g_settings;
  g_settings = settings;
  return previous;
}

template class CurrentService<HttpClient>;

HttpClient& HttpClient::Default() {
  static engine::RealClock clock;
  static CurlHttpClient defaults(clock);
  return defaults;
}

}  // namespace platform
