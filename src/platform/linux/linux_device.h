#pragma once
// The device on Linux, read afresh from the environment (platform::Environment) at each call:
//   MERVALO_APP_VERSION_NAME   version name (else the build's, else "0.1.0")
//   MERVALO_APP_VERSION_CODE   version code, a decimal integer (else the build's, else 1); text
//                              that is not a number makes the version-code calls throw
//   MERVALO_ANDROID_SDK_INT    system API level (else 0: not Android)
//   MERVALO_ANDROID_ID         settings identity (else none)
//   MERVALO_DEVICE_UNIQUE_ID   unique identifier (else one derived from /etc/machine-id by a
//                              salted SHA-256, so the machine id itself never leaves; else "n/a")
//   MERVALO_EDITOR             "1" makes IsEditor true
//   LC_ALL, LC_MESSAGES, LANG  the first one set gives the system language
// The launch URL starts as MERVALO_LAUNCH_URL (else ""). PlatformWord is "editor".

#include <string_view>

#include "platform/device.h"

namespace platform {

class LinuxDevice final : public Device {
 public:
  LinuxDevice();

  std::string VersionName() const override;
  std::int32_t PackageVersionCode() const override;
  std::int64_t PackageLongVersionCode() const override;
  std::int32_t SystemApiLevel() const override;
  std::string SystemVersion() const override;
  std::string SystemLanguage() const override;
  std::string PlatformWord() const override { return "editor"; }
  bool IsEditor() const override;
  std::optional<std::string> SettingsIdentity() const override;
  std::string UniqueDeviceIdentifier() const override;
};

// The language word of a POSIX locale name such as "tr_TR.UTF-8" or "zh_TW"; "Unknown" for
// "C", "POSIX", empty text and languages without a word.
std::string SystemLanguageFromLocale(std::string_view locale);

}  // namespace platform
