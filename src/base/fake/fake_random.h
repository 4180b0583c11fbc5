#pragma once
// Predictable "random" bytes for tests: byte n of the stream is (seed + n) mod 256, so the
// first identifier of a FakeRandom(0) is "000102030405060708090a0b0c0d0e0f".

#include <cstdint>

#include "base/random.h"

namespace platform {

class FakeRandom final : public Random {
 public:
  explicit FakeRandom(std::uint8_t seed = 0) : next_(seed) {}
  void Fill(std::span<std::uint8_t> bytes) override {
    for (auto& b : bytes) b = next_++;
  }

 private:
  std::uint8_t next_;
};

}  // namespace platform
