/*
 * Turns the live canvas tree into a flat snapshot and works out which pixels differ between two
 * snapshots. For each sorting canvas, the build first gathers the clip and opacity of the objects
 * above it, then walks down its tree, narrowing both on the way and appending one item per graphic
 * that can show. All canvases append to the same list, so call order is painting order. The
 * comparison relies on the items holding copies and version numbers, since the live objects may
 * have changed by then.
 */
#include "engine/render/draw_list.h"

#include <algorithm>
#include <cmath>

#include "engine/engine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace engine::render {
namespace {

struct Walk {
  DrawList& list;
  float scale;  // of the canvas being walked
};

// Canvas y grows upwards and pixel y downwards, so the rectangle's top edge becomes y0. With scale
// 2 on a screen 1080 high, a rectangle from y 10 to 30 gives y0 = 1080 - 60 = 1020 and y1 = 1080 -
// 20 = 1060.
PixelBox ToPixels(const ui::Rect& r, float scale, int screenHeight) {
  const float h = static_cast<float>(screenHeight);
  return {r.x * scale, h - r.yMax() * scale, r.xMax() * scale, h - r.y * scale};
}

// The render target is asked first, then the texture, then the sprite's texture; an item with none
// of them, such as text, gets 0.
std::uint64_t VersionOf(const DrawItem& item) {
  if (item.renderTarget) return item.renderTarget->Version();
  if (item.texture) return item.texture->Version();
  if (item.sprite && item.sprite->GetTexture()) return item.sprite->GetTexture()->Version();
  return 0;
}

void AddGraphic(Walk& walk, const ui::Graphic& graphic, PixelBox clip, float groupAlpha) {
  const ui::RectTransform* rect = graphic.rectTransform();
  if (!rect) return;
  DrawItem item;
  item.scale = walk.scale;
  item.box = ToPixels(rect->WorldRect(), walk.scale, walk.list.height);
  item.clip = clip;
  item.color = graphic.color;
  item.alpha = graphic.color.a * groupAlpha;
  item.object = &graphic.gameObject();
  item.objectId = item.object->GetInstanceID();
  if (item.alpha <= 0) return;
  if (auto* image = dynamic_cast<const ui::Image*>(&graphic)) {
    item.kind = DrawItem::Kind::Image;
    item.sprite = image->sprite;
    // An image without a sprite is still added, with these fields at their defaults.
    if (const platform::Sprite* sprite = item.sprite.get()) {
      item.spriteRect = sprite->Rect();
      item.spriteBorder = sprite->border;
      item.spritePivotX = sprite->PivotX();
      item.spritePivotY = sprite->PivotY();
      item.spritePixelsPerUnit = sprite->PixelsPerUnit();
    }
    item.imageType = image->type;
    item.fillAmount = std::clamp(image->fillAmount, 0.0f, 1.0f);
    item.preserveAspect = image->preserveAspect;
    if (item.imageType == ui::ImageType::Filled && item.fillAmount <= 0) return;
  } else if (auto* raw = dynamic_cast<const ui::RawImage*>(&graphic)) {
    item.kind = DrawItem::Kind::RawImage;
    item.texture = raw->texture;
    item.renderTarget = raw->renderTarget;
    item.uvRect = raw->uvRect;
    if (!item.texture && !item.renderTarget) return;  // nothing to show yet
  } else if (auto* label = dynamic_cast<const ui::TextGraphic*>(&graphic)) {
    item.kind = DrawItem::Kind::Text;
    item.label = label;
    item.text = label->text;
    item.fontSize = label->EffectiveFontSize();
    item.alignment = label->alignment;
    item.richText = label->richText;
    item.wordWrap = label->wordWrap;
    item.overflow = label->overflow;
    item.fontStyle = label->fontStyle;
    // The default is filled in here so that a label naming it explicitly compares equal to one
    // that leaves it unset.
    item.metrics = label->metrics ? label->metrics : &ui::TextMetrics::Default();
    if (item.text.empty() || item.fontSize <= 0) return;
  } else {
    return;
  }
  // Must follow the branches above, which set the sources the version is read from.
  item.pixelsVersion = VersionOf(item);
  if (item.kind == DrawItem::Kind::Text) {
    // Glyphs land where the layout and the font put them, outside the box too: the renderer
    // measures their ink. Until then the item may touch anything its clip lets through.
    item.bounds = clip;
  } else {
    // Anti-aliased edges touch the pixels around a fractional rectangle.
    const PixelBox reach{std::floor(item.box.x0) - 1, std::floor(item.box.y0) - 1,
                         std::ceil(item.box.x1) + 1, std::ceil(item.box.y1) + 1};
    // A box from x 10.4 to 20.2 reaches from 9 to 22 before clipping.
    item.bounds = reach.Intersect(clip);
    // A box that is not a number is kept (touching nothing), so that the renderer refuses it
    // by name.
    const bool finite = std::isfinite(item.box.x0 + item.box.x1 + item.box.y0 + item.box.y1);
    // The box is tested as well as the bounds, because the added margin gives even a zero-size box
    // bounds that are not empty.
    if (finite && (item.bounds.empty() || item.box.empty())) return;
    if (!finite) item.bounds = {};
  }
  walk.list.items.push_back(std::move(item));
}

// Clip and alpha are passed by value, so what one object narrows reaches its descendants but not
// its siblings. isStart is true just for the canvas object that begins a walk; otherwise it would
// be skipped by its own sorting test.
void Visit(Walk& walk, const GameObject& object, PixelBox clip, float alpha, bool isStart) {
  if (!object.activeInHierarchy()) return;
  if (!isStart) {
    // A canvas that sorts on its own paints in its own place in the order.
    if (auto* canvas = object.GetComponent<ui::Canvas>();
        canvas && canvas->enabled() && canvas->isSortingCanvas())
      return;
  }
  // Groups, masks and graphics are handled in three passes, so a group or mask affects its own
  // object's graphics whatever the component order. A group of 0.5 under an inherited 0.5 gives
  // 0.25, or 0.5 when it ignores its parents.
  for (const auto& c : object.components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (auto* group = dynamic_cast<const ui::CanvasGroup*>(c.get())) {
      alpha = group->ignoreParentGroups ? group->alpha : alpha * group->alpha;
    }
  }
  if (alpha <= 0) return;
  for (const auto& c : object.components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (dynamic_cast<const ui::RectMask2D*>(c.get())) {
      if (auto* rect = object.GetComponent<ui::RectTransform>())
        clip = clip.Intersect(ToPixels(rect->WorldRect(), walk.scale, walk.list.height));
    }
  }
  // Clips can only shrink further down, so nothing below could show either.
  if (clip.empty()) return;
  for (const auto& c : object.components()) {
    if (!c->IsAlive() || !c->enabled()) continue;
    if (auto* graphic = dynamic_cast<const ui::Graphic*>(c.get())) {
      AddGraphic(walk, *graphic, clip, alpha);
    }
  }
  // Children come after the object's own graphics and therefore paint over them.
  for (const GameObject* child : object.children()) Visit(walk, *child, clip, alpha, false);
}

// The clip and opacity that objects above a nested sorting canvas give it.
void Inherited(const Walk& walk, const GameObject& start, PixelBox& clip, float& alpha) {
  // Starts at the parent because Visit applies the canvas object's own groups and masks; including
  // them here would count its alpha twice. A root canvas keeps the caller's full screen and alpha
  // 1.
  if (const GameObject* parent = start.parent()) {
    alpha = ui::GroupAlpha(*parent);
    for (const GameObject* o = parent; o; o = o->parent()) {
      auto* mask = o->GetComponent<ui::RectMask2D>();
      auto* rect = o->GetComponent<ui::RectTransform>();
      if (mask && mask->enabled() && rect)
        clip = clip.Intersect(ToPixels(rect->WorldRect(), walk.scale, walk.list.height));
    }
  }
}

}  // namespace

