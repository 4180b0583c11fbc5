// Textures, sprites and render targets: plain CPU pixel buffers.

#include "base/image.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <stdexcept>

namespace platform {
namespace {

int liveTextures = 0;
// Released temporaries are kept for reuse only up to this many pixels in all (16 MiB), so one
// large avatar does not hold its full-size surfaces for the rest of the run.
constexpr std::int64_t kPooledPixelBudget = 4 * 1024 * 1024;
constexpr std::size_t kPooledTargetsMax = 8;
// A temporary is in one of these two lists at a time: GetTemporary moves it to the used one,
// ReleaseTemporary back to the free one. No lock guards them, so temporaries have to be handled on
// one thread.
std::vector<std::shared_ptr<RenderTarget>> freeTemporaries;
std::vector<std::shared_ptr<RenderTarget>> usedTemporaries;
std::shared_ptr<RenderTarget> activeTarget;

}  // namespace

// One counter serves textures and render targets alike, so no two changes share a version, even
// across objects. The first value given is 1.
std::uint64_t NextPixelVersion() {
  static std::uint64_t last = 0;
  return ++last;
}

// A size below 1 becomes 1, so there is at least one pixel. The count is multiplied as size_t:
// 50000 x 50000 would overflow an int.
Texture::Texture(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<std::size_t>(width_) * height_),
      version_(NextPixelVersion()) {
  ++liveTextures;
}

Texture::~Texture() { --liveTextures; }

int Texture::LiveCount() { return liveTextures; }

// Pixels lie row by row: at width 4, (1, 2) is index 2 * 4 + 1 = 9. Outside the texture a read
// gives a default Color32, and SetPixel does nothing.
Color32 Texture::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Texture::SetPixel(int x, int y, Color32 colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
  version_ = NextPixelVersion();
}

void Texture::SetPixels(std::vector<Color32> pixels) {
  if (pixels.size() != pixels_.size()) {
    throw std::invalid_argument("Texture::SetPixels: pixel count does not match the size");
  }
  pixels_ = std::move(pixels);
  version_ = NextPixelVersion();
}

// Copies from the active target, with the rectangle's fractions cut off. Source positions outside
// the target copy as default pixels; destinations outside the texture are skipped.
void Texture::ReadPixels(PixelRect source, int destX, int destY) {
  if (!activeTarget) throw std::logic_error("Texture::ReadPixels: no active render target");
  const RenderTarget& target = *activeTarget;
  const int sx = static_cast<int>(source.x);
  const int sy = static_cast<int>(source.y);
  const int w = static_cast<int>(source.width);
  const int h = static_cast<int>(source.height);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) SetPixel(destX + x, destY + y, target.GetPixel(sx + x, sy + y));
  }
}

Sprite::Sprite(std::shared_ptr<Texture> texture, PixelRect rect, float pivotX, float pivotY,
               float pixelsPerUnit)
    : texture_(std::move(texture)),
      rect_(rect),
      pivotX_(pivotX),
      pivotY_(pivotY),
      pixelsPerUnit_(pixelsPerUnit) {}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture> texture) {
  if (!texture) return nullptr;
  // The size is read before the texture is moved into the sprite below, which leaves the pointer
  // empty.
  PixelRect rect{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())};
  return std::make_shared<Sprite>(std::move(texture), rect, 0.5f, 0.5f, 100.0f);
}

// Zeroed memory from calloc is all transparent black pixels; a large block is fresh pages that
// stay unmapped until drawn into.
RenderTarget::RenderTarget(int width, int height)
    : width_(std::max(width, 1)),
      height_(std::max(height, 1)),
      pixels_(static_cast<Color32*>(std::calloc(PixelCount(), sizeof(Color32)))),
      version_(NextPixelVersion()) {
  if (!pixels_) throw std::bad_alloc();
}

// The pixels come from calloc, so they have to go back through free, not delete.
void RenderTarget::FreePixels::operator()(Color32* pixels) const { std::free(pixels); }

std::span<Color32> RenderTarget::MutablePixels() {
  // The version changes when the span is handed out, not when it is written to. Take a new span
  // for each round of drawing, or the later writes go unnoticed by whoever compares versions.
  version_ = NextPixelVersion();
  return {pixels_.get(), PixelCount()};
}

Color32 RenderTarget::GetPixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

