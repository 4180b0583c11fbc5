/*
 * Each output row is built by pulling one row from each plane, scaled to the output width and
 * blended vertically, and running the three through a fixed-point colour matrix. The constructor
 * fixes everything that depends on sizes and range: plane offsets, sampling maps, matrix factors
 * and scratch rows. Convert then walks the output rows through Row, which gets its source rows
 * from Resampled, and hands them to ConvertRow. The scratch rows are members that Convert
 * overwrites, so one converter can serve only one conversion at a time.
 */
#include "platform/linux/yuv_frame_converter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// With 16 fractional bits the largest sums in ConvertRow stay near 35 million, well inside 32
// bits.
constexpr int kShift = 16;
// Pixels are packed as R | G << 8 | B << 16 | A << 24, which is Color32's byte order here.
static_assert(std::endian::native == std::endian::little && sizeof(Color32) == 4);

// The row loops are built twice on x86-64 with GCC, for AVX2 (32-bit lanes multiply and clamp
// there in one instruction each) and for the baseline; the loader picks one at start-up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define MERVALO_ROW_LOOP __attribute__((target_clones("avx2", "default")))
#else
#define MERVALO_ROW_LOOP
#endif

// Rounds to the nearest step: 1.402 becomes 91881.
std::int32_t Fixed(double value) {
  return static_cast<std::int32_t>(std::lround(value * (1 << kShift)));
}

// Weight runs from 0 (exactly a) to 256 (exactly b), and the 128 rounds to nearest. For 10 and 20
// at weight 64: (1920 + 1280 + 128) >> 8 = 13.
std::uint8_t Mix(std::int32_t a, std::int32_t b, std::int32_t weight) {
  return static_cast<std::uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

MERVALO_ROW_LOOP void BlendRows(const std::uint8_t* top, const std::uint8_t* bottom,
                                std::int32_t weight, std::uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) out[x] = Mix(top[x], bottom[x], weight);
}

MERVALO_ROW_LOOP void ResampleRow(const std::uint8_t* source, const std::int32_t* firsts,
                                  const std::int32_t* weights, std::uint8_t* out, int width) {
  // The right-hand neighbour is read even when its weight is 0, so the source row needs at least
  // two samples.
  for (int x = 0; x < width; ++x)
    out[x] = Mix(source[firsts[x]], source[firsts[x] + 1], weights[x]);
}

// The doubling case of ResampleRow (4:2:0 chroma shown at its luma's size): output 2i - 1 and 2i
// sit a quarter and three quarters of the way from source i - 1 to i.
MERVALO_ROW_LOOP void DoubleRow(const std::uint8_t* source, std::uint8_t* out, int sourceWidth) {
  // The first and last outputs lie outside the outermost sample centres and repeat the edge
  // samples. A source of 0, 100 gives 0, 25, 75, 100.
  out[0] = source[0];
  for (int i = 1; i < sourceWidth; ++i) {
    out[2 * i - 1] = Mix(source[i - 1], source[i], 64);
    out[2 * i] = Mix(source[i - 1], source[i], 192);
  }
  out[2 * sourceWidth - 1] = source[sourceWidth - 1];
}

struct Matrix {
  std::int32_t lumaOffset, lumaScale, crToR, cbToG, crToG, cbToB;
};

MERVALO_ROW_LOOP void ConvertRow(const std::uint8_t* y, const std::uint8_t* cb,
                                 const std::uint8_t* cr, const Matrix m, std::uint32_t* out,
                                 int width) {
  constexpr std::int32_t kHalf = 1 << (kShift - 1);
  for (int x = 0; x < width; ++x) {
    // The rounding half is added once here because all three channels start from l. In limited
    // range, luma 235 gives (219 * 76309 + 32768) >> 16 = 255.
    const std::int32_t l = (y[x] - m.lumaOffset) * m.lumaScale + kHalf;
    const std::int32_t u = cb[x] - 128, v = cr[x] - 128;
    // Sums can leave 0-255 on either side, for example luma below 16 in limited range, so the
    // clamp must come before packing or a channel would spill into its neighbours.
    const std::int32_t r = std::clamp((l + m.crToR * v) >> kShift, 0, 255);
    const std::int32_t g = std::clamp((l - m.cbToG * u - m.crToG * v) >> kShift, 0, 255);
    const std::int32_t b = std::clamp((l + m.cbToB * u) >> kShift, 0, 255);
    out[x] = static_cast<std::uint32_t>(r) | static_cast<std::uint32_t>(g) << 8 |
             static_cast<std::uint32_t>(b) << 16 | 0xFF000000u;
  }
}

}  // namespace

