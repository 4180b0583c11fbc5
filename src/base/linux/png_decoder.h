#pragma once
// PNG decoding into 8-bit RGBA rows, bottom row first.
//
// Samples are taken as stored: no gamma, chromaticity or colour profile is applied, 16-bit samples
// are scaled to 8 bits, palettes, low bit depths, grey and tRNS transparency are expanded.
// Hostile files are bounded before libpng sees them: the size in the header must be within
// kMaxImageSide / kMaxImagePixels, the compressed image data may not be much larger than the
// filtered rows it must give, and the data may not inflate past those rows (the check stops at
// the first byte too many). Only the chunks that shape pixels reach libpng (IHDR, PLTE, tRNS,
// IDAT, IEND); text, profiles and everything else are skipped unread.

#include <cstdint>
#include <span>
#include <vector>

#include "base/image.h"

namespace platform {

struct DecodedImage {
  int width = 0;
  int height = 0;
  std::vector<Color32> pixels;  // width * height, bottom row first
};

// False on anything that is not a whole, bounded PNG.
bool DecodePng(std::span<const std::uint8_t> bytes, DecodedImage& image);

}  // namespace platform
