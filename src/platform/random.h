#pragma once
// Random bytes from a cryptographic generator, and the identifiers made from them.
// NewIdentifier gives 128 random bits as 32 lower-case hexadecimal digits without separators.
// Current() draws from OpenSSL's generator (a generator failure throws std::runtime_error);
// tests install a FakeRandom with Random::Scoped for predictable identifiers.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

class Random {
 public:
  virtual ~Random() = default;
  virtual void Fill(std::span<std::uint8_t> bytes) = 0;

  std::string NewIdentifier();

  static Random& Current();
  // Installs `random` (nullptr restores the default); returns the previous.
  static Random* SetCurrent(Random* random);

  class Scoped {
   public:
    explicit Scoped(Random& random) : previous_(SetCurrent(&random)) {}
    ~Scoped() { SetCurrent(previous_); }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

   private:
    Random* previous_;
  };
};

}  // namespace platform
