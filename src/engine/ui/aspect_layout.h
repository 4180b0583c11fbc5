#pragma once
// AspectLayout: gives a UI object one placement on a landscape screen and another on a portrait
// one (taller than wide), so a scene can stack in portrait what sits side by side in landscape.
// The layout pass (LayoutRebuilder, each frame before pointers are hit-tested) writes the
// placement that matches the screen's present aspect into the object's RectTransform before its
// layout groups run, so a resize across the square switches the arrangement in the same frame.
// A Placement is the RectTransform's own fields; the scene sets both.

#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_types.h"

namespace engine::ui {

struct Placement {
  Vector2 anchorMin{0.5f, 0.5f};
  Vector2 anchorMax{0.5f, 0.5f};
  Vector2 pivot{0.5f, 0.5f};
  Vector2 anchoredPosition{0, 0};
  Vector2 sizeDelta{100, 100};
};

class AspectLayout final : public UiComponent<AspectLayout> {
 public:
  std::string_view TypeName() const override { return "engine.ui.AspectLayout"; }

  Placement landscape;
  Placement portrait;

  // True while the screen is taller than it is wide.
  static bool ScreenIsPortrait();
  // Writes the placement for the present aspect into `rect`.
  void Apply(RectTransform& rect) const;
};

}  // namespace engine::ui
