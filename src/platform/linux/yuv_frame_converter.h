#pragma once
// Converts planar 8-bit YUV frames (4:2:0, 4:4:4 or luma only) to RGBA at the size they are shown.
//
// One pass per frame and no allocation: each output row blends two source rows and each output
// column two source columns of every plane (bilinear, sample centres aligned; a plane of the
// output's size is copied as it is), then the BT.601 matrix turns the row into RGBA in the
// frame's colour range (limited: luma 16-235 and chroma 16-240 stretch to 0-255; full: as
// stored). Output rows are stored bottom row first, as textures keep them. The row maps and the
// scratch rows are made once, by the constructor.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/image.h"

namespace platform {

enum class YuvLayout { C420, C444, Mono };
enum class YuvRange { Limited, Full };

class YuvFrameConverter {
 public:
  // Sizes of at least 1.
  YuvFrameConverter(int width, int height, YuvLayout layout, YuvRange range, int outputWidth,
                    int outputHeight);

  // Bytes of one frame: the Y plane, then Cb and Cr (none for Mono), each top row first; 4:2:0
  // chroma planes are (width + 1) / 2 x (height + 1) / 2.
  static std::size_t FrameBytes(int width, int height, YuvLayout layout);
  std::size_t FrameBytes() const { return frameBytes_; }
  int OutputWidth() const { return outputWidth_; }
  int OutputHeight() const { return outputHeight_; }

  // `planes` holds FrameBytes() bytes; `out` holds OutputWidth() * OutputHeight() pixels.
  void Convert(const std::uint8_t* planes, Color32* out);

 private:
  // Where output column or row i samples its source: between `first` and `first + 1` (clamped),
  // `weight` / 256 of the way.
  struct Axis {
    std::vector<std::int32_t> first;
    std::vector<std::int32_t> weight;
    bool identity = false;
    bool doubling = false;  // output i from source i / 2, as 4:2:0 chroma at luma size
  };
  struct Plane {
    int width = 0, height = 0;
    std::size_t offset = 0;
    Axis columns, rows;
    // Two source rows resampled to the output width (each source row is resampled once per
    // frame), and one output row blended from them.
    std::vector<std::uint8_t> slots[2];
    int slotRow[2] = {-1, -1};
    std::vector<std::uint8_t> blended;
  };

  static Axis MakeAxis(int source, int output);
  static void MakePlane(Plane& plane, int width, int height, std::size_t offset, int outputWidth,
                        int outputHeight);
  // Source row `index` at the output width; `keep` names a cached row that must stay.
  static const std::uint8_t* Resampled(Plane& plane, const std::uint8_t* planes, int index,
                                       int keep);
  // The plane's samples for output row `row`, outputWidth_ of them.
  static const std::uint8_t* Row(Plane& plane, const std::uint8_t* planes, int row);

  YuvLayout layout_;
  int outputWidth_, outputHeight_;
  std::size_t frameBytes_ = 0;
  Plane luma_, cb_, cr_;
  std::vector<std::uint8_t> neutral_;  // chroma of a luma-only frame
  std::vector<std::uint32_t> packed_;  // one output row
  // Fixed-point (16 fractional bits) matrix of the range.
  std::int32_t lumaOffset_, lumaScale_, crToR_, cbToG_, crToG_, cbToB_;
};

}  // namespace platform
