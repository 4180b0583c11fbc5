/*
 * Resolves anchored rectangles in root-canvas space by climbing: each rectangle asks its nearest
 * ancestor RectTransform for its world rectangle, until a root canvas or a missing parent ends the
 * recursion. Results are cached per element against a process-wide pass number that WorldRectPass
 * opens and closes; outside a pass each read recomputes the whole chain. The setters change only
 * layout fields and never touch that cache, so a rectangle already read in an open pass keeps its
 * old value until a later pass.
 */
#include "engine/ui/rect_transform.h"

#include "engine/game_object.h"
#include "engine/ui/canvas.h"

namespace engine::ui {
namespace {

struct PassState {
  std::uint64_t current = 0;  // 0: no pass open
  // Keeps counting after a pass closes, so a new pass never matches a cachedPass_ left by an
  // earlier one.
  std::uint64_t last = 0;
  int depth = 0;
};

PassState& Pass() {
  static PassState state;
  return state;
}

}  // namespace

WorldRectPass::WorldRectPass() {
  PassState& pass = Pass();
  // Only the outermost pass takes a new number; a nested one shares the rectangles already cached.
  if (pass.depth++ == 0) pass.current = ++pass.last;
}

WorldRectPass::~WorldRectPass() {
  PassState& pass = Pass();
  if (--pass.depth == 0) pass.current = 0;
}

RectTransform* RectTransform::ParentRectTransform() const {
  for (GameObject* o = gameObject().parent(); o; o = o->parent()) {
    if (auto* rect = o->GetComponent<RectTransform>()) return rect;
  }
  return nullptr;
}

Rect RectTransform::ParentRect() const {
  if (auto* parent = ParentRectTransform()) return parent->WorldRect();
  return {};
}

Rect RectTransform::WorldRect() const {
  const std::uint64_t pass = Pass().current;
  if (pass == 0) return ComputeWorldRect();
  if (cachedPass_ != pass) {
    cachedWorld_ = ComputeWorldRect();
    cachedPass_ = pass;
  }
  return cachedWorld_;
}

Rect RectTransform::ComputeWorldRect() const {
  // A root canvas ignores its own anchors and size, which ends the recursion.
  if (auto* canvas = gameObject().GetComponent<Canvas>(); canvas && canvas->isRootCanvas()) {
    return canvas->ScreenRect();
  }
  const Rect parent = ParentRect();
  const float minX = parent.x + parent.width * anchorMin.x;
  const float maxX = parent.x + parent.width * anchorMax.x;
  const float minY = parent.y + parent.height * anchorMin.y;
  const float maxY = parent.y + parent.height * anchorMax.y;
  const float width = maxX - minX + sizeDelta.x;
  const float height = maxY - minY + sizeDelta.y;
  // With a parent 200 wide at x 0, both anchors and the pivot at 0.5, sizeDelta.x 100 and
  // anchoredPosition.x 10: the anchors meet at 100, the pivot lands at 110 and the left edge at
  // 60.
  const float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
  const float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
  return {pivotX - width * pivot.x, pivotY - height * pivot.y, width, height};
}

Rect RectTransform::rect() const {
  const Rect world = WorldRect();
  return {-world.width * pivot.x, -world.height * pivot.y, world.width, world.height};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const Rect parent = ParentRect();
  if (axis == Axis::Horizontal) {
    // Inverts the width formula of ComputeWorldRect: size 150 in a parent 200 wide with anchors 0
    // to 1 stores -50.
    sizeDelta.x = size - parent.width * (anchorMax.x - anchorMin.x);
  } else {
    sizeDelta.y = size - parent.height * (anchorMax.y - anchorMin.y);
  }
}

void RectTransform::SetSize(Vector2 size) {
  SetSizeWithCurrentAnchors(Axis::Horizontal, size.x);
  SetSizeWithCurrentAnchors(Axis::Vertical, size.y);
}

Vector2 RectTransform::offsetMin() const {
  // The stretched span cancels out of the corner offsets, so no parent rectangle is needed.
  return {anchoredPosition.x - sizeDelta.x * pivot.x, anchoredPosition.y - sizeDelta.y * pivot.y};
}

Vector2 RectTransform::offsetMax() const {
  return {anchoredPosition.x + sizeDelta.x * (1 - pivot.x),
          anchoredPosition.y + sizeDelta.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMin(Vector2 value) {
  const Vector2 delta = value - offsetMin();
  sizeDelta = sizeDelta - delta;
  // Moves the pivot by just enough to hold the opposite corner still. With pivot 0.5, size 100 and
  // position 0, changing offsetMin from -50 to -30 gives size 80 and position 10, and offsetMax
  // stays 50.
  anchoredPosition = anchoredPosition + Vector2{delta.x * (1 - pivot.x), delta.y * (1 - pivot.y)};
}

void RectTransform::SetOffsetMax(Vector2 value) {
  const Vector2 delta = value - offsetMax();
  sizeDelta = sizeDelta + delta;
  anchoredPosition = anchoredPosition + Vector2{delta.x * pivot.x, delta.y * pivot.y};
}

void RectTransform::Stretch() {
  anchorMin = {0, 0};
  anchorMax = {1, 1};
  anchoredPosition = {0, 0};
  sizeDelta = {0, 0};
}

Vector2 ScreenToCanvas(const RectTransform& rect, Vector2 screenPoint) {
  const Canvas* canvas = rect.gameObject().GetComponentInParent<Canvas>(true);
  const Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
  const float scale = root ? root->scaleFactor() : 1.0f;
  return {screenPoint.x / scale, screenPoint.y / scale};
}

Vector2 CanvasToScreen(const RectTransform& rect, Vector2 canvasPoint) {
  const Canvas* canvas = rect.gameObject().GetComponentInParent<Canvas>(true);
  const Canvas* root = canvas ? canvas->rootCanvas() : nullptr;
  const float scale = root ? root->scaleFactor() : 1.0f;
  return {canvasPoint.x * scale, canvasPoint.y * scale};
}

}  // namespace engine::ui