// Boxes that don't overlap give the all-zero box rather than inverted coordinates, so empty
// results compare equal.
PixelBox PixelBox::Intersect(const PixelBox& o) const {
  PixelBox r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
  if (r.empty()) return {};
  return r;
}

// Empty boxes are skipped, not merged: joining {} with {100, 100, 120, 110} must give the latter,
// not a region stretched to the origin.
PixelBox PixelBox::Union(const PixelBox& o) const {
  if (empty()) return o.empty() ? PixelBox{} : o;
  if (o.empty()) return *this;
  return {std::min(x0, o.x0), std::min(y0, o.y0), std::max(x1, o.x1), std::max(y1, o.y1)};
}

namespace {

// Compares the values copied at build time. Both items may point to one sprite that was altered
// between the builds, which comparing pointers would miss.
bool SameSprite(const DrawItem& a, const DrawItem& b) {
  const platform::PixelRect &r = a.spriteRect, &s = b.spriteRect;
  const platform::SpriteBorder &p = a.spriteBorder, &q = b.spriteBorder;
  return r.x == s.x && r.y == s.y && r.width == s.width && r.height == s.height &&
         p.left == q.left && p.bottom == q.bottom && p.right == q.right && p.top == q.top &&
         a.spritePivotX == b.spritePivotX && a.spritePivotY == b.spritePivotY &&
         a.spritePixelsPerUnit == b.spritePixelsPerUnit;
}

}  // namespace

