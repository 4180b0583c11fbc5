#include "platform/device.h"

#include "platform/linux/linux_device.h"

namespace platform {
namespace {

Device*& Installed() {
  static Device* device = nullptr;
  return device;
}

}  // namespace

Device& Device::Current() {
  if (Installed() != nullptr) return *Installed();
  static LinuxDevice defaultDevice;
  return defaultDevice;
}

Device* Device::SetCurrent(Device* device) {
  Device* previous = Installed();
  Installed() = device;
  return previous;
}

}  // namespace platform
