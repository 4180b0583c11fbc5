#include "engine/render/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/render/cairo_library.h"
#include "engine/render/surface_cache.h"
#include "engine/render/text_painter.h"
#include "engine/ui/canvas.h"

namespace engine::render {
namespace {

struct SourceRect {
  double x, y, w, h;  // in surface pixels, rows top first
};

// Paints `src` of `surface` stretched over `dst`.
void PaintSurface(cairo_t* cr, cairo_surface_t* surface, SourceRect src, PixelBox dst,
                  float alpha) {
  if (src.w <= 0 || src.h <= 0 || dst.empty()) return;
  const int sw = Cairo().image_surface_get_width(surface);
  const int sh = Cairo().image_surface_get_height(surface);
  // A part of the surface is sampled through a sub-surface, so filtering at its edges does not
  // pull in the pixels around it.
  cairo_surface_t* part = surface;
  const bool whole = src.x <= 0 && src.y <= 0 && src.w >= sw && src.h >= sh;
  if (!whole) {
    part = Cairo().surface_create_for_rectangle(surface, src.x, src.y, src.w, src.h);
    src.x = src.y = 0;
  }
  cairo_pattern_t* pattern = Cairo().pattern_create_for_surface(part);
  Cairo().pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  Cairo().pattern_set_filter(pattern, CAIRO_FILTER_BILINEAR);
  cairo_matrix_t m;
  Cairo().matrix_init_translate(&m, src.x, src.y);
  Cairo().matrix_scale(&m, src.w / (dst.x1 - dst.x0), src.h / (dst.y1 - dst.y0));
  Cairo().matrix_translate(&m, -dst.x0, -dst.y0);
  Cairo().pattern_set_matrix(pattern, &m);
  Cairo().save(cr);
  Cairo().rectangle(cr, dst.x0, dst.y0, dst.x1 - dst.x0, dst.y1 - dst.y0);
  Cairo().clip(cr);
  Cairo().set_source(cr, pattern);
  Cairo().paint_with_alpha(cr, alpha);
  Cairo().restore(cr);
  Cairo().pattern_destroy(pattern);
  if (!whole) Cairo().surface_destroy(part);
}

PixelBox FitAspect(PixelBox box, double aspect) {
  const double w = box.x1 - box.x0, h = box.y1 - box.y0;
  if (aspect <= 0 || w <= 0 || h <= 0) return box;
  double fw = w, fh = w / aspect;
  if (fh > h) {
    fh = h;
    fw = h * aspect;
  }
  const double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2;
  return {static_cast<float>(cx - fw / 2), static_cast<float>(cy - fh / 2),
          static_cast<float>(cx + fw / 2), static_cast<float>(cy + fh / 2)};
}

void PaintSliced(cairo_t* cr, cairo_surface_t* surface, const platform::Sprite& sprite,
                 SourceRect src, const DrawItem& item) {
  const platform::SpriteBorder b = sprite.border;
  // Border pixels are canvas units at 100 sprite pixels per unit.
  const double unit =
      item.scale * 100.0 / (sprite.PixelsPerUnit() > 0 ? sprite.PixelsPerUnit() : 100);
  const PixelBox d = item.box;
  double left = b.left * unit, right = b.right * unit, top = b.top * unit, bottom = b.bottom * unit;
  const double w = d.x1 - d.x0, h = d.y1 - d.y0;
  if (left + right > w) {
    const double k = w / (left + right);
    left *= k;
    right *= k;
  }
  if (top + bottom > h) {
    const double k = h / (top + bottom);
    top *= k;
    bottom *= k;
  }
  const double sx[4] = {src.x, src.x + b.left, src.x + src.w - b.right, src.x + src.w};
  const double sy[4] = {src.y, src.y + b.top, src.y + src.h - b.bottom, src.y + src.h};
  const double dx[4] = {d.x0, d.x0 + left, d.x1 - right, d.x1};
  const double dy[4] = {d.y0, d.y0 + top, d.y1 - bottom, d.y1};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      PaintSurface(cr, surface, {sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]},
                   {static_cast<float>(dx[col]), static_cast<float>(dy[row]),
                    static_cast<float>(dx[col + 1]), static_cast<float>(dy[row + 1])},
                   item.alpha);
    }
  }
}

