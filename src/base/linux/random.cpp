/*
 * Supplies random bytes from OpenSSL and turns 16 of them into a 32-character lowercase
 * hexadecimal identifier.
 */
#include "base/random.h"

#include "base/current_service_impl.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace platform {
namespace {

class OpenSslRandom final : public Random {
 public:
  void Fill(std::span<std::uint8_t> bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // RAND_bytes takes its length as an int, so larger spans are filled in pieces of at most
      // INT_MAX bytes.
      const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, INT_MAX);
      if (RAND_bytes(bytes.data() + done, static_cast<int>(chunk)) != 1)
        throw std::runtime_error("The random generator failed.");
      done += chunk;
    }
  }
};

}  // namespace

std::string Random::NewIdentifier() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint8_t bytes[16];
  Fill(bytes);
  std::string out;
  out.reserve(32);
  for (const std::uint8_t b : bytes) {
    // High half first: 0xA7 gives "a7", and a small byte keeps its leading zero.
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
  }
  return out;
}

template class CurrentService<Random>;

Random& Random::Default() {
  static OpenSslRandom defaultRandom;
  return defaultRandom;
}

}  // namespace platform