// Sprites, textures and targets compare by identity, with pixelsVersion telling when their
// contents changed. Bounds are left out, as they follow from the other fields or are set later by
// the renderer. A box holding NaN never equals itself, so such an item always counts as changed,
// but its empty bounds add nothing to the region.
bool DrawItem::SamePaint(const DrawItem& o) const {
  return kind == o.kind && box == o.box && clip == o.clip && scale == o.scale && color == o.color &&
         alpha == o.alpha && sprite == o.sprite && SameSprite(*this, o) &&
         imageType == o.imageType && fillAmount == o.fillAmount &&
         preserveAspect == o.preserveAspect && texture == o.texture &&
         renderTarget == o.renderTarget && uvRect == o.uvRect && pixelsVersion == o.pixelsVersion &&
         text == o.text && fontSize == o.fontSize && alignment == o.alignment &&
         richText == o.richText && wordWrap == o.wordWrap && overflow == o.overflow &&
         fontStyle == o.fontStyle && metrics == o.metrics;
}

DrawList BuildDrawList() {
  const ui::WorldRectPass pass;
  DrawList list;
  list.width = ui::Screen::width();
  list.height = ui::Screen::height();
  const PixelBox screen{0, 0, static_cast<float>(list.width), static_cast<float>(list.height)};
  // The order of this sequence decides which canvas covers which.
  for (ui::Canvas* canvas : ui::SortingCanvases()) {
    Walk walk{list, canvas->scaleFactor()};
    PixelBox clip = screen;
    float alpha = 1;
    Inherited(walk, canvas->gameObject(), clip, alpha);
    Visit(walk, canvas->gameObject(), clip, alpha, true);
  }
  return list;
}

// Strips the items both lists share at the front and at the back, then joins the bounds of what is
// left. From [A, B, C] to [A, X, B, C] the prefix is 1 and the suffix 2, so just X's bounds are
// returned.
PixelBox ChangedRegion(const DrawList& before, const DrawList& after) {
  if (before.width != after.width || before.height != after.height) {
    return {0, 0, static_cast<float>(after.width), static_cast<float>(after.height)};
  }
  const auto& a = before.items;
  const auto& b = after.items;
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix].SamePaint(b[prefix])) ++prefix;
  std::size_t suffix = 0;
  // The suffix may not run into the prefix. From [A, A] to [A] the prefix takes the one new item,
  // so the suffix stays 0 and the second old A is reported; counting it twice would also wrap the
  // unsigned sizes.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix].SamePaint(b[b.size() - 1 - suffix]))
    ++suffix;
  PixelBox region;
  // Old bounds count too, so that pixels an item has left are repainted.
  for (std::size_t i = prefix; i < a.size() - suffix; ++i) region = region.Union(a[i].bounds);
  for (std::size_t i = prefix; i < b.size() - suffix; ++i) region = region.Union(b[i].bounds);
  return region;
}

}  // namespace engine::render
