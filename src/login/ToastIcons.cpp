/*
 * Draws the toast icons from geometry instead of image data. ShapeOf turns a name into a test of
 * whether a point is inside the icon, and Draw asks that test at 16 points in each pixel to get
 * its opacity. The shapes use unit coordinates, so one definition serves any size.
 */
#include "login/ToastIcons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace ToastIcons {
namespace {

// Shapes in unit coordinates: (0, 0) lower left, (1, 1) upper right.
using Shape = std::function<bool(double x, double y)>;

bool InDisc(double x, double y, double cx, double cy, double r) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Within `half` of the segment from (ax, ay) to (bx, by).
bool NearSegment(double x, double y, double ax, double ay, double bx, double by, double half) {
  const double dx = bx - ax, dy = by - ay;
  // The nearest point of the segment, as a share of its length; clamping to 0..1 gives the stroke
  // round ends. The two ends must differ, because the squared length is the divisor.
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double px = ax + t * dx - x, py = ay + t * dy - y;
  return px * px + py * py <= half * half;
}

bool InTriangle(double x, double y) {
  // Apex at the top centre, base along the bottom, slightly inset.
  const double top = 0.94, bottom = 0.1;
  if (y < bottom || y > top) return false;
  // Narrows evenly from 0.46 at the base to 0 at the apex; halfway up, at y = 0.52, it is 0.23.
  const double halfWidth = 0.46 * (top - y) / (top - bottom);
  return std::abs(x - 0.5) <= halfWidth;
}

// Names match exactly, capitals included; an unknown one gives an empty function, which Draw tests
// before calling.
Shape ShapeOf(std::string_view name) {
  if (name == "Info")
    return [](double x, double y) {
      const bool mark =
          InDisc(x, y, 0.5, 0.72, 0.075) || NearSegment(x, y, 0.5, 0.26, 0.5, 0.54, 0.065);
      // The mark is cut out of the disc, so it stays transparent and shows what lies behind the
      // icon.
      return InDisc(x, y, 0.5, 0.5, 0.48) && !mark;
    };
  if (name == "Success")
    return [](double x, double y) {
      const bool mark = NearSegment(x, y, 0.27, 0.5, 0.43, 0.33, 0.065) ||
                        NearSegment(x, y, 0.43, 0.33, 0.73, 0.66, 0.065);
      return InDisc(x, y, 0.5, 0.5, 0.48) && !mark;
    };
  if (name == "Warning")
    return [](double x, double y) {
      const bool mark =
          InDisc(x, y, 0.5, 0.24, 0.06) || NearSegment(x, y, 0.5, 0.38, 0.5, 0.66, 0.055);
      return InTriangle(x, y) && !mark;
    };
  if (name == "Error")
    return [](double x, double y) {
      const bool mark = NearSegment(x, y, 0.32, 0.32, 0.68, 0.68, 0.065) ||
                        NearSegment(x, y, 0.32, 0.68, 0.68, 0.32, 0.065);
      return InDisc(x, y, 0.5, 0.5, 0.48) && !mark;
    };
  return nullptr;
}

}  // namespace

std::shared_ptr<platform::Sprite> Draw(std::string_view name, int size) {
  const Shape shape = ShapeOf(name);
  if (!shape || size < 1) return nullptr;
  constexpr int kSamples = 4;
  std::vector<platform::Color32> pixels(static_cast<std::size_t>(size) * size);
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      int inside = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          if (shape((px + (sx + 0.5) / kSamples) / size, (py + (sy + 0.5) / kSamples) / size))
            ++inside;
      // White, its opacity the share of samples inside (textures hold straight alpha).
      const auto a = static_cast<std::uint8_t>(inside * 255 / (kSamples * kSamples));
      pixels[static_cast<std::size_t>(py) * size + px] = platform::Color32{255, 255, 255, a};
    }
  auto texture = std::make_shared<platform::Texture>(size, size);
  texture->SetPixels(std::move(pixels));
  texture->SetName(std::string("ToastIcon") + std::string(name));
  return platform::Sprite::Create(std::move(texture));
}

}  // namespace ToastIcons
