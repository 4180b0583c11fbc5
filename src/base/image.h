#pragma once
// Images for the engine: CPU-readable RGBA textures, sprites over a texture's rectangle, PNG and
// JPEG decoding, JPEG encoding, render targets and blits.
//
// Texture: 8-bit RGBA pixels stored in rows from the bottom up (row 0 is the lowest row, as the
// engine's y-up coordinates expect). Decoding replaces the size and pixels; a failed decode leaves
// the texture as it was. Decoded images are refused above kMaxImageSide pixels a side or
// kMaxImagePixels pixels, checked on the header before any pixel memory is taken.
// RenderTarget: a pixel surface that blits (scaling bilinearly) and the video player draw into
// and ReadPixels reads from. A new target is transparent black without a pixel written (its
// memory comes zeroed from the system), so one made but never drawn costs neither time nor
// resident memory. Temporary targets come from a pool and must be released; the pool keeps
// released ones for reuse only up to a small pixel budget (16 MiB), larger ones are freed. One
// target is "active".
// Textures and render targets carry a pixel version, unique in the process and renewed by every
// write, so a renderer can tell a changed image from an unchanged one without comparing pixels.
// Textures and sprites are shared by reference; a texture dies with its last holder.
// Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kMaxImageSide = 4096;
inline constexpr std::int64_t kMaxImagePixels = 16'000'000;

// Whether a decoded image of that size is allowed (each side 1..kMaxImageSide, kMaxImagePixels in
// all).
inline bool WithinImageLimits(std::int64_t width, std::int64_t height) {
  return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
         width * height <= kMaxImagePixels;
}

struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color32&, const Color32&) = default;
};

struct PixelRect {
  float x = 0, y = 0, width = 0, height = 0;
};

class RenderTarget;

// A pixel version no image has had before.
std::uint64_t NextPixelVersion();

class Texture {
 public:
  // A width x height texture of transparent black; sizes below 1 become 1.
  Texture(int width, int height);
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // (x, y) with y counted from the bottom row. Out-of-range reads give transparent black and
  // out-of-range writes are ignored.
  Color32 GetPixel(int x, int y) const;
  void SetPixel(int x, int y, Color32 colour);
  // All pixels, bottom row first.
  const std::vector<Color32>& Pixels() const { return pixels_; }
  std::uint64_t Version() const { return version_; }
  void SetPixels(std::vector<Color32> pixels);  // must hold Width() * Height() pixels

  // Decodes PNG or JPEG bytes into this texture, taking the image's size. False on bytes that are
  // not a whole PNG or JPEG, or an image over the size limits.
  bool LoadImage(std::span<const std::uint8_t> bytes);
  // Baseline JPEG at quality 1..100 (clamped); throws std::runtime_error if the encoder fails.
  std::vector<std::uint8_t> EncodeToJpg(int quality) const;

  // Copies `source` (a rectangle of the active render target, in its pixels, y from the bottom)
  // into this texture at (destX, destY). Throws std::logic_error without an active target.
  void ReadPixels(PixelRect source, int destX, int destY);

  // Textures alive in the process, for leak checks in tests.
  static int LiveCount();

 private:
  friend class RenderTarget;
  int width_;
  int height_;
  std::string name_;
  std::vector<Color32> pixels_;
  std::uint64_t version_ = 0;
};

// A sprite's 9-slice border in texture pixels: the parts kept unscaled when drawn sliced.
struct SpriteBorder {
  float left = 0, bottom = 0, right = 0, top = 0;
};

class Sprite {
 public:
  Sprite(std::shared_ptr<Texture> texture, PixelRect rect, float pivotX, float pivotY,
         float pixelsPerUnit);
  // A sprite over the whole texture, pivot at the centre, 100 pixels per unit.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture> texture);

  const std::shared_ptr<Texture>& GetTexture() const { return texture_; }
  PixelRect Rect() const { return rect_; }
  float PivotX() const { return pivotX_; }
  float PivotY() const { return pivotY_; }
  float PixelsPerUnit() const { return pixelsPerUnit_; }
  std::string name;
  SpriteBorder border;

 private:
  std::shared_ptr<Texture> texture_;
  PixelRect rect_;
  float pivotX_, pivotY_, pixelsPerUnit_;
};

class RenderTarget {
 public:
  RenderTarget(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }
  Color32 GetPixel(int x, int y) const;
  // All pixels, bottom row first; the version counts writes.
  std::span<const Color32> Pixels() const { return {pixels_.get(), PixelCount()}; }
  std::uint64_t Version() const { return version_; }
  // Width() * Height() pixels, bottom row first, for producers that draw straight into the
  // target (the video player); taking them counts as a write.
  std::span<Color32> MutablePixels();

  // Pooled temporaries: Release returns one to the pool (null is ignored).
  static std::shared_ptr<RenderTarget> GetTemporary(int width, int height);
  static void ReleaseTemporary(const std::shared_ptr<RenderTarget>& target);
  static int TemporariesInUse();

  static std::shared_ptr<RenderTarget> Active();
  static void SetActive(std::shared_ptr<RenderTarget> target);

  // Draws the whole texture over the whole target, scaled with bilinear filtering.
  static void Blit(const Texture& source, RenderTarget& target);

 private:
  friend class Texture;
  struct FreePixels {
    void operator()(Color32* pixels) const;
  };
  std::size_t PixelCount() const { return static_cast<std::size_t>(width_) * height_; }

  int width_;
  int height_;
  std::unique_ptr<Color32[], FreePixels> pixels_;  // calloc'd
  std::uint64_t version_ = 0;
};

}  // namespace platform
