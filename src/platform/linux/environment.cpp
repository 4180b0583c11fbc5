#include "platform/environment.h"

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

Environment*& Installed() {
  static Environment* environment = nullptr;
  return environment;
}

}  // namespace

Environment& Environment::Current() {
  if (Installed() != nullptr) return *Installed();
  static ProcessEnvironment defaultEnvironment;
  return defaultEnvironment;
}

Environment* Environment::SetCurrent(Environment* environment) {
  Environment* previous = Installed();
  Installed() = environment;
  return previous;
}

}  // namespace platform
