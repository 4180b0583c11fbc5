#include "base/environment.h"

#include "base/current_service_impl.h"

#include <cstdlib>

#include "base/text.h"

namespace platform {
namespace {

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    // The environment holds bytes; they become text as UTF-8 like every other outside input.
    return Text::FromUtf8Bytes(value);
  }
};

}  // namespace

template class CurrentService<Environment>;

Environment& Environment::Default() {
  static ProcessEnvironment defaultEnvironment;
  return defaultEnvironment;
}

}  // namespace platform
