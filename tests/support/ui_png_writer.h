#pragma once
// Test-only PNG writer: builds exact PNG files (8-bit RGBA, stored deflate blocks) so image tests
// know every byte and pixel without a codec of their own. `rowsTopFirst` is width * height RGBA
// quadruples, top row first as PNG stores them. PngHeaderOnly gives a file whose header claims a
// size and whose data is empty, for size-limit tests.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

std::vector<std::uint8_t> MakePng(int width, int height,
                                  const std::vector<std::uint8_t>& rowsTopFirst);
std::vector<std::uint8_t> PngHeaderOnly(std::uint32_t width, std::uint32_t height);
// Standard Base64 with padding.
std::string_view Base64Alphabet();
std::string ToBase64(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
