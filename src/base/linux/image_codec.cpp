// Image decoding for textures (PNG in png_decoder.cpp), JPEG decoding and encoding on
// libturbojpeg. Both decoders write rows bottom-up straight into the texture's order, and both read
// the image size from the header first so that an oversized image is refused before any pixel
// memory is taken.

#include <turbojpeg.h>

#include <algorithm>
#include <stdexcept>

#include "base/image.h"
#include "base/linux/png_decoder.h"

namespace platform {
namespace {

bool IsPng(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P' && bytes[2] == 'N' &&
         bytes[3] == 'G';
}

bool IsJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

struct TjHandle {
  tjhandle handle;
  explicit TjHandle(tjhandle h) : handle(h) {}
  ~TjHandle() {
    if (handle) tjDestroy(handle);
  }
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
};

bool DecodeJpeg(std::span<const std::uint8_t> bytes, int& width, int& height,
                std::vector<Color32>& pixels) {
  TjHandle tj(tjInitDecompress());
  if (!tj.handle) return false;
  int w = 0, h = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h,
                          &subsampling, &colourspace) != 0) {
    return false;
  }
  if (!WithinImageLimits(w, h)) return false;
  // Decoded straight into the pixels (RGBA bytes in Color32's order): one image in memory.
  static_assert(sizeof(Color32) == 4);
  std::vector<Color32> rgba(static_cast<std::size_t>(w) * h);
  if (tjDecompress2(tj.handle, bytes.data(), static_cast<unsigned long>(bytes.size()),
                    reinterpret_cast<unsigned char*>(rgba.data()), w, 0, h, TJPF_RGBA,
                    TJFLAG_BOTTOMUP | TJFLAG_LIMITSCANS) != 0 &&
      tjGetErrorCode(tj.handle) != TJERR_WARNING) {
    return false;
  }
  width = w;
  height = h;
  pixels = std::move(rgba);
  return true;
}

}  // namespace

bool Texture::LoadImage(std::span<const std::uint8_t> bytes) {
  int width = 0, height = 0;
  std::vector<Color32> pixels;
  bool ok = false;
  if (IsPng(bytes)) {
    DecodedImage image;
    ok = DecodePng(bytes, image);
    width = image.width;
    height = image.height;
    pixels = std::move(image.pixels);
  } else if (IsJpeg(bytes)) {
    ok = DecodeJpeg(bytes, width, height, pixels);
  }
  if (!ok) return false;
  width_ = width;
  height_ = height;
  pixels_ = std::move(pixels);
  version_ = NextPixelVersion();
  return true;
}

std::vector<std::uint8_t> Texture::EncodeToJpg(int quality) const {
  TjHandle tj(tjInitCompress());
  if (!tj.handle) throw std::runtime_error("JPEG encoder could not be created");
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  const int q = std::clamp(quality, 1, 100);
  if (tjCompress2(tj.handle, reinterpret_cast<const unsigned char*>(pixels_.data()), width_, 0,
                  height_, TJPF_RGBA, &out, &outSize, TJSAMP_420, q, TJFLAG_BOTTOMUP) != 0) {
    if (out) tjFree(out);
    throw std::runtime_error(std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj.handle));
  }
  std::vector<std::uint8_t> bytes(out, out + outSize);
  tjFree(out);
  return bytes;
}

}  // namespace platform
