#pragma once
// Renderer: paints the UI of the current engine into a screen-sized pixel surface.
//
// Render() first brings layout up to date (every canvas's layout groups), builds the DrawList
// and compares it with the previous frame's: when nothing that shows has changed it paints
// nothing; otherwise it repaints only the region the changed items cover (the whole surface
// after a size change or Invalidate()). Painting is anti-aliased with premultiplied alpha:
// - Image: without a sprite a solid rectangle; with one the sprite's rectangle tinted by the
//   colour, Simple (stretched, or fitted and centred with preserveAspect), Sliced (9-slice: the
//   sprite's border stays unscaled, the edges and centre stretch), Filled (horizontally from the
//   left to fillAmount); Tiled draws as Simple.
// - RawImage: the render target (when set) or the texture, the uvRect part of it, tinted.
// - Text and RichText: each glyph at the place TextLayout gives it (so what is hit is what is
//   drawn), with its run's colour, weight, slant and underline; without overflow, lines and
//   glyphs whose centre falls outside the box are not drawn.
// - RectMask2D clips, CanvasGroup alpha multiplies, the CanvasScaler's factor scales.
// What a change repaints covers every pixel the changed items drew and draw (a label's glyph
// ink wherever it lands), and an item paints the same pixels whatever region is repainted, so
// a partly repainted surface equals a full redraw. Only the part of a texture a sprite shows is
// converted for drawing, once per tint. An item Cairo cannot draw (a rectangle, border or size
// that is not a number or is far out of range) is refused alone, with one warning per object;
// the rest of the frame draws.
//
// Why Cairo, FreeType and HarfBuzz: Cairo gives anti-aliased, premultiplied 2-D drawing on the
// CPU (no GPU or display needed, so headless runs, tests and screenshots draw the same pixels as
// the window) with clipping, bilinear image scaling and PNG output; FreeType with cairo-ft
// rasterises the glyphs; HarfBuzz shapes the runs drawn (FriBidi orders, libunibreak breaks
// lines); fontconfig finds installed fonts and fallbacks. All are stock Debian libraries with
// stable C interfaces. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "base/image.h"
#include "engine/render/draw_list.h"
#include "engine/render/font_library.h"

namespace engine::render {

class Renderer {
 public:
  explicit Renderer(FontLibrary& fonts = FontLibrary::Shared());
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Answers whether any pixel was repainted.
  bool Render();
  // The next Render repaints everything.
  void Invalidate() { invalid_ = true; }

  int width() const { return width_; }
  int height() const { return height_; }
  // The colour at a pixel (row 0 at the top), alpha not premultiplied; transparent black outside.
  platform::Color32 PixelAt(int x, int y) const;
  // Premultiplied 32-bit pixels, 0xAARRGGBB in native byte order, rows top first.
  const std::uint8_t* data() const;
  int stride() const;
  // Writes the surface as an RGBA PNG file; false when it could not.
  bool WritePng(const std::string& path) const;

  const DrawList& drawList() const { return list_; }
  // What the last Render repainted (empty when nothing).
  PixelBox lastRepaint() const { return lastRepaint_; }
  std::uint64_t repaintCount() const { return repaints_; }
  // Texture and render-target pixels converted into drawable surfaces so far.
  std::uint64_t convertedPixels() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  FontLibrary& fonts_;
  DrawList list_;
  int width_ = 0, height_ = 0;
  bool invalid_ = true;
  PixelBox lastRepaint_;
  std::uint64_t repaints_ = 0;
};

}  // namespace engine::render
