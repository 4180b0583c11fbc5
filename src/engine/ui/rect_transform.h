#pragma once
// RectTransform: the anchor layout of a UI object. Its rectangle is placed inside the parent's
// rectangle (the nearest ancestor with a RectTransform) by:
// - anchorMin / anchorMax: fractions of the parent rectangle; equal anchors give a fixed-size
//   rectangle, different ones stretch with the parent;
// - pivot: fractions of the own rectangle, the point the position refers to;
// - anchoredPosition: offset from the anchor reference point to the pivot, in canvas units;
// - sizeDelta: the size minus the stretched span of the anchors (with equal anchors: the size).
// WorldRect() is the computed rectangle in the canvas space of the root canvas (origin at its
// lower-left corner, y up); a root canvas spans the screen divided by its scale factor. Rect() is
// the same rectangle relative to the pivot, as local coordinates. Without a parent rectangle (and
// outside a root canvas) the parent counts as an empty rectangle at the origin.
// Inside a WorldRectPass each WorldRect() is computed once and then answered from a cache, so a
// walk over all elements costs their number, not their number times their depth.

#include <cstdint>

#include "engine/ui/ui_component.h"
#include "engine/ui/ui_types.h"

namespace engine::ui {

enum class Axis { Horizontal = 0, Vertical = 1 };

class RectTransform final : public UiComponent<RectTransform> {
 public:
  std::string_view TypeName() const override { return "engine.ui.RectTransform"; }

  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};

  // The parent's rectangle in canvas space.
  Rect ParentRect() const;
  Rect WorldRect() const;
  Rect rect() const;
  Vector2 size() const { return {WorldRect().width, WorldRect().height}; }

  // Sets anchorMin and anchorMax together.
  void SetAnchors(Vector2 anchor) { anchorMin = anchorMax = anchor; }
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Both axes.
  void SetSize(Vector2 size);
  // The lower-left and upper-right corners relative to their anchors.
  Vector2 offsetMin() const;
  Vector2 offsetMax() const;
  void SetOffsetMin(Vector2 value);
  void SetOffsetMax(Vector2 value);
  // Anchors (0,0)-(1,1) and zero offsets: covers the parent.
  void Stretch();

  RectTransform* ParentRectTransform() const;

 private:
  Rect ComputeWorldRect() const;
  mutable std::uint64_t cachedPass_ = 0;
  mutable Rect cachedWorld_;
};

// While one lives (on the main thread), world rectangles are cached: open it after layout, for
// a pass that reads rectangles but moves none (drawing, hit testing). Passes may nest.
class WorldRectPass {
 public:
  WorldRectPass();
  ~WorldRectPass();
  WorldRectPass(const WorldRectPass&) = delete;
  WorldRectPass& operator=(const WorldRectPass&) = delete;
};

// Converts a screen point (pixels, y up) into the canvas space of the canvas holding `rect`.
Vector2 ScreenToCanvas(const RectTransform& rect, Vector2 screenPoint);
Vector2 CanvasToScreen(const RectTransform& rect, Vector2 canvasPoint);

}  // namespace engine::ui
