#include "platform/device.h"

#include "platform/linux/linux_device.h"

namespace platform {
namespace {

Device*& Installed() {
  static Device* device = nullptr;
  return device;
}

}  // namespace

int Device::AddDeepLinkHandler(DeepLinkHandler handler) {
  const int id = nextHandlerId_++;
  deepLinkHandlers_.emplace_back(id, std::move(handler));
  return id;
}

void Device::RemoveDeepLinkHandler(int id) {
  std::erase_if(deepLinkHandlers_, [id](const auto& entry) { return entry.first == id; });
}

void Device::RaiseDeepLink(const std::string& url) {
  const auto handlers = deepLinkHandlers_;  // handlers may add or remove handlers
  for (const auto& [id, handler] : handlers)
    if (handler) handler(url);
}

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
