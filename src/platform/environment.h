#pragma once
// Process environment variables. Get gives nothing for an unset variable and the value exactly
// as set otherwise (possibly empty). Current() reads the real environment; tests install a
// FakeEnvironment with Environment::Scoped.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(std::string_view name) const = 0;

  static Environment& Current();
  // Installs `environment` (nullptr restores the default); returns the previous.
  static Environment* SetCurrent(Environment* environment);

  class Scoped {
   public:
    explicit Scoped(Environment& environment) : previous_(SetCurrent(&environment)) {}
    ~Scoped() { SetCurrent(previous_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    Environment* previous_;
  };
};

}  // namespace platform
