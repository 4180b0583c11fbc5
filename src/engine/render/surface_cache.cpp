#include "engine/render/surface_cache.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/render/cairo_library.h"

namespace engine::render {
namespace {

std::uint8_t Channel(std::uint8_t value, float tint, std::uint32_t alpha) {
  const float v = static_cast<float>(value) * std::clamp(tint, 0.0f, 1.0f);
  return static_cast<std::uint8_t>(std::lround(v * static_cast<float>(alpha) / 255.0f));
}

}  // namespace

SurfaceCache::~SurfaceCache() {
  for (auto& [key, entry] : entries_) Cairo().surface_destroy(entry.surface);
}

void SurfaceCache::Keep(const void* source, ui::Color tint) {
  if (auto it = entries_.find(Key{source, tint.r, tint.g, tint.b}); it != entries_.end())
    it->second.used = true;
}

cairo_surface_t* SurfaceCache::Get(const platform::Texture& texture, ui::Color tint) {
  return Make(&texture, tint, texture.Version(), texture.Width(), texture.Height(),
              texture.Pixels());
}

cairo_surface_t* SurfaceCache::Get(const platform::RenderTarget& target, ui::Color tint) {
  return Make(&target, tint, target.Version(), target.Width(), target.Height(), target.Pixels());
}

cairo_surface_t* SurfaceCache::Make(const void* source, ui::Color tint, std::uint64_t version,
                                    int width, int height,
                                    std::span<const platform::Color32> pixels) {
  Entry& entry = entries_[Key{source, tint.r, tint.g, tint.b}];
  entry.used = true;
  if (entry.surface && entry.version == version &&
      Cairo().image_surface_get_width(entry.surface) == width &&
      Cairo().image_surface_get_height(entry.surface) == height)
    return entry.surface;
  if (entry.surface) Cairo().surface_destroy(entry.surface);
  entry.surface = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  entry.version = version;
  Cairo().surface_flush(entry.surface);
  unsigned char* data = Cairo().image_surface_get_data(entry.surface);
  const int stride = Cairo().image_surface_get_stride(entry.surface);
  if (data && pixels.size() == static_cast<std::size_t>(width) * height) {
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      const platform::Color32* src = &pixels[static_cast<std::size_t>(height - 1 - y) * width];
      for (int x = 0; x < width; ++x) {
        const platform::Color32 c = src[x];
        const std::uint32_t a = c.a;
        row[x] = (a << 24) | (static_cast<std::uint32_t>(Channel(c.r, tint.r, a)) << 16) |
                 (static_cast<std::uint32_t>(Channel(c.g, tint.g, a)) << 8) |
                 Channel(c.b, tint.b, a);
      }
    }
  }
  Cairo().surface_mark_dirty(entry.surface);
  return entry.surface;
}

void SurfaceCache::EndFrame() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (!it->second.used) {
      Cairo().surface_destroy(it->second.surface);
      it = entries_.erase(it);
    } else {
      it->second.used = false;
      ++it;
    }
  }
}

}  // namespace engine::render
