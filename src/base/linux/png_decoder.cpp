// PNG decoding on libpng's progressive-free row reader, behind a chunk walk and an inflate check
// of our own that bound what libpng is given.

#include "base/linux/png_decoder.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>

namespace platform {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::size_t kChunkOverhead = 12;  // length, type, CRC

struct Header {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bitDepth = 0;
  int colourType = 0;
  bool interlaced = false;
};

std::uint32_t Be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

int Channels(int colourType) {
  switch (colourType) {
    case 0:
    case 3:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
  }
  return 0;
}

bool ValidDepth(int colourType, int depth) {
  switch (colourType) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
  }
  return false;
}

// The bytes the image data must inflate to: each row (of each Adam7 pass) is a filter byte and
// its packed samples.
std::uint64_t FilteredSize(const Header& h) {
  const std::uint64_t bitsPerPixel =
      static_cast<std::uint64_t>(Channels(h.colourType)) * h.bitDepth;
  const auto rows = [&](std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) return std::uint64_t{0};
    return height * (1 + (width * bitsPerPixel + 7) / 8);
  };
  if (!h.interlaced) return rows(h.width, h.height);
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t total = 0;
  for (const auto& p : kPasses) {
    const auto count = [](std::uint64_t size, int start, int step) {
      return size > static_cast<std::uint64_t>(start) ? (size - start + step - 1) / step : 0;
    };
    total += rows(count(h.width, p[0], p[2]), count(h.height, p[1], p[3]));
  }
  return total;
}

// Walks the chunks once: reads the header, keeps the chunks that shape pixels (whole, CRC
// included) in `kept` (views into `bytes`, after the signature), and the image data's pieces in
// `idat`. False on a malformed layout.
bool WalkChunks(std::span<const std::uint8_t> bytes, Header& header,
                std::vector<std::span<const std::uint8_t>>& kept,
                std::vector<std::span<const std::uint8_t>>& idat) {
  if (bytes.size() < kSignature.size() ||
      std::memcmp(bytes.data(), kSignature.data(), kSignature.size()) != 0) {
    return false;
  }
  kept.assign(1, bytes.first(kSignature.size()));
  std::size_t at = kSignature.size();
  bool first = true;
  while (true) {
    if (bytes.size() - at < kChunkOverhead) return false;
    const std::uint32_t length = Be32(bytes.data() + at);
    if (length > 0x7FFFFFFFu || length > bytes.size() - at - kChunkOverhead) return false;
    const std::uint8_t* type = bytes.data() + at + 4;
    const std::span<const std::uint8_t> data(type + 4, length);
    const std::span<const std::uint8_t> whole(bytes.data() + at, length + kChunkOverhead);
    at += whole.size();
    const auto is = [&](const char* name) { return std::memcmp(type, name, 4) == 0; };
    if (first != is("IHDR")) return false;
    first = false;
    if (is("IHDR")) {
      if (length != 13) return false;
      header.width = Be32(data.data());
      header.height = Be32(data.data() + 4);
      header.bitDepth = data[8];
      header.colourType = data[9];
      header.interlaced = data[12] == 1;
      if (data[10] != 0 || data[11] != 0 || data[12] > 1) return false;
      if (!ValidDepth(header.colourType, header.bitDepth)) return false;
    } else if (is("IDAT")) {
      idat.push_back(data);
    } else if (!is("PLTE") && !is("tRNS") && !is("IEND")) {
      if ((type[0] & 0x20) == 0) return false;  // an unknown critical chunk
      continue;
    }
    kept.push_back(whole);
    if (is("IEND")) break;
  }
  return !idat.empty();
}

