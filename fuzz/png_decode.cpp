// Fuzzes PNG decoding with arbitrary bytes. Nothing may crash, and a decoded image must be within
// the size limits with exactly one pixel per position.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "base/linux/png_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::DecodedImage image;
  if (!platform::DecodePng(std::span<const std::uint8_t>(data, size), image)) return 0;
  if (!platform::WithinImageLimits(image.width, image.height)) std::abort();
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) std::abort();
  return 0;
}
