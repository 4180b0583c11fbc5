#pragma once
// SurfaceCache: Cairo image surfaces made from textures and render targets (flipped to rows top
// first, tinted by a colour's RGB and premultiplied), made again only when the pixels' version or
// the tint changes. Entries no draw item used in a frame are dropped at EndFrame.

#include <cstdint>
#include <map>
#include <memory>
#include <span>

#include "base/image.h"
#include "engine/ui/ui_types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace engine::render {

class SurfaceCache {
 public:
  SurfaceCache() = default;
  ~SurfaceCache();
  SurfaceCache(const SurfaceCache&) = delete;
  SurfaceCache& operator=(const SurfaceCache&) = delete;

  // Marks the source as used this frame (without making a surface).
  void Keep(const void* source, ui::Color tint);
  cairo_surface_t* Get(const platform::Texture& texture, ui::Color tint);
  cairo_surface_t* Get(const platform::RenderTarget& target, ui::Color tint);
  void EndFrame();

 private:
  struct Entry {
    cairo_surface_t* surface = nullptr;
    std::uint64_t version = 0;
    bool used = false;
  };
  using Key = std::tuple<const void*, float, float, float>;
  cairo_surface_t* Make(const void* source, ui::Color tint, std::uint64_t version, int width,
                        int height, std::span<const platform::Color32> pixels);

  std::map<Key, Entry> entries_;
};

}  // namespace engine::render
