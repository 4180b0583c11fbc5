#pragma once
// The device and app facts that the Android side of the phone app provides, and its links.
//
// Bridge calls (the package version codes, the system API level, the settings identity) throw
// DeviceBridgeError when the platform cannot answer; callers catch it and fall back. The
// settings identity is returned exactly as the platform gives it (nothing when there is none);
// refusing known placeholder values is the caller's business.
// PlatformWord is "android", "ios" or "editor" (every other platform, Linux included);
// SystemLanguage is the language's English name as one word ("English", "ChineseSimplified",
// "SerboCroatian", ... or "Unknown").
// The launch URL is the link the app was started with ("" when none); a link that reaches the
// running app is announced through the event deepLinkActivated (engine::Event rules: handlers
// run in the order they were added; changes during an announcement apply from the next one).
//
// Current() is the Linux stand-in (values from the build and the environment, see
// linux/linux_device.h); tests install a FakeDevice with Device::Scoped. Main thread only.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/current_service.h"
#include "engine/event.h"

namespace platform {

class DeviceBridgeError : public std::runtime_error {
 public:
  explicit DeviceBridgeError(const std::string& message) : std::runtime_error(message) {}
};

class Device : public CurrentService<Device> {
 public:
  virtual ~Device() = default;

  virtual std::string VersionName() const = 0;
  virtual std::int32_t PackageVersionCode() const = 0;
  virtual std::int64_t PackageLongVersionCode() const = 0;
  virtual std::int32_t SystemApiLevel() const = 0;
  virtual std::string SystemVersion() const = 0;
  virtual std::string SystemLanguage() const = 0;
  virtual std::string PlatformWord() const = 0;
  virtual bool IsEditor() const = 0;
  virtual std::optional<std::string> SettingsIdentity() const = 0;
  // The platform's own unique device identifier; "n/a" where it has none.
  virtual std::string UniqueDeviceIdentifier() const = 0;

  const std::string& LaunchUrl() const { return launchUrl_; }
  void SetLaunchUrl(std::string url) { launchUrl_ = std::move(url); }

  // Raised with the link's URL when a link reaches the running app.
  engine::Event<const std::string&> deepLinkActivated;

  // The process default (see the header comment); Current() answers it unless another is set.
  static Device& Default();

 private:
  std::string launchUrl_;
};

}  // namespace platform