std::shared_ptr<RenderTarget> RenderTarget::GetTemporary(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  std::shared_ptr<RenderTarget> target;
  // Only an exact match in size is reused, after clearing, so the caller cannot tell it from a new
  // target.
  auto it = std::find_if(freeTemporaries.begin(), freeTemporaries.end(),
                         [&](const auto& t) { return t->width_ == width && t->height_ == height; });
  if (it != freeTemporaries.end()) {
    target = *it;
    freeTemporaries.erase(it);
    std::fill_n(target->pixels_.get(), target->PixelCount(), Color32{});
    target->version_ = NextPixelVersion();
  } else {
    target = std::make_shared<RenderTarget>(width, height);
  }
  usedTemporaries.push_back(target);
  return target;
}

void RenderTarget::ReleaseTemporary(const std::shared_ptr<RenderTarget>& target) {
  auto it = std::find(usedTemporaries.begin(), usedTemporaries.end(), target);
  // A target that is not in use, such as one released twice, is ignored; otherwise it could enter
  // the pool twice and be handed to two callers.
  if (it == usedTemporaries.end()) return;
  usedTemporaries.erase(it);
  if (activeTarget == target) activeTarget = nullptr;
  const auto pixels = [](const RenderTarget& t) {
    return static_cast<std::int64_t>(t.width_) * t.height_;
  };
  // 2048 x 2048 is exactly the budget and may be pooled; one row more and the target is dropped
  // from the lists, to be freed with its last owner.
  if (pixels(*target) > kPooledPixelBudget) return;
  // The newest release stays pooled; the oldest ones make room for it.
  freeTemporaries.push_back(target);
  std::int64_t pooled = 0;
  for (const auto& free : freeTemporaries) pooled += pixels(*free);
  // Four pooled targets of 1024 x 1024 fill the budget, so a fifth pushes out the first. The
  // newest one survives, since by itself it passes both limits.
  while (freeTemporaries.size() > kPooledTargetsMax || pooled > kPooledPixelBudget) {
    pooled -= pixels(*freeTemporaries.front());
    freeTemporaries.erase(freeTemporaries.begin());
  }
}

int RenderTarget::TemporariesInUse() { return static_cast<int>(usedTemporaries.size()); }

std::shared_ptr<RenderTarget> RenderTarget::Active() { return activeTarget; }

void RenderTarget::SetActive(std::shared_ptr<RenderTarget> target) {
  activeTarget = std::move(target);
}

// Scales the whole source onto the whole target with bilinear filtering; equal sizes are copied as
// they are. Each channel, alpha included, is mixed on its own.
void RenderTarget::Blit(const Texture& source, RenderTarget& target) {
  const int sw = source.Width(), sh = source.Height();
  const int dw = target.width_, dh = target.height_;
  target.version_ = NextPixelVersion();
  if (sw == dw && sh == dh) {
    std::copy(source.pixels_.begin(), source.pixels_.end(), target.pixels_.get());
    return;
  }
  const double scaleX = static_cast<double>(sw) / dw;
  const double scaleY = static_cast<double>(sh) / dh;
  for (int y = 0; y < dh; ++y) {
    // Pixel centres are matched, hence the two halves. From 4 rows to 2, y = 0 gives v = 0.5, an
    // even mix of rows 0 and 1, and y = 1 gives 2.5, rows 2 and 3. From 2 rows to 4, y = 0 gives
    // -0.25, which the clamp turns into row 0.
    const double v = std::clamp((y + 0.5) * scaleY - 0.5, 0.0, static_cast<double>(sh - 1));
    const int y0 = static_cast<int>(v);
    // On the last row both neighbours are the same row, so nothing is read past the edge.
    const int y1 = std::min(y0 + 1, sh - 1);
    const double fy = v - y0;
    for (int x = 0; x < dw; ++x) {
      const double u = std::clamp((x + 0.5) * scaleX - 0.5, 0.0, static_cast<double>(sw - 1));
      const int x0 = static_cast<int>(u);
      const int x1 = std::min(x0 + 1, sw - 1);
      const double fx = u - x0;
      const Color32 c00 = source.GetPixel(x0, y0), c10 = source.GetPixel(x1, y0);
      const Color32 c01 = source.GetPixel(x0, y1), c11 = source.GetPixel(x1, y1);
      auto mix = [&](std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        const double top = a * (1 - fx) + b * fx;
        const double bottom = c * (1 - fx) + d * fx;
        // A weighted mean of bytes stays within 0 to 255, so the cast cannot wrap.
        return static_cast<std::uint8_t>(std::lround(top * (1 - fy) + bottom * fy));
      };
      target.pixels_[static_cast<std::size_t>(y) * dw + x] =
          Color32{mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
                  mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)};
    }
  }
}

}  // namespace platform
