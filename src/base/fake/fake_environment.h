/*
 * Answers Get from a map that starts empty, so the real process environment never shows through; a
 * name has a value only after Set and until Unset.
 */
#pragma once
// Environment variables from a map, for tests.

#include <map>
#include <string>

#include "base/environment.h"

namespace platform {

class FakeEnvironment final : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override {
    const auto it = variables_.find(name);
    if (it == variables_.end()) return std::nullopt;
    return it->second;
  }
  void Set(std::string_view name, std::string_view value) {
    // An empty value is kept: after Set("A", "") Get gives "", not nullopt.
    variables_.insert_or_assign(std::string(name), std::string(value));
  }
  void Unset(std::string_view name) {
    if (const auto it = variables_.find(name); it != variables_.end()) variables_.erase(it);
  }

 private:
  std::map<std::string, std::string, std::less<>> variables_;
};

}  // namespace platform