void PaintImage(cairo_t* cr, SurfaceCache& cache, const DrawItem& item) {
  PixelBox dst = item.box;
  if (item.imageType == ui::ImageType::Filled && item.fillAmount < 1) {
    Cairo().rectangle(cr, dst.x0, dst.y0, (dst.x1 - dst.x0) * item.fillAmount, dst.y1 - dst.y0);
    Cairo().clip(cr);
  }
  const platform::Sprite* sprite = item.sprite.get();
  const platform::Texture* texture = sprite ? sprite->GetTexture().get() : nullptr;
  if (!texture) {
    Cairo().set_source_rgba(cr, item.color.r, item.color.g, item.color.b, item.alpha);
    Cairo().rectangle(cr, dst.x0, dst.y0, dst.x1 - dst.x0, dst.y1 - dst.y0);
    Cairo().fill(cr);
    return;
  }
  cairo_surface_t* surface = cache.Get(*texture, item.color);
  const platform::PixelRect r = sprite->Rect();
  const SourceRect src{r.x, texture->Height() - r.y - r.height, r.width, r.height};
  const platform::SpriteBorder& b = sprite->border;
  const bool hasBorder = b.left > 0 || b.right > 0 || b.top > 0 || b.bottom > 0;
  if (item.imageType == ui::ImageType::Sliced && hasBorder) {
    PaintSliced(cr, surface, *sprite, src, item);
    return;
  }
  if (item.preserveAspect && item.imageType != ui::ImageType::Sliced && r.height > 0)
    dst = FitAspect(dst, r.width / r.height);
  PaintSurface(cr, surface, src, dst, item.alpha);
}

void PaintRaw(cairo_t* cr, SurfaceCache& cache, const DrawItem& item) {
  cairo_surface_t* surface = nullptr;
  double w = 0, h = 0;
  if (item.renderTarget) {
    surface = cache.Get(*item.renderTarget, item.color);
    w = item.renderTarget->Width();
    h = item.renderTarget->Height();
  } else {
    surface = cache.Get(*item.texture, item.color);
    w = item.texture->Width();
    h = item.texture->Height();
  }
  const ui::Rect uv = item.uvRect;
  PaintSurface(cr, surface, {uv.x * w, (1 - uv.y - uv.height) * h, uv.width * w, uv.height * h},
               item.box, item.alpha);
}

// The cached surfaces an item shows stay for the next frame.
void KeepSurfaces(SurfaceCache& cache, const DrawItem& item) {
  if (item.sprite && item.sprite->GetTexture())
    cache.Keep(item.sprite->GetTexture().get(), item.color);
  if (item.texture) cache.Keep(item.texture.get(), item.color);
  if (item.renderTarget) cache.Keep(item.renderTarget.get(), item.color);
}

}  // namespace

struct Renderer::Impl {
  cairo_surface_t* surface = nullptr;
  SurfaceCache cache;
  ~Impl() {
    if (surface) Cairo().surface_destroy(surface);
  }
};

Renderer::Renderer(FontLibrary& fonts) : impl_(std::make_unique<Impl>()), fonts_(fonts) {}
Renderer::~Renderer() = default;

bool Renderer::Render() {
  ui::Canvas::ForceUpdateCanvases();
  DrawList next = BuildDrawList();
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
  region = {std::floor(region.x0), std::floor(region.y0), std::ceil(region.x1),
            std::ceil(region.y1)};
  region = region.Intersect({0, 0, static_cast<float>(width_), static_cast<float>(height_)});
  lastRepaint_ = region;
  if (region.empty()) {
    for (const DrawItem& item : next.items) KeepSurfaces(impl_->cache, item);
    impl_->cache.EndFrame();
    list_ = std::move(next);
    return false;
  }
  cairo_t* cr = Cairo().create(impl_->surface);
  Cairo().rectangle(cr, region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0);
  Cairo().clip(cr);
  Cairo().set_operator(cr, CAIRO_OPERATOR_SOURCE);
  Cairo().set_source_rgba(cr, 0, 0, 0, 1);
  Cairo().paint(cr);
  Cairo().set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const DrawItem& item : next.items) {
    KeepSurfaces(impl_->cache, item);
    if (item.bounds.Intersect(region).empty()) continue;
    Cairo().save(cr);
    Cairo().rectangle(cr, item.clip.x0, item.clip.y0, item.clip.x1 - item.clip.x0,
                      item.clip.y1 - item.clip.y0);
    Cairo().clip(cr);
    switch (item.kind) {
      case DrawItem::Kind::Image:
        PaintImage(cr, impl_->cache, item);
        break;
      case DrawItem::Kind::RawImage:
        PaintRaw(cr, impl_->cache, item);
        break;
      case DrawItem::Kind::Text:
        PaintText(cr, fonts_, item);
        break;
    }
    Cairo().restore(cr);
  }
  Cairo().destroy(cr);
  Cairo().surface_flush(impl_->surface);
  impl_->cache.EndFrame();
  list_ = std::move(next);
  ++repaints_;
  return true;
}

platform::Color32 Renderer::PixelAt(int x, int y) const {
  if (!impl_->surface || x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(
      data() + static_cast<std::ptrdiff_t>(y) * stride() + static_cast<std::ptrdiff_t>(x) * 4);
  const std::uint32_t a = p >> 24;
  auto un = [a](std::uint32_t c) {
    return static_cast<std::uint8_t>(a == 0 ? 0
                                            : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a));
  };
  return {un((p >> 16) & 0xff), un((p >> 8) & 0xff), un(p & 0xff), static_cast<std::uint8_t>(a)};
}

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