YuvFrameConverter::YuvFrameConverter(int width, int height, YuvLayout layout, YuvRange range,
                                     int outputWidth, int outputHeight)
    : layout_(layout),
      outputWidth_(std::max(outputWidth, 1)),
      outputHeight_(std::max(outputHeight, 1)) {
  // The same floor of 1 as in FrameBytes, so the plane offsets below and the frame size agree.
  width = std::max(width, 1);
  height = std::max(height, 1);
  frameBytes_ = FrameBytes(width, height, layout);
  const std::size_t lumaBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  MakePlane(luma_, width, height, 0, outputWidth_, outputHeight_);
  if (layout != YuvLayout::Mono) {
    // Odd sizes round up: a 5 x 3 frame has 15 luma bytes and 3 x 2 chroma planes, so Cb starts at
    // 15, Cr at 21 and the frame takes 27 bytes.
    const int cw = layout == YuvLayout::C420 ? (width + 1) / 2 : width;
    const int ch = layout == YuvLayout::C420 ? (height + 1) / 2 : height;
    const std::size_t chromaBytes = static_cast<std::size_t>(cw) * static_cast<std::size_t>(ch);
    MakePlane(cb_, cw, ch, lumaBytes, outputWidth_, outputHeight_);
    MakePlane(cr_, cw, ch, lumaBytes + chromaBytes, outputWidth_, outputHeight_);
  } else {
    // ConvertRow subtracts 128 from chroma, so this row adds nothing and red, green and blue come
    // out equal.
    neutral_.assign(static_cast<std::size_t>(outputWidth_), 128);
  }
  packed_.resize(static_cast<std::size_t>(outputWidth_));
  // BT.601: R = Y + 1.402 Cr, G = Y - 0.344136 Cb - 0.714136 Cr, B = Y + 1.772 Cb, with Y in
  // 0..1 and Cb, Cr in -0.5..0.5 of the range.
  const bool limited = range == YuvRange::Limited;
  const double chromaScale = limited ? 255.0 / 224.0 : 1.0;
  lumaOffset_ = limited ? 16 : 0;
  lumaScale_ = Fixed(limited ? 255.0 / 219.0 : 1.0);
  crToR_ = Fixed(1.402 * chromaScale);
  cbToG_ = Fixed(0.344136 * chromaScale);
  crToG_ = Fixed(0.714136 * chromaScale);
  cbToB_ = Fixed(1.772 * chromaScale);
}

std::size_t YuvFrameConverter::FrameBytes(int width, int height, YuvLayout layout) {
  const auto w = static_cast<std::size_t>(std::max(width, 1));
  const auto h = static_cast<std::size_t>(std::max(height, 1));
  switch (layout) {
    case YuvLayout::C420:
      return w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2);
    case YuvLayout::C444:
      return 3 * w * h;
    case YuvLayout::Mono:
      return w * h;
  }
  return w * h;
}

YuvFrameConverter::Axis YuvFrameConverter::MakeAxis(int source, int output) {
  Axis axis;
  axis.identity = source == output;
  axis.first.resize(static_cast<std::size_t>(output));
  axis.weight.resize(static_cast<std::size_t>(output));
  const double scale = static_cast<double>(source) / output;
  for (int i = 0; i < output; ++i) {
    // Maps the centre of output i to a source position. From 8 samples to 2, output 0 sits at 1.5
    // and output 1 at 5.5, so samples 0, 3, 4 and 7 are not read: strong shrinking skips samples
    // rather than averaging them.
    const double at = std::clamp((i + 0.5) * scale - 0.5, 0.0, static_cast<double>(source - 1));
    // Stops at source - 2 so that first + 1 exists; the last sample is then reached with weight
    // 256. From 4 to 8, output 7 clamps to position 3 and becomes first 2, weight 256.
    const int first = std::min(static_cast<int>(at), std::max(source - 2, 0));
    axis.first[static_cast<std::size_t>(i)] = first;
    axis.weight[static_cast<std::size_t>(i)] =
        source == 1 ? 0 : static_cast<std::int32_t>(std::lround((at - first) * 256));
  }
  // Doubling gives the fixed pattern DoubleRow computes; it is used only where it is exact.
  axis.doubling = output == 2 * source && source >= 2;
  // Compares the computed map with DoubleRow's pattern and ends at the first mismatch, leaving the
  // general path in use.
  for (int i = 0; axis.doubling && i < output; ++i) {
    const int first = i == 0 ? 0 : std::min((i - 1) / 2, source - 2);
    const int weight = i == 0 ? 0 : i == output - 1 ? 256 : i % 2 == 1 ? 64 : 192;
    axis.doubling = axis.first[static_cast<std::size_t>(i)] == first &&
                    axis.weight[static_cast<std::size_t>(i)] == weight;
  }
  return axis;
}

