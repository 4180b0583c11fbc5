// Fuzzes JPEG decoding through Texture::LoadImage with arbitrary bytes (PNG-signed inputs are
// left to the PNG target). Nothing may crash; a decoded texture is within the size limits, and a
// refused one is left as it was.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 1 && data[0] == 0x89) return 0;
  platform::Texture texture(3, 2);
  if (!texture.LoadImage(std::span<const std::uint8_t>(data, size))) {
    if (texture.Width() != 3 || texture.Height() != 2) std::abort();
    return 0;
  }
  if (!platform::WithinImageLimits(texture.Width(), texture.Height())) std::abort();
  if (texture.Pixels().size() != static_cast<std::size_t>(texture.Width()) * texture.Height())
    std::abort();
  return 0;
}
