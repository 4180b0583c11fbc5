#include "platform/device.h"

#include "base/current_service_impl.h"

#include "platform/linux/linux_device.h"

namespace platform {
template class CurrentService<Device>;

Device& Device::Default() {
  static LinuxDevice defaultDevice;
  return defaultDevice;
}

}  // namespace platform
