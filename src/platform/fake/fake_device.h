#pragma once
// A device with settable answers, for tests. Each bridge call can be made to fail with a
// message (FailBridge), which it then throws as DeviceBridgeError.

#include <map>
#include <string>

#include "platform/device.h"

namespace platform {

class FakeDevice final : public Device {
 public:
  std::string versionName = "1.0.0";
  std::int32_t versionCode = 1;
  std::int64_t longVersionCode = 1;
  std::int32_t systemApiLevel = 34;
  std::string systemVersion = "Android OS 14 / API-34";
  std::string systemLanguage = "English";
  std::string platformWord = "android";
  bool isEditor = false;
  std::optional<std::string> settingsIdentity;
  std::string uniqueDeviceIdentifier = "n/a";

  // Bridge call names: "PackageVersionCode", "PackageLongVersionCode", "SystemApiLevel",
  // "SettingsIdentity". An empty message clears the failure.
  void FailBridge(const std::string& call, const std::string& message) {
    if (message.empty())
      failures_.erase(call);
    else
      failures_[call] = message;
  }

  std::string VersionName() const override { return versionName; }
  std::int32_t PackageVersionCode() const override {
    Check("PackageVersionCode");
    return versionCode;
  }
  std::int64_t PackageLongVersionCode() const override {
    Check("PackageLongVersionCode");
    return longVersionCode;
  }
  std::int32_t SystemApiLevel() const override {
    Check("SystemApiLevel");
    return systemApiLevel;
  }
  std::string SystemVersion() const override { return systemVersion; }
  std::string SystemLanguage() const override { return systemLanguage; }
  std::string PlatformWord() const override { return platformWord; }
  bool IsEditor() const override { return isEditor; }
  std::optional<std::string> SettingsIdentity() const override {
    Check("SettingsIdentity");
    return settingsIdentity;
  }
  std::string UniqueDeviceIdentifier() const override { return uniqueDeviceIdentifier; }

 private:
  void Check(const std::string& call) const {
    if (const auto it = failures_.find(call); it != failures_.end())
      throw DeviceBridgeError(it->second);
  }
  std::map<std::string, std::string> failures_;
};

}  // namespace platform
