/*
 * Keeps a pixel surface in step with the UI by painting the part that differs from the previous
 * frame. Render builds a DrawList, settles the bounds of its items, derives the region to repaint
 * from list_ and the new list, wipes that region and paints the items touching it in list order.
 * The new list then replaces list_, also when nothing was painted, as the base of the next
 * comparison. Impl holds what lasts between frames: the surface, converted textures, label
 * drawings and the objects already warned about.
 */
#include "engine/render/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/log.h"
#include "engine/game_object.h"
#include "engine/render/cairo_library.h"
#include "engine/render/image_painter.h"
#include "engine/render/surface_cache.h"
#include "engine/render/text_image.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::render {
namespace {

// A context on the surface that paints only inside the region.
cairo_t* RegionContext(cairo_surface_t* surface, const PixelBox& region) {
  cairo_t* cr = Cairo().create(surface);
  Cairo().rectangle(cr, region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0);
  Cairo().clip(cr);
  return cr;
}

// False when the item could not be drawn.
bool Paint(cairo_t* cr, SurfaceCache& cache, const TextImage* text, const DrawItem& item) {
  bool drawn = true;
  // The painters set clips, and a further Cairo clip can only shrink the area; the restore brings
  // back the region's clip for the next item.
  Cairo().save(cr);
  switch (item.kind) {
    case DrawItem::Kind::Image:
      drawn = PaintImage(cr, cache, item);
      break;
    case DrawItem::Kind::RawImage:
      drawn = PaintRaw(cr, cache, item);
      break;
    case DrawItem::Kind::Text:
      if (text) {
        Cairo().rectangle(cr, item.clip.x0, item.clip.y0, item.clip.x1 - item.clip.x0,
                          item.clip.y1 - item.clip.y0);
        Cairo().clip(cr);
        text->Paint(cr);
      }
      break;
  }
  Cairo().restore(cr);
  return drawn;
}

}  // namespace

struct Renderer::Impl {
  cairo_surface_t* surface = nullptr;
  SurfaceCache cache;
  // Each label's drawing, kept while the label paints the same.
  struct Label {
    DrawItem item;
    std::unique_ptr<TextImage> image;
    // The last frame that used the label; Render erases entries whose number is not the current
    // one.
    std::uint64_t frame = 0;
  };
  std::unordered_map<const ui::TextGraphic*, Label> labels;
  std::uint64_t frame = 0;
  std::unordered_set<std::int64_t> refused;  // objects already logged as not drawn

  ~Impl() {
    if (surface) Cairo().surface_destroy(surface);
  }
  const TextImage& TextOf(FontLibrary& fonts, const DrawItem& item);
  void Refuse(const DrawItem& item, const std::string& reason);
};

const TextImage& Renderer::Impl::TextOf(FontLibrary& fonts, const DrawItem& item) {
  Label& label = labels[item.label];
  if (!label.image || !label.item.SamePaint(item)) {
    label.item = item;
    label.image = std::make_unique<TextImage>(fonts, item);
  }
  label.frame = frame;
  // The reference survives later insertions into the map, since the image sits on the heap behind
  // its own pointer. Render relies on this when it collects addresses in texts while adding more
  // labels.
  return *label.image;
}

void Renderer::Impl::Refuse(const DrawItem& item, const std::string& reason) {
  // The first reason given for an object is the one logged; later ones are dropped.
  if (!refused.insert(item.objectId).second) return;
  const std::string name = item.object ? item.object->name() : std::string("?");
  platform::Log::Warning("[Renderer] not drawing '" + name + "': " + reason);
}

Renderer::Renderer(FontLibrary& fonts) : impl_(std::make_unique<Impl>()), fonts_(fonts) {}
// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
Renderer::~Renderer() = default;

