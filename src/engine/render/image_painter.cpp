#include "engine/render/image_painter.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "engine/render/cairo_library.h"

namespace engine::render {
namespace {

// Well inside the range of Cairo's 24.8 fixed-point coordinates.
constexpr double kMaxCoordinate = 4'000'000;
constexpr double kMaxFontPixels = 10'000;

bool InRange(double v) { return std::isfinite(v) && std::fabs(v) <= kMaxCoordinate; }

struct SourceRect {
  double x, y, w, h;  // in surface pixels, rows top first
};

// The part of a source (width x height pixels) that a rectangle of it (rows top first) shows,
// clamped to the source, and the rectangle relative to that part.
struct Sampled {
  SourcePart part;
  SourceRect rect{0, 0, 0, 0};
};

Sampled Sample(SourceRect r, int width, int height) {
  if (!(r.w > 0 && r.h > 0)) return {};
  const double x0 = std::clamp(r.x, 0.0, static_cast<double>(width));
  const double x1 = std::clamp(r.x + r.w, 0.0, static_cast<double>(width));
  const double y0 = std::clamp(r.y, 0.0, static_cast<double>(height));
  const double y1 = std::clamp(r.y + r.h, 0.0, static_cast<double>(height));
  if (!(x1 > x0 && y1 > y0)) return {};
  Sampled s;
  s.part = {static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
            static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))};
  s.rect = {x0 - s.part.x0, y0 - s.part.y0, x1 - x0, y1 - y0};
  return s;
}

Sampled SpriteSample(const DrawItem& item, const platform::Texture& texture) {
  const platform::PixelRect& r = item.spriteRect;
  return Sample({r.x, texture.Height() - r.y - r.height, r.width, r.height}, texture.Width(),
                texture.Height());
}

Sampled RawSample(const DrawItem& item, int w, int h) {
  const ui::Rect uv = item.uvRect;
  return Sample({uv.x * w, (1 - uv.y - uv.height) * h, uv.width * w, uv.height * h}, w, h);
}

// A multiple of 2^-15: such numbers, and their products with the half-pixel centres Cairo
// refers the transform to, are exact in 16.16 fixed point, so Cairo's rounding correction is
// zero and a sample does not depend on the extents being composited.
double Exact(double v) { return std::ldexp(std::round(std::ldexp(v, 15)), -15); }

// Paints `src` of `surface` stretched over `dst`.
void PaintSurface(cairo_t* cr, cairo_surface_t* surface, SourceRect src, PixelBox dst,
                  float alpha) {
  if (!surface || src.w <= 0 || src.h <= 0 || dst.empty()) return;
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
  // Device pixel (x, y) samples the source at (x0 + xx * x, y0 + yy * y).
  const double quantum = std::ldexp(1.0, -15);
  const double xx = std::max(Exact(src.w / (dst.x1 - dst.x0)), quantum);
  const double yy = std::max(Exact(src.h / (dst.y1 - dst.y0)), quantum);
  cairo_matrix_t m;
  Cairo().matrix_init(&m, xx, 0, 0, yy, Exact(src.x - xx * dst.x0), Exact(src.y - yy * dst.y0));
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

void PaintSliced(cairo_t* cr, cairo_surface_t* surface, SourceRect src, const DrawItem& item) {
  const platform::SpriteBorder b = item.spriteBorder;
  // Border pixels are canvas units at 100 sprite pixels per unit.
  const double unit =
      item.scale * 100.0 / (item.spritePixelsPerUnit > 0 ? item.spritePixelsPerUnit : 100);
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
  // Borders wider than the (clamped) rectangle keep to it.
  const double bl = std::min<double>(b.left, src.w), br = std::min<double>(b.right, src.w - bl);
  const double bt = std::min<double>(b.top, src.h), bb = std::min<double>(b.bottom, src.h - bt);
  const double sx[4] = {src.x, src.x + bl, src.x + src.w - br, src.x + src.w};
  const double sy[4] = {src.y, src.y + bt, src.y + src.h - bb, src.y + src.h};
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

}  // namespace

std::string UnpaintableReason(const DrawItem& item) {
  const PixelBox& b = item.box;
  if (!InRange(b.x0) || !InRange(b.y0) || !InRange(b.x1) || !InRange(b.y1) ||
      !std::isfinite(item.scale))
    return "its rectangle is out of range";
  const ui::Color& c = item.color;
  if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) ||
      !std::isfinite(item.alpha))
    return "its colour is not a number";
  switch (item.kind) {
    case DrawItem::Kind::Image: {
      if (!item.sprite) break;
      const platform::PixelRect& r = item.spriteRect;
      if (!InRange(r.x) || !InRange(r.y) || !InRange(r.width) || !InRange(r.height) ||
          r.width < 0 || r.height < 0 || !std::isfinite(item.spritePixelsPerUnit))
        return "its sprite's rectangle is out of range";
      const platform::SpriteBorder& s = item.spriteBorder;
      for (float v : {s.left, s.bottom, s.right, s.top})
        if (!InRange(v) || v < 0) return "its sprite's border is out of range";
      break;
    }
    case DrawItem::Kind::RawImage: {
      const ui::Rect& uv = item.uvRect;
      const double side = kMaxCoordinate / 65536;  // uv times the largest side stays in range
      for (float v : {uv.x, uv.y, uv.width, uv.height})
        if (!std::isfinite(v) || std::fabs(v) > side) return "its uv rectangle is out of range";
      break;
    }
    case DrawItem::Kind::Text:
      if (!std::isfinite(item.fontSize * item.scale) || item.fontSize * item.scale > kMaxFontPixels)
        return "its font size is out of range";
      break;
  }
  return {};
}

