// The YUV4MPEG2 stream header and frame index.

#include "platform/linux/y4m_stream.h"

#include <sstream>

namespace platform {
namespace {

constexpr std::size_t kMaxHeaderLength = 1024;
constexpr std::streamoff kSeekThreshold = 64 * 1024;

// Reads one line ending in '\n' of at most kMaxHeaderLength bytes; false at the end or on a
// longer line.
bool ReadLine(std::istream& in, std::string& line) {
  line.clear();
  char c = 0;
  while (in.get(c)) {
    if (c == '\n') return true;
    if (line.size() >= kMaxHeaderLength) return false;
    line.push_back(c);
  }
  return false;
}

bool ParsePositiveInt(const std::string& text, int& value) {
  if (text.empty() || text.size() > 9) return false;
  int result = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  value = result;
  return result > 0;
}

}  // namespace

std::optional<Y4mStream> OpenY4m(std::istream& in, std::string& error) {
  std::string header;
  if (!ReadLine(in, header) || header.rfind("YUV4MPEG2", 0) != 0) {
    error = "Not a YUV4MPEG2 file.";
    return std::nullopt;
  }
  Y4mStream stream;
  int rateNumerator = 25, rateDenominator = 1;
  std::optional<YuvRange> namedRange;
  std::istringstream tokens(header.substr(9));
  std::string token;
  while (tokens >> token) {
    const char tag = token[0];
    const std::string value = token.substr(1);
    if (tag == 'W' && !ParsePositiveInt(value, stream.width)) {
      error = "Invalid frame width.";
      return std::nullopt;
    }
    if (tag == 'H' && !ParsePositiveInt(value, stream.height)) {
      error = "Invalid frame height.";
      return std::nullopt;
    }
    if (tag == 'F') {
      const auto colon = value.find(':');
      if (colon == std::string::npos || !ParsePositiveInt(value.substr(0, colon), rateNumerator) ||
          !ParsePositiveInt(value.substr(colon + 1), rateDenominator)) {
        error = "Invalid frame rate.";
        return std::nullopt;
      }
    }
    if (tag == 'X' && value.rfind("COLORRANGE=", 0) == 0) {
      const std::string range = value.substr(11);
      if (range == "FULL") {
        namedRange = YuvRange::Full;
      } else if (range == "LIMITED") {
        namedRange = YuvRange::Limited;
      } else {
        error = "Unsupported colour range " + range.substr(0, 16) + ".";
        return std::nullopt;
      }
    }
    if (tag == 'C') {
      if (value == "420" || value == "420jpeg" || value == "420paldv" || value == "420mpeg2")
        stream.layout = YuvLayout::C420;
      else if (value == "444")
        stream.layout = YuvLayout::C444;
      else if (value == "mono")
        stream.layout = YuvLayout::Mono;
      else {
        error = "Unsupported colour space " + value.substr(0, 16) + ".";
        return std::nullopt;
      }
    }
  }
  if (!WithinImageLimits(stream.width, stream.height)) {
    error = "Frame size missing or too large.";
    return std::nullopt;
  }
  // YUV frames are limited range unless the header says otherwise; luma-only frames are grey
  // levels as stored.
  stream.range =
      namedRange.value_or(stream.layout == YuvLayout::Mono ? YuvRange::Full : YuvRange::Limited);
  stream.framesPerSecond = static_cast<double>(rateNumerator) / rateDenominator;
  stream.frameBytes = YuvFrameConverter::FrameBytes(stream.width, stream.height, stream.layout);
  const auto frameBytes = static_cast<std::streamoff>(stream.frameBytes);
  const std::streamoff headerEnd = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(headerEnd);
  std::string frameHeader;
  // Positions are counted, not asked of the stream: each tellg is a system call.
  for (std::streamoff at = headerEnd; at < size; at += frameBytes) {
    if (!ReadLine(in, frameHeader) || frameHeader.rfind("FRAME", 0) != 0) {
      error = "Invalid frame header.";
      return std::nullopt;
    }
    at += static_cast<std::streamoff>(frameHeader.size()) + 1;
    const std::streamoff planes = at;
    if (planes + frameBytes > size) {
      error = "Truncated frame.";
      return std::nullopt;
    }
    stream.frameOffsets.push_back(planes);
    if (static_cast<std::int64_t>(stream.frameOffsets.size()) > kMaxY4mFrames) {
      error = "Too many frames.";
      return std::nullopt;
    }
    // A seek drops the stream's buffer: small frames are read past instead, so indexing costs
    // time in proportion to the file, not to frames times the buffer size.
    if (frameBytes < kSeekThreshold)
      in.ignore(frameBytes);
    else
      in.seekg(planes + frameBytes);
  }
  if (stream.frameOffsets.empty()) {
    error = "The video has no frames.";
    return std::nullopt;
  }
  return stream;
}

}  // namespace platform
