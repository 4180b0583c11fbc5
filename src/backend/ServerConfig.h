#pragma once
// Which servers the app talks to. Each resolver takes, in order: the verified manifest's URL
// (backend and game socket only, from MervaloRemoteRuntimeConfig), the stored override when
// local-server mode is on (else the production URL), the environment variable, the stored
// override, and finally the production URL. Every result is checked before it is returned: a
// URL naming localhost, 127.0.0.1 or 0.0.0.0 anywhere, or whose host is a loopback address
// (IsLocalhostUrl), or using plain http:// (ws:// for the socket), raises
// platform::InvalidOperationError. Nothing is cached: every call reads the
// holder, the preference store and the environment afresh. Main thread only.

#include <optional>
#include <string>
#include <string_view>

class ServerConfig {
 public:
  ServerConfig() = delete;

  // "https://" + the production host (the build setting MERVALO_PRODUCTION_HOST).
  static const std::string_view ProductionHost;
  static const std::string_view ProductionBackendUrl;
  static const std::string_view ProductionAdminUrl;
  static const std::string_view ProductionPaymentServerUrl;
  static const std::string_view LocalBackendUrl;
  static const std::string_view LocalAdminUrl;
  static const std::string_view LocalPaymentServerUrl;
  static const std::string_view RawProductionBackendUrl;
  static const std::string_view EditorBackendUrl;
  static const std::string_view AndroidBackendUrl;
  static const std::string_view EditorAdminUrl;
  static const std::string_view AndroidAdminUrl;
  static const std::string_view EditorPaymentServerUrl;
  static const std::string_view AndroidPaymentServerUrl;

  static constexpr std::string_view BackendUrlEnvironmentKey = "MERVALO_BACKEND_URL";
  static constexpr std::string_view AdminUrlEnvironmentKey = "MERVALO_ADMIN_URL";
  static constexpr std::string_view PaymentUrlEnvironmentKey = "MERVALO_PAYMENT_SERVER_URL";
  static constexpr std::string_view UseLocalServerModePreferenceKey = "Mervalo.UseLocalServerMode";
  static constexpr std::string_view BackendUrlOverrideKey = "Mervalo.BackendUrlOverride";
  static constexpr std::string_view AdminUrlOverrideKey = "Mervalo.AdminUrlOverride";
  static constexpr std::string_view PaymentUrlOverrideKey = "Mervalo.PaymentServerUrlOverride";
  static constexpr std::string_view GameWebSocketPath = "/ws/game";

  static std::string ResolveBackendUrl();
  static std::string ResolveAdminUrl();
  static std::string ResolvePaymentServerUrl();
  // The game socket URL, ending in "/ws/game".
  static std::string ResolveGameWebSocketUrl();

  // The stored flag "Mervalo.UseLocalServerMode" == 1. Setting it does not save the store.
  static bool IsLocalServerModeEnabled();
  static void SetLocalServerModeEnabled(bool enabled);

  // Sets or clears local-server mode with its three overrides (a blank URL stores the production
  // URL), then saves the preference store.
  static void ApplyLocalServerMode(bool useLocalServer,
                                   const std::optional<std::string>& localBackendUrl,
                                   const std::optional<std::string>& localAdminUrl,
                                   const std::optional<std::string>& localPaymentServerUrl);

  // The one local-host rule of every resolver and of the manifest's endpoint check: a URL naming
  // "localhost", "127.0.0.1" or "0.0.0.0" anywhere (any letter case), or whose host is a local
  // host (platform::Text::IsLocalHost).
  static bool IsLocalhostUrl(std::string_view url);

 private:
  static std::string ResolveOverrideUrl(std::string_view environmentKey,
                                        std::string_view preferenceKey,
                                        std::string_view fallbackUrl);
  static std::string ResolveLocalFallbackUrl(std::string_view preferenceKey);
  static std::string ToWebSocketUrl(std::string_view url, std::string_view path);
  static std::string ValidateHttpUrl(std::string_view url, std::string_view label);
  static std::string ValidateWebSocketUrl(std::string_view url, std::string_view label);
};
