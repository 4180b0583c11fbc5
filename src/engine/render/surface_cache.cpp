/*
 * Converts parts of textures and render targets into Cairo surfaces and keeps them between frames.
 * Both Get overloads pass their source's version, size and pixels to Make, which reuses or
 * rebuilds the entry for that source, part and tint. Get and Keep mark entries as used, and
 * EndFrame drops the unmarked ones and clears the marks for the next frame. The cache owns the
 * surfaces it returns.
 */
#include "engine/render/surface_cache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/render/cairo_library.h"

namespace engine::render {
namespace {

// A tint channel as a factor 0..255.
std::uint32_t Factor(float tint) {
  return static_cast<std::uint32_t>(std::lround(std::clamp(tint, 0.0f, 1.0f) * 255.0f));
}

// value * factor / 255, premultiplied by alpha / 255, rounded.
std::uint32_t Channel(std::uint32_t value, std::uint32_t factor, std::uint32_t alpha) {
  // 65025 is 255 * 255 and 32512 is half of it, for rounding. Value 200, factor 255, alpha 128
  // gives 6560512 / 65025 = 100. The largest product, 255 cubed, still fits 32 bits.
  return (value * factor * alpha + 32512) / 65025;
}

}  // namespace

SurfaceCache::~SurfaceCache() {
  for (auto& [key, entry] : entries_) Cairo().surface_destroy(entry.surface);
}

void SurfaceCache::Keep(const void* source, SourcePart part, ui::Color tint) {
  // A part with no entry yet is left alone; a later Get makes it.
  if (auto it = entries_.find(Key{source, part, tint.r, tint.g, tint.b}); it != entries_.end())
    it->second.used = true;
}

cairo_surface_t* SurfaceCache::Get(const platform::Texture& texture, SourcePart part,
                                   ui::Color tint) {
  return Make(&texture, part, tint, texture.Version(), texture.Width(), texture.Height(),
              texture.Pixels());
}

cairo_surface_t* SurfaceCache::Get(const platform::RenderTarget& target, SourcePart part,
                                   ui::Color tint) {
  return Make(&target, part, tint, target.Version(), target.Width(), target.Height(),
              target.Pixels());
}

cairo_surface_t* SurfaceCache::Make(const void* source, SourcePart part, ui::Color tint,
                                    std::uint64_t version, int width, int height,
                                    std::span<const platform::Color32> pixels) {
  if (part.empty() || part.x0 < 0 || part.y0 < 0 || part.x1 > width || part.y1 > height ||
      pixels.size() != static_cast<std::size_t>(width) * height)
    return nullptr;
  // Creates an empty entry for a new key. If Cairo then fails, the entry stays with a null
  // surface, so the next Get tries again.
  Entry& entry = entries_[Key{source, part, tint.r, tint.g, tint.b}];
  entry.used = true;
  if (entry.surface && entry.version == version) return entry.surface;
  // The old pixels are stale, so a pointer from an earlier Get for this key must not be used after
  // this.
  if (entry.surface) Cairo().surface_destroy(entry.surface);
  const int w = part.x1 - part.x0, h = part.y1 - part.y0;
  entry.surface = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  entry.version = version;
  if (Cairo().surface_status(entry.surface) != CAIRO_STATUS_SUCCESS) {
    Cairo().surface_destroy(entry.surface);
    entry.surface = nullptr;
    return nullptr;
  }
  // Cairo requires a flush before its pixels are written directly and surface_mark_dirty
  // afterwards.
  Cairo().surface_flush(entry.surface);
  unsigned char* data = Cairo().image_surface_get_data(entry.surface);
  const int stride = Cairo().image_surface_get_stride(entry.surface);
  const std::uint32_t fr = Factor(tint.r), fg = Factor(tint.g), fb = Factor(tint.b);
  // In a source 4 rows high with part.y0 at 1, the first output row reads stored row 4 - 1 - 1 =
  // 2.
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    // Source rows are stored bottom first.
    const platform::Color32* src =
        &pixels[static_cast<std::size_t>(height - 1 - (part.y0 + y)) * width + part.x0];
    for (int x = 0; x < w; ++x) {
      const platform::Color32 c = src[x];
      const std::uint32_t a = c.a;
      row[x] = (a << 24) | (Channel(c.r, fr, a) << 16) | (Channel(c.g, fg, a) << 8) |
               Channel(c.b, fb, a);
    }
  }
  converted_ += static_cast<std::uint64_t>(w) * h;
  Cairo().surface_mark_dirty(entry.surface);
  return entry.surface;
}

void SurfaceCache::EndFrame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    // Surfaces neither fetched nor kept since the last EndFrame go here, so callers must not hold
    // them across frames without calling Keep.
    if (!it->second.used) {
      if (it->second.surface) Cairo().surface_destroy(it->second.surface);
      it = entries_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace engine::render
