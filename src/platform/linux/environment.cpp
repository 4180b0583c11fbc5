#include "platform/environment.h"

#include "platform/current_service_impl.h"

#include <cstdlib>

namespace platform {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

}  // namespace

template class CurrentService<Environment>;

Environment& Environment::Default() {
  static ProcessEnvironment defaultEnvironment;
  return defaultEnvironment;
}

}  // namespace platform
