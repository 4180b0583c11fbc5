#pragma once
// The device block that the guest login, the phone login and the phone one-time-code request
// carry: device identity, platform word ("android", "ios" or "editor"), app version and the
// lower-case system language word. MervaloApiClient fills it.

#include <optional>
#include <string>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct DeviceContextPayload {
  std::optional<std::string> deviceId;
  std::optional<std::string> platform;
  std::optional<std::string> appVersion;
  std::optional<std::string> locale;
};
MERVALO_JSON_FIELDS(DeviceContextPayload, deviceId, platform, appVersion, locale)

}  // namespace Mervalo::Client::Auth
