// Fuzzes the .y4m reader with arbitrary bytes: the header parse and frame index, then the first
// frames converted at their own size and at a small scaled size, as the player shows them.
// Nothing may crash; every indexed frame must lie inside the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/y4m_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  std::string error;
  const auto stream = platform::OpenY4m(in, error);
  if (!stream) {
    if (error.empty()) std::abort();
    return 0;
  }
  if (!platform::WithinImageLimits(stream->width, stream->height)) std::abort();
  platform::YuvFrameConverter full(stream->width, stream->height, stream->layout, stream->range,
                                   stream->width, stream->height);
  platform::YuvFrameConverter scaled(stream->width, stream->height, stream->layout,
                                     stream->range, 7, 5);
  if (full.FrameBytes() != stream->frameBytes) std::abort();
  std::vector<platform::Color32> out(static_cast<std::size_t>(stream->width) * stream->height);
  std::vector<platform::Color32> small(7 * 5);
  for (std::size_t i = 0; i < stream->frameOffsets.size() && i < 4; ++i) {
    const auto at = static_cast<std::size_t>(stream->frameOffsets[i]);
    if (at > size || size - at < stream->frameBytes) std::abort();
    const auto* planes = data + at;
    full.Convert(planes, out.data());
    scaled.Convert(planes, small.data());
  }
  return 0;
}