bool PaintImage(cairo_t* cr, SurfaceCache& cache, const DrawItem& item) {
  PixelBox dst = item.box;
  PixelBox shown = item.clip;
  if (item.imageType == ui::ImageType::Filled && item.fillAmount < 1)
    shown = shown.Intersect({dst.x0, dst.y0, dst.x0 + (dst.x1 - dst.x0) * item.fillAmount, dst.y1});
  const platform::Texture* texture = item.sprite ? item.sprite->GetTexture().get() : nullptr;
  if (!texture) {
    // One rectangle, the box within the masks: a fill under a fractional clip would blend its
    // edges differently depending on the region being repainted.
    const PixelBox r = dst.Intersect(shown);
    if (r.empty()) return true;
    Cairo().set_source_rgba(cr, item.color.r, item.color.g, item.color.b, item.alpha);
    Cairo().rectangle(cr, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    Cairo().fill(cr);
    return true;
  }
  Cairo().rectangle(cr, shown.x0, shown.y0, shown.x1 - shown.x0, shown.y1 - shown.y0);
  Cairo().clip(cr);
  const Sampled s = SpriteSample(item, *texture);
  if (s.part.empty()) return true;  // the sprite shows no pixel of its texture
  cairo_surface_t* surface = cache.Get(*texture, s.part, item.color);
  if (!surface) return false;
  const platform::SpriteBorder& b = item.spriteBorder;
  const bool hasBorder = b.left > 0 || b.right > 0 || b.top > 0 || b.bottom > 0;
  if (item.imageType == ui::ImageType::Sliced && hasBorder) {
    PaintSliced(cr, surface, s.rect, item);
    return true;
  }
  const platform::PixelRect& r = item.spriteRect;
  if (item.preserveAspect && item.imageType != ui::ImageType::Sliced && r.height > 0)
    dst = FitAspect(dst, r.width / r.height);
  PaintSurface(cr, surface, s.rect, dst, item.alpha);
  return true;
}

bool PaintRaw(cairo_t* cr, SurfaceCache& cache, const DrawItem& item) {
  Cairo().rectangle(cr, item.clip.x0, item.clip.y0, item.clip.x1 - item.clip.x0,
                    item.clip.y1 - item.clip.y0);
  Cairo().clip(cr);
  cairo_surface_t* surface = nullptr;
  Sampled s;
  if (item.renderTarget) {
    s = RawSample(item, item.renderTarget->Width(), item.renderTarget->Height());
    surface = cache.Get(*item.renderTarget, s.part, item.color);
  } else {
    s = RawSample(item, item.texture->Width(), item.texture->Height());
    surface = cache.Get(*item.texture, s.part, item.color);
  }
  if (s.part.empty()) return true;
  if (!surface) return false;
  PaintSurface(cr, surface, s.rect, item.box, item.alpha);
  return true;
}

void KeepSurfaces(SurfaceCache& cache, const DrawItem& item) {
  if (item.sprite && item.sprite->GetTexture()) {
    const platform::Texture& texture = *item.sprite->GetTexture();
    cache.Keep(&texture, SpriteSample(item, texture).part, item.color);
  }
  if (item.renderTarget) {
    const platform::RenderTarget& t = *item.renderTarget;
    cache.Keep(&t, RawSample(item, t.Width(), t.Height()).part, item.color);
  } else if (item.texture) {
    const platform::Texture& t = *item.texture;
    cache.Keep(&t, RawSample(item, t.Width(), t.Height()).part, item.color);
  }
}

}  // namespace engine::render
