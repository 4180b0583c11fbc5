#pragma once
// Process environment variables. Get gives nothing for an unset variable, otherwise the value
// as set (possibly empty) read as UTF-8 text: one leading byte-order mark is dropped and invalid
// byte sequences become U+FFFD. Current() reads the real environment; tests install a
// FakeEnvironment with Environment::Scoped.

#include <optional>
#include <string>
#include <string_view>

#include "base/current_service.h"

namespace platform {

class Environment : public CurrentService<Environment> {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(std::string_view name) const = 0;

  // The process default (see the header comment); Current() answers it unless another is set.
  static Environment& Default();
};

}  // namespace platform
