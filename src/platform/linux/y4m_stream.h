#pragma once
// Reads a YUV4MPEG2 (.y4m) stream's header and indexes its frames.
//
// Header: "YUV4MPEG2" then space-separated tags: W width, H height, F rate as N:D, C colour
// space (420, 420jpeg, 420paldv, 420mpeg2, 444, mono; 8 bits only), XCOLORRANGE=FULL or
// =LIMITED; other tags are ignored. Lines are at most 1024 bytes. Frames are within the image
// size limits; without a named range 4:2:0 and 4:4:4 are limited range, mono full range. Every
// frame is a "FRAME" line and its planes; a short last frame, a bad frame line, no frames or more
// than kMaxY4mFrames frames make the file bad. Indexing reads the stream once from where it
// stands, in time proportional to its size.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/yuv_frame_converter.h"

namespace platform {

inline constexpr std::int64_t kMaxY4mFrames = 1'000'000;

struct Y4mStream {
  int width = 0;
  int height = 0;
  double framesPerSecond = 0;
  YuvLayout layout = YuvLayout::C420;
  YuvRange range = YuvRange::Limited;
  std::size_t frameBytes = 0;
  std::vector<std::streamoff> frameOffsets;  // first byte of each frame's planes
};

// The stream, or nullopt with `error` set to the player's message for a bad file.
std::optional<Y4mStream> OpenY4m(std::istream& in, std::string& error);

}  // namespace platform
