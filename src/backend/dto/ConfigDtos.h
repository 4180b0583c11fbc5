#pragma once
// Configuration records: the bootstrap configuration and the app-update policy.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct BootstrapConfigDto {
  std::optional<std::string> environment;
  std::optional<std::string> assetCdnUrl;
  std::optional<std::string> wsNamespace;
  std::optional<std::string> sessionWebSocketPath;
  std::optional<std::string> paymentServerBaseUrl;
};
MERVALO_JSON_FIELDS(BootstrapConfigDto, environment, assetCdnUrl, wsNamespace, sessionWebSocketPath,
                    paymentServerBaseUrl)

struct AppUpdateCheckResponseDto {
  std::optional<std::string> platform;
  bool enabled = false;
  std::int32_t latestVersionCode = 0;
  std::optional<std::string> latestVersionName;
  std::int32_t minSupportedVersionCode = 0;
  std::optional<std::string> minSupportedVersionName;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<std::string> storeUrl;
  std::optional<std::string> apkUrl;
  std::int32_t currentVersionCode = 0;
  std::optional<std::string> currentVersionName;
  bool needsUpdate = false;
  bool required = false;
  std::optional<std::string> downloadUrl;
};
MERVALO_JSON_FIELDS(AppUpdateCheckResponseDto, platform, enabled, latestVersionCode,
                    latestVersionName, minSupportedVersionCode, minSupportedVersionName, title,
                    message, storeUrl, apkUrl, currentVersionCode, currentVersionName, needsUpdate,
                    required, downloadUrl)

}  // namespace Mervalo::Client::Auth