bool Renderer::Render() {
  ui::Canvas::ForceUpdateCanvases();
  // Nothing moves from here on: each world rectangle is computed once.
  const ui::WorldRectPass pass;
  DrawList next = BuildDrawList();
  // Advanced before the loop, so labels stamped there differ from those left over from earlier
  // frames.
  ++impl_->frame;
  // Items Cairo cannot draw are refused alone; labels touch the pixels their ink covers.
  std::vector<bool> paintable(next.items.size(), true);
  std::vector<const TextImage*> texts(next.items.size(), nullptr);
  for (std::size_t i = 0; i < next.items.size(); ++i) {
    DrawItem& item = next.items[i];
    if (const std::string reason = UnpaintableReason(item); !reason.empty()) {
      impl_->Refuse(item, reason);
      item.bounds = {};
      paintable[i] = false;
      continue;
    }
    if (item.kind == DrawItem::Kind::Text) {
      texts[i] = fonts_.ok() ? &impl_->TextOf(fonts_, item) : nullptr;
      item.bounds = texts[i] ? texts[i]->ink().Intersect(item.clip) : PixelBox{};
    }
    // Runs for paintable items outside the region too, so an unchanged image still counts as used
    // this frame.
    KeepSurfaces(impl_->cache, item);
  }
  std::erase_if(impl_->labels,
                [&](const auto& entry) { return entry.second.frame != impl_->frame; });
  PixelBox region;
  if (!impl_->surface || next.width != width_ || next.height != height_ || invalid_) {
    if (impl_->surface) Cairo().surface_destroy(impl_->surface);
    width_ = std::max(next.width, 1);
    height_ = std::max(next.height, 1);
    impl_->surface = Cairo().image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    region = {0, 0, static_cast<float>(width_), static_cast<float>(height_)};
    invalid_ = false;
  } else {
    region = ChangedRegion(list_, next);
  }
  // Rounded outwards to whole pixels, so 10.3 to 20.6 becomes 10 to 21. The clip then has no
  // partly covered edge pixels, where old content would show through the wipe.
  region = {std::floor(region.x0), std::floor(region.y0), std::ceil(region.x1),
            std::ceil(region.y1)};
  region = region.Intersect({0, 0, static_cast<float>(width_), static_cast<float>(height_)});
  lastRepaint_ = region;
  if (region.empty()) {
    impl_->cache.EndFrame();
    list_ = std::move(next);
    return false;
  }
  cairo_t* cr = RegionContext(impl_->surface, region);
  Cairo().set_operator(cr, CAIRO_OPERATOR_SOURCE);
  Cairo().set_source_rgba(cr, 0, 0, 0, 1);
  Cairo().paint(cr);
  Cairo().set_operator(cr, CAIRO_OPERATOR_OVER);
  for (std::size_t i = 0; i < next.items.size(); ++i) {
    const DrawItem& item = next.items[i];
    if (!paintable[i] || item.bounds.Intersect(region).empty()) continue;
    if (!Paint(cr, impl_->cache, texts[i], item))
      impl_->Refuse(item, "its texture part is too large to draw");
    // A failed drawing leaves the context in an error state that would swallow everything
    // after it: the item is refused and the rest draws on a fresh context.
    if (const cairo_status_t status = Cairo().status(cr); status != CAIRO_STATUS_SUCCESS) {
      impl_->Refuse(item,
                    std::string("Cairo could not draw it: ") + Cairo().status_to_string(status));
      Cairo().destroy(cr);
      // A new context starts with the OVER operator but without the region's clip, so only the
      // clip has to be set again.
      cr = RegionContext(impl_->surface, region);
    }
  }
  Cairo().destroy(cr);
  // Finishes pending drawing before data() or PixelAt reads the memory directly.
  Cairo().surface_flush(impl_->surface);
  impl_->cache.EndFrame();
  list_ = std::move(next);
  ++repaints_;
  return true;
}

std::uint64_t Renderer::convertedPixels() const { return impl_->cache.convertedPixels(); }

platform::Color32 Renderer::PixelAt(int x, int y) const {
  if (!impl_->surface || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  // Rows are stride() bytes apart, which can be more than four bytes times the width.
  const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(
      data() + static_cast<std::ptrdiff_t>(y) * stride() + static_cast<std::ptrdiff_t>(x) * 4);
  const std::uint32_t a = p >> 24;
  // Undoes the premultiplication, rounding to nearest: c = 64 with a = 128 gives (16320 + 64) /
  // 128 = 128. Alpha 0 skips the division, and the cap keeps a channel larger than its alpha
  // within a byte.
  auto un = [a](std::uint32_t c) {
    return static_cast<std::uint8_t>(a == 0 ? 0
                                            : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), static_cast<std::uint8_t>(a)};
}

// Null until Render has made a surface. A pointer taken earlier becomes invalid when Render
// replaces the surface after a size change or Invalidate.
const std::uint8_t* Renderer::data() const {
  return impl_->surface ? Cairo().image_surface_get_data(impl_->surface) : nullptr;
}

int Renderer::stride() const {
  return impl_->surface ? Cairo().image_surface_get_stride(impl_->surface) : 0;
}

bool Renderer::WritePng(const std::string& path) const {
  if (!impl_->surface) return false;
  return Cairo().surface_write_to_png(impl_->surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

}  // namespace engine::render
