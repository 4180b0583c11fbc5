/*
 * Finds a server URL in two stages: a candidate is chosen from the manifest, the preferences, the
 * environment or the built-in production URL, and a check then returns it or throws. Admin and
 * payment lookups choose through ResolveOverrideUrl alone, while backend and socket lookups try
 * the manifest first. ApplyLocalServerMode writes the preference entries that ResolveOverrideUrl
 * reads later, so the two must agree on the keys. Without a socket base in the manifest the socket
 * URL is built from the backend URL, and a rejected backend URL then throws there too.
 */
#include "backend/ServerConfig.h"

#include "backend/MervaloRemoteRuntimeConfig.h"
#include "base/environment.h"
#include "base/errors.h"
#include "base/prefs.h"
#include "base/text.h"

#ifndef MERVALO_PRODUCTION_HOST
#error "MERVALO_PRODUCTION_HOST must name the production host"
#endif

namespace Text = platform::Text;
using Mervalo::Client::RemoteContent::MervaloRemoteRuntimeConfig;

namespace {

// The macro has to expand to a string literal holding the host without a scheme, because the
// compiler joins it to the literal before it.
constexpr std::string_view kProductionBaseUrl = "https://" MERVALO_PRODUCTION_HOST;
constexpr std::string_view kProductionSocketUrl = "wss://" MERVALO_PRODUCTION_HOST;

}  // namespace

// These views are initialized at compile time from literals, so static initializers in other
// source files can read them. The local, editor and Android names below all hold the same
// production URL.
const std::string_view ServerConfig::ProductionHost = MERVALO_PRODUCTION_HOST;
const std::string_view ServerConfig::ProductionBackendUrl = kProductionBaseUrl;
const std::string_view ServerConfig::ProductionAdminUrl = kProductionBaseUrl;
const std::string_view ServerConfig::ProductionPaymentServerUrl = kProductionBaseUrl;
const std::string_view ServerConfig::LocalBackendUrl = kProductionBaseUrl;
const std::string_view ServerConfig::LocalAdminUrl = kProductionBaseUrl;
const std::string_view ServerConfig::LocalPaymentServerUrl = kProductionBaseUrl;
const std::string_view ServerConfig::RawProductionBackendUrl = kProductionBaseUrl;
const std::string_view ServerConfig::EditorBackendUrl = kProductionBaseUrl;
const std::string_view ServerConfig::AndroidBackendUrl = kProductionBaseUrl;
const std::string_view ServerConfig::EditorAdminUrl = kProductionBaseUrl;
const std::string_view ServerConfig::AndroidAdminUrl = kProductionBaseUrl;
const std::string_view ServerConfig::EditorPaymentServerUrl = kProductionBaseUrl;
const std::string_view ServerConfig::AndroidPaymentServerUrl = kProductionBaseUrl;

std::string ServerConfig::ResolveBackendUrl() {
  const std::string& manifestUrl = MervaloRemoteRuntimeConfig::ApiBaseUrl();
  const std::string url =
      !Text::IsBlank(manifestUrl)
          ? manifestUrl
          : ResolveOverrideUrl(BackendUrlEnvironmentKey, BackendUrlOverrideKey, kProductionBaseUrl);
  return ValidateHttpUrl(url, "Backend URL");
}

std::string ServerConfig::ResolveAdminUrl() {
  return ValidateHttpUrl(
      ResolveOverrideUrl(AdminUrlEnvironmentKey, AdminUrlOverrideKey, kProductionBaseUrl),
      "Admin URL");
}

std::string ServerConfig::ResolvePaymentServerUrl() {
  return ValidateHttpUrl(
      ResolveOverrideUrl(PaymentUrlEnvironmentKey, PaymentUrlOverrideKey, kProductionBaseUrl),
      "Payment server URL");
}

// The manifest's socket base skips the backend lookup entirely. Otherwise the backend URL passes
// two checks: as an HTTP URL, then again after its conversion to a socket URL.
std::string ServerConfig::ResolveGameWebSocketUrl() {
  const std::string& socketBase = MervaloRemoteRuntimeConfig::SocketBaseUrl();
  const std::string base = !Text::IsBlank(socketBase) ? socketBase : ResolveBackendUrl();
  return ToWebSocketUrl(base, GameWebSocketPath);
}

bool ServerConfig::IsLocalServerModeEnabled() {
  return platform::Prefs::Current().GetInt(UseLocalServerModePreferenceKey, 0) == 1;
}

// Turning the mode off deletes the entry instead of writing 0; a missing entry reads as 0, which
// is off.
void ServerConfig::SetLocalServerModeEnabled(bool enabled) {
  auto& prefs = platform::Prefs::Current();
  if (enabled)
    prefs.SetInt(UseLocalServerModePreferenceKey, 1);
  else
    prefs.DeleteKey(UseLocalServerModePreferenceKey);
}

