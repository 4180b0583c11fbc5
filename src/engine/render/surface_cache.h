#pragma once
// SurfaceCache: Cairo image surfaces made from a part of a texture or render target (flipped to
// rows top first, tinted by a colour's RGB and premultiplied). Only the part an item shows is
// converted (a sprite's own rectangle, not its sheet), and it is converted again only when the
// pixels' version, the part or the tint changes, so a tint fade costs the sprite's own pixels a
// frame whatever the size of the texture. Entries no draw item used in a frame are dropped at
// EndFrame.

#include <cstdint>
#include <map>
#include <span>
#include <tuple>

#include "base/image.h"
#include "engine/ui/ui_types.h"

typedef struct _cairo_surface cairo_surface_t;

namespace engine::render {

// A rectangle of source pixels, rows counted from the top; x0 <= x1, y0 <= y1.
struct SourcePart {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  friend auto operator<=>(const SourcePart&, const SourcePart&) = default;
};

class SurfaceCache {
 public:
  SurfaceCache() = default;
  ~SurfaceCache();
  SurfaceCache(const SurfaceCache&) = delete;
  SurfaceCache& operator=(const SurfaceCache&) = delete;

  // Marks the part as used this frame (without making a surface).
  void Keep(const void* source, SourcePart part, ui::Color tint);
  // A surface of part.x1 - part.x0 by part.y1 - part.y0 pixels; null when the part is empty,
  // reaches outside the source, or Cairo could not make it.
  cairo_surface_t* Get(const platform::Texture& texture, SourcePart part, ui::Color tint);
  cairo_surface_t* Get(const platform::RenderTarget& target, SourcePart part, ui::Color tint);
  void EndFrame();
  // Pixels converted so far (what tint changes and new pixels cost).
  std::uint64_t convertedPixels() const { return converted_; }

 private:
  struct Entry {
    cairo_surface_t* surface = nullptr;
    std::uint64_t version = 0;
    bool used = false;
  };
  using Key = std::tuple<const void*, SourcePart, float, float, float>;
  cairo_surface_t* Make(const void* source, SourcePart part, ui::Color tint, std::uint64_t version,
                        int width, int height, std::span<const platform::Color32> pixels);

  std::map<Key, Entry> entries_;
  std::uint64_t converted_ = 0;
};

}  // namespace engine::render