// Inflates the image data into a small scratch buffer, counting: false once it gives more than
// `expected` bytes (so a bomb costs no more than the header allows) or the stream is broken
// before the rows are complete. A short stream is left for libpng to refuse.
bool InflatesWithin(const std::vector<std::span<const std::uint8_t>>& idat,
                    std::uint64_t expected) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  std::array<std::uint8_t, 16384> scratch;
  std::uint64_t produced = 0;
  bool ok = true, ended = false;
  for (const auto& piece : idat) {
    z.next_in = const_cast<Bytef*>(piece.data());
    z.avail_in = static_cast<uInt>(piece.size());
    while (z.avail_in > 0 && !ended) {
      const std::uint64_t room = expected + 1 - produced;
      z.next_out = scratch.data();
      z.avail_out = static_cast<uInt>(std::min<std::uint64_t>(scratch.size(), room));
      const int result = inflate(&z, Z_NO_FLUSH);
      produced += static_cast<std::uint64_t>(z.next_out - scratch.data());
      if (produced > expected) {
        ok = false;
        ended = true;
      } else if (result == Z_STREAM_END) {
        ended = true;
      } else if (result != Z_OK && result != Z_BUF_ERROR) {
        // A bad check value after complete rows is what libpng forgives too.
        ok = produced == expected && result == Z_DATA_ERROR;
        ended = true;
      }
    }
    if (ended) break;
  }
  inflateEnd(&z);
  return ok;
}

// The kept chunks, read one after another as if they were one file.
struct Source {
  const std::span<const std::uint8_t>* pieces;
  std::size_t count;
  std::size_t piece;
  std::size_t at;
};

void ReadSource(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  while (length > 0) {
    if (source->piece == source->count) png_error(png, "read past the end");
    const std::span<const std::uint8_t> piece = source->pieces[source->piece];
    const std::size_t n = std::min(length, piece.size() - source->at);
    std::memcpy(out, piece.data() + source->at, n);
    out += n;
    length -= n;
    source->at += n;
    if (source->at == piece.size()) {
      ++source->piece;
      source->at = 0;
    }
  }
}

[[noreturn]] void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void QuietWarning(png_structp, png_const_charp) {}

// libpng's row reader into `rows` (top row first, each width * 4 bytes). Only trivially
// destructible locals live here: libpng leaves by longjmp on an error.
bool ReadRows(const std::vector<std::span<const std::uint8_t>>& file, std::uint32_t width,
              png_bytep* rows) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, QuietWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  Source source{file.data(), file.size(), 0, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_set_read_fn(png, &source, ReadSource);
  png_read_info(png, info);
  const int colourType = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_scale_16(png);
  if ((colourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(png);
  if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const bool fits = png_get_rowbytes(png, info) == static_cast<png_size_t>(width) * 4;
  // The data was checked to end with the rows: nothing after them needs reading.
  if (fits) png_read_image(png, rows);
  png_destroy_read_struct(&png, &info, nullptr);
  return fits;
}

}  // namespace

bool DecodePng(std::span<const std::uint8_t> bytes, DecodedImage& image) {
  Header header;
  std::vector<std::span<const std::uint8_t>> kept;
  std::vector<std::span<const std::uint8_t>> idat;
  if (!WalkChunks(bytes, header, kept, idat)) return false;
  const std::int64_t width = header.width, height = header.height;
  if (!WithinImageLimits(width, height)) return false;
  const std::uint64_t expected = FilteredSize(header);
  // Deflate never needs much more than its output: stored blocks add 5 bytes in 65535, fixed
  // codes at most one bit in eight.
  std::uint64_t compressed = 0;
  for (const auto& piece : idat) compressed += piece.size();
  if (compressed > expected + expected / 8 + 1024) return false;
  if (!InflatesWithin(idat, expected)) return false;

  static_assert(sizeof(Color32) == 4, "rows are read straight into the pixels");
  std::vector<Color32> pixels(static_cast<std::size_t>(width * height));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (std::int64_t y = 0; y < height; ++y) {
    // PNG stores the top row first; the texture keeps the bottom row first.
    rows[static_cast<std::size_t>(y)] =
        reinterpret_cast<png_bytep>(pixels.data() + (height - 1 - y) * width);
  }
  if (!ReadRows(kept, header.width, rows.data())) return false;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels = std::move(pixels);
  return true;
}

}  // namespace platform
