#pragma once
// Random bytes from a cryptographic generator, and the identifiers made from them.
// NewIdentifier gives 128 random bits as 32 lower-case hexadecimal digits without separators.
// Current() draws from OpenSSL's generator (a generator failure throws std::runtime_error);
// tests install a FakeRandom with Random::Scoped for predictable identifiers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/current_service.h"

namespace platform {

class Random : public CurrentService<Random> {
 public:
  virtual ~Random() = default;
  virtual void Fill(std::span<std::uint8_t> bytes) = 0;

  std::string NewIdentifier();

  // The process default (see the header comment); Current() answers it unless another is set.
  static Random& Default();
};

}  // namespace platform