// The URLs are stored without a check, so one with a refused host or scheme raises its error only
// when a resolver reads it. Turning the mode off also removes the three overrides, since
// ResolveOverrideUrl consults them even when the mode is off.
void ServerConfig::ApplyLocalServerMode(bool useLocalServer,
                                        const std::optional<std::string>& localBackendUrl,
                                        const std::optional<std::string>& localAdminUrl,
                                        const std::optional<std::string>& localPaymentServerUrl) {
  SetLocalServerModeEnabled(useLocalServer);
  auto& prefs = platform::Prefs::Current();
  const auto store = [&](std::string_view key, const std::optional<std::string>& url) {
    prefs.SetString(key, Text::IsBlank(url) ? std::string(kProductionBaseUrl) : Text::Trim(url));
  };
  if (useLocalServer) {
    store(BackendUrlOverrideKey, localBackendUrl);
    store(AdminUrlOverrideKey, localAdminUrl);
    store(PaymentUrlOverrideKey, localPaymentServerUrl);
  } else {
    prefs.DeleteKey(BackendUrlOverrideKey);
    prefs.DeleteKey(AdminUrlOverrideKey);
    prefs.DeleteKey(PaymentUrlOverrideKey);
  }
  prefs.Save();
}

// Local mode reverses the priority of the two sources. When it is on, the stored override wins and
// the environment is not read for the three known keys, because their local fallback is never
// blank. When it is off, the environment variable wins and the stored override comes second. A
// blank value at any step counts as absent.
std::string ServerConfig::ResolveOverrideUrl(std::string_view environmentKey,
                                             std::string_view preferenceKey,
                                             std::string_view fallbackUrl) {
  auto& prefs = platform::Prefs::Current();
  if (IsLocalServerModeEnabled()) {
    const std::string stored = prefs.GetString(preferenceKey, "");
    if (!Text::IsBlank(stored)) return Text::Trim(stored);
    const std::string localFallback = ResolveLocalFallbackUrl(preferenceKey);
    if (!Text::IsBlank(localFallback)) return localFallback;
  }
  const auto environmentValue = platform::Environment::Current().Get(environmentKey);
  if (!Text::IsBlank(environmentValue)) return Text::Trim(environmentValue);
  const std::string stored = prefs.GetString(preferenceKey, "");
  if (!Text::IsBlank(stored)) return Text::Trim(stored);
  return std::string(fallbackUrl);
}

// An unknown key gives an empty string, which sends ResolveOverrideUrl on to the environment and
// its later steps.
std::string ServerConfig::ResolveLocalFallbackUrl(std::string_view preferenceKey) {
  if (preferenceKey == BackendUrlOverrideKey || preferenceKey == AdminUrlOverrideKey ||
      preferenceKey == PaymentUrlOverrideKey)
    return std::string(kProductionBaseUrl);
  return {};
}

std::string ServerConfig::ToWebSocketUrl(std::string_view url, std::string_view path) {
  std::string result;
  if (Text::IsBlank(url)) {
    result = std::string(kProductionSocketUrl) + std::string(path);
  } else {
    result = Text::Trim(url);
    while (!result.empty() && result.back() == '/') result.pop_back();
    // Schemes are matched ignoring letter case, so "HTTPS://" and "Http://" convert too.
    if (Text::StartsWithIgnoreCase(result, "https://"))
      result = "wss://" + result.substr(8);
    else if (Text::StartsWithIgnoreCase(result, "http://"))
      result = "ws://" + result.substr(7);
    // A base that already ends in the path is left as it is, so the path is not added twice. The
    // trailing slashes must be gone by now for this comparison to work.
    if (!Text::IsBlank(path) && !Text::EndsWithIgnoreCase(result, path)) result += path;
  }
  return ValidateWebSocketUrl(result, "Game websocket URL");
}

// The trimmed copy serves the checks only; the text is returned as it was given. The label begins
// the error message and tells which URL was refused.
std::string ServerConfig::ValidateHttpUrl(std::string_view url, std::string_view label) {
  const std::string trimmed = Text::Trim(url);
  if (IsLocalhostUrl(trimmed))
    throw platform::InvalidOperationError(std::string(label) +
                                          " must use a production host outside localhost.");
  if (Text::StartsWithIgnoreCase(trimmed, "http://"))
    throw platform::InvalidOperationError(std::string(label) + " must use HTTPS in production.");
  return std::string(url);
}

std::string ServerConfig::ValidateWebSocketUrl(std::string_view url, std::string_view label) {
  const std::string trimmed = Text::Trim(url);
  if (IsLocalhostUrl(trimmed))
    throw platform::InvalidOperationError(std::string(label) +
                                          " must use a production host outside localhost.");
  if (Text::StartsWithIgnoreCase(trimmed, "ws://"))
    throw platform::InvalidOperationError(std::string(label) + " must use WSS in production.");
  return std::string(url);
}

// The text search covers the whole URL, so "localhost" in a path or query also counts as local.
// Parsing then catches local hosts written in other ways. Text that does not parse as an absolute
// URL is not local.
bool ServerConfig::IsLocalhostUrl(std::string_view url) {
  if (Text::ContainsIgnoreCase(url, "127.0.0.1") || Text::ContainsIgnoreCase(url, "localhost") ||
      Text::ContainsIgnoreCase(url, "0.0.0.0"))
    return true;
  const auto parts = Text::ParseAbsoluteUrl(Text::Trim(url));
  return parts && Text::IsLocalHost(parts->host);
}
