#pragma once
// DrawList: what the UI of the current engine shows, as a flat list of drawing items in painting
// order (back to front), in screen pixels with y down (row 0 at the top).
//
// Canvases paint in ascending sorting order (a canvas that sorts on its own counts as one of
// its own; canvases of equal order keep their order in the scene); inside a canvas, graphics
// paint depth first in sibling order, so later siblings cover earlier ones. Each item carries its
// clip (the intersection of the enabled RectMask2D rectangles above it) and its opacity (colour
// alpha times the canvas groups above it). Items that cannot show (zero size, fully clipped,
// zero opacity, inactive or disabled) are left out.
// Two lists compare equal when they would paint the same pixels, so a renderer can skip a frame
// whose list did not change and repaint only the bounds of the items that did.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_types.h"

namespace engine::render {

// A rectangle in screen pixels, y down.
struct PixelBox {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // Also when a coordinate is not a number.
  bool empty() const { return !(x1 > x0 && y1 > y0); }
  PixelBox Intersect(const PixelBox& o) const;
  PixelBox Union(const PixelBox& o) const;
  friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

struct DrawItem {
  enum class Kind { Image, RawImage, Text } kind = Kind::Image;
  PixelBox box;     // the graphic's rectangle
  PixelBox clip;    // masks above it (the screen without any)
  PixelBox bounds;  // pixels it may touch, clipped: box, or the ink (set by the renderer) for text
  float scale = 1;  // screen pixels per canvas unit
  ui::Color color;  // the graphic's colour
  float alpha = 1;  // colour alpha times canvas groups
  // The object that shows it, to name it in the log (valid for the frame the list was built in).
  const GameObject* object = nullptr;
  std::int64_t objectId = 0;
  // Image
  std::shared_ptr<platform::Sprite> sprite;
  // What of the sprite decides its pixels, as it was when the list was built.
  platform::PixelRect spriteRect;
  platform::SpriteBorder spriteBorder;
  float spritePivotX = 0, spritePivotY = 0, spritePixelsPerUnit = 0;
  ui::ImageType imageType = ui::ImageType::Simple;
  float fillAmount = 1;
  bool preserveAspect = false;
  // RawImage
  std::shared_ptr<platform::Texture> texture;
  std::shared_ptr<platform::RenderTarget> renderTarget;
  ui::Rect uvRect;
  std::uint64_t pixelsVersion = 0;  // of the sprite's texture, the texture or the target
  // Text: what decides its glyphs; `label` is valid for the frame the list was built in.
  const ui::TextGraphic* label = nullptr;
  std::string text;
  float fontSize = 0;
  ui::TextAnchor alignment = ui::TextAnchor::UpperLeft;
  bool richText = false, wordWrap = false, overflow = false;
  ui::FontStyle fontStyle = ui::FontStyle::Normal;
  const ui::TextMetrics* metrics = nullptr;  // the label's, or the default it uses

  // Equal when both paint the same pixels (the label and object are not compared).
  bool SamePaint(const DrawItem& other) const;
};

struct DrawList {
  int width = 0, height = 0;  // screen pixels
  std::vector<DrawItem> items;
};

// Builds the list for the current engine's loaded scenes at the current screen size.
DrawList BuildDrawList();

// The region whose pixels differ between two lists (empty when they paint the same; the whole
// screen when the sizes differ).
PixelBox ChangedRegion(const DrawList& before, const DrawList& after);

}  // namespace engine::render