void YuvFrameConverter::MakePlane(Plane& plane, int width, int height, std::size_t offset,
                                  int outputWidth, int outputHeight) {
  plane.width = width;
  plane.height = height;
  plane.offset = offset;
  plane.columns = MakeAxis(width, outputWidth);
  plane.rows = MakeAxis(height, outputHeight);
  plane.blended.resize(static_cast<std::size_t>(outputWidth));
  // At equal widths Resampled returns pointers into the frame itself, so the slots stay empty.
  if (!plane.columns.identity) {
    for (auto& slot : plane.slots) slot.resize(static_cast<std::size_t>(outputWidth));
  }
}

// The result points into the frame or into a slot, and a slot's contents last only until a later
// call reuses it.
const std::uint8_t* YuvFrameConverter::Resampled(Plane& plane, const std::uint8_t* planes,
                                                 int index, int keep) {
  const std::uint8_t* source =
      planes + plane.offset +
      static_cast<std::size_t>(index) * static_cast<std::size_t>(plane.width);
  if (plane.columns.identity) return source;
  for (int slot = 0; slot < 2; ++slot) {
    if (plane.slotRow[slot] == index) return plane.slots[slot].data();
  }
  // Replaces the slot that does not hold `keep`. Without this, fetching the lower row could
  // overwrite the upper row that Row is about to blend with it.
  const int slot = plane.slotRow[0] == keep ? 1 : 0;
  plane.slotRow[slot] = index;
  std::uint8_t* out = plane.slots[slot].data();
  const int outputWidth = static_cast<int>(plane.slots[slot].size());
  // A single column has no right-hand neighbour for ResampleRow to read.
  if (plane.width == 1) {
    std::fill(out, out + outputWidth, source[0]);
  } else if (plane.columns.doubling) {
    DoubleRow(source, out, plane.width);
  } else {
    ResampleRow(source, plane.columns.first.data(), plane.columns.weight.data(), out, outputWidth);
  }
  return out;
}

const std::uint8_t* YuvFrameConverter::Row(Plane& plane, const std::uint8_t* planes, int row) {
  const std::int32_t first = plane.rows.first[static_cast<std::size_t>(row)];
  const std::int32_t weight = plane.rows.weight[static_cast<std::size_t>(row)];
  const std::uint8_t* top = Resampled(plane, planes, first, -1);
  // Returning here also keeps a plane one row high from asking for a second row.
  if (weight == 0) return top;
  const std::uint8_t* bottom = Resampled(plane, planes, first + 1, first);
  if (weight == 256) return bottom;
  BlendRows(top, bottom, weight, plane.blended.data(), static_cast<int>(plane.blended.size()));
  return plane.blended.data();
}

void YuvFrameConverter::Convert(const std::uint8_t* planes, Color32* out) {
  const Matrix matrix{lumaOffset_, lumaScale_, crToR_, cbToG_, crToG_, cbToB_};
  // Slots are matched by row number alone, so without this reset a new frame would show rows
  // cached from the previous one.
  for (Plane* plane : {&luma_, &cb_, &cr_}) plane->slotRow[0] = plane->slotRow[1] = -1;
  for (int row = 0; row < outputHeight_; ++row) {
    // Each plane has its own slots and blended row, so the three pointers stay valid together
    // until ConvertRow has used them.
    const std::uint8_t* y = Row(luma_, planes, row);
    const std::uint8_t* cb = layout_ == YuvLayout::Mono ? neutral_.data() : Row(cb_, planes, row);
    const std::uint8_t* cr = layout_ == YuvLayout::Mono ? neutral_.data() : Row(cr_, planes, row);
    ConvertRow(y, cb, cr, matrix, packed_.data(), outputWidth_);
    // Textures keep the bottom row first.
    Color32* dest = out + static_cast<std::size_t>(outputHeight_ - 1 - row) * outputWidth_;
    std::memcpy(static_cast<void*>(dest), packed_.data(), packed_.size() * sizeof(std::uint32_t));
  }
}

}  // namespace platform
