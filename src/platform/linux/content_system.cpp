#include "platform/content_system.h"

#include "base/current_service_impl.h"
#include "platform/linux/linux_content_system.h"

namespace platform {
template class CurrentService<ContentSystem>;

ContentSystem& ContentSystem::Default() {
  static LinuxContentSystem defaultSystem;
  return defaultSystem;
}

}  // namespace platform
