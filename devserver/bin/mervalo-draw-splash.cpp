// mervalo-draw-splash: draws the demo's splash video with Cairo (no outside artwork).
//
//   mervalo-draw-splash OUT.y4m
//
// Two seconds at 10 frames per second, 320 x 180: the gold MERVALO title and the four suits on
// deep green, brightening from the first frame on. Written as uncompressed 4:2:0 YUV4MPEG2 in
// limited range (BT.601), the form the shell's video player reads.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/files.h"

namespace {

// Each frame is painted in RGB on one reused Cairo surface, converted to a full-size luma plane
// and two quarter-size chroma planes, and appended to a string that is written out once at the
// end. Width and height must stay even, because the chroma loops step by two and read the next
// column and row.
constexpr int kWidth = 320, kHeight = 180, kFrames = 20;

void Centred(cairo_t* cr, const char* text, double cx, double cy, double size) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  // Subtracting the bearings centres the inked box, not the pen origin: width 20, bearing 2 and cx
  // 100 start the pen at 88, so ink spans 90 to 110.
  cairo_move_to(cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_show_text(cr, text);
}

void DrawFrame(cairo_t* cr, double light) {
  cairo_set_source_rgb(cr, 0.02 * light, 0.16 * light, 0.1 * light);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_source_rgb(cr, 0.98 * light, 0.78 * light, 0.22 * light);
  Centred(cr, "MERVALO", kWidth / 2.0, 78, 46);
  const char* suits[] = {"\u2660", "\u2665", "\u2663", "\u2666"};
  // Odd indexes are the red suits; the centres fall at x = 100, 140, 180 and 220, symmetric about
  // 160.
  for (int i = 0; i < 4; ++i) {
    const bool red = i % 2 == 1;
    cairo_set_source_rgb(cr, (red ? 0.9 : 0.95) * light, (red ? 0.2 : 0.95) * light,
                         (red ? 0.2 : 0.9) * light);
    Centred(cr, suits[i], kWidth / 2.0 - 60 + 40 * i, 128, 26);
  }
}

// Clamps before the cast, since converting an out-of-range double is undefined; the fraction is
// dropped.
unsigned char Clamp(double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mervalo-draw-splash OUT.y4m\n");
    return 2;
  }
  std::string video = "YUV4MPEG2 W" + std::to_string(kWidth) + " H" + std::to_string(kHeight) +
                      " F10:1 Ip A1:1 C420jpeg\n";
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
  for (int f = 0; f < kFrames; ++f) {
    cairo_t* cr = cairo_create(surface);
    // Light is 0.55 at frame 0, 0.775 at frame 4 and 1.0 from frame 8 on.
    DrawFrame(cr, 0.55 + 0.45 * std::min(1.0, f / 8.0));
    cairo_destroy(cr);
    // Pending drawing must be flushed before the pixels are read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Stride counts bytes and may exceed four per pixel, so rows are located before the cast to
    // 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(surface);
    auto rgb = [&](int x, int y, int c) {  // c: 0 red, 1 green, 2 blue (native 0x00RRGGBB)
      const auto* px = reinterpret_cast<const std::uint32_t*>(data + y * stride) + x;
      return static_cast<double>((*px >> (16 - 8 * c)) & 0xFF);
    };
    std::string y(kWidth * kHeight, '\0'), u(kWidth * kHeight / 4, '\0'), v = u;
    // Black gives 16 and full white 16 + 0.859 * 255, stored as 235.
    for (int j = 0; j < kHeight; ++j)
      for (int i = 0; i < kWidth; ++i)
        y[j * kWidth + i] = static_cast<char>(
            Clamp(16 + 0.257 * rgb(i, j, 0) + 0.504 * rgb(i, j, 1) + 0.098 * rgb(i, j, 2)));
    for (int j = 0; j < kHeight; j += 2)
      for (int i = 0; i < kWidth; i += 2) {
        // One chroma sample covers the average of a 2 x 2 block.
        double r = 0, g = 0, b = 0;
        for (int dj = 0; dj < 2; ++dj)
          for (int di = 0; di < 2; ++di)
            r += rgb(i + di, j + dj, 0) / 4, g += rgb(i + di, j + dj, 1) / 4,
                b += rgb(i + di, j + dj, 2) / 4;
        const int k = (j / 2) * (kWidth / 2) + i / 2;
        // The weights in each formula sum to zero, so greys stay at about 128.
        u[k] = static_cast<char>(Clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b));
        v[k] = static_cast<char>(Clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b));
      }
    // Plane order is fixed: 57600 bytes of Y, then 14400 each of U and V.
    video += "FRAME\n" + y + u + v;
  }
  cairo_surface_destroy(surface);
  try {
    platform::ReplaceFileDurable(argv[1], video);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mervalo-draw-splash: %s\n", e.what());
    return 1;
  }
  return 0;
}
