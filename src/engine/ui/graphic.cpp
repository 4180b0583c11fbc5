/*
 * Tests whether a canvas point hits a graphic through the masks above it, and derives its shown
 * time and opacity.
 */
#include "engine/ui/graphic.h"

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"

namespace engine::ui {

bool Graphic::Raycast(Vector2 canvasPoint) const {
  const RectTransform* rect = rectTransform();
  if (!rect || !rect->WorldRect().Contains(canvasPoint)) return false;
  // The walk starts at the parent, so a mask on the graphic's own object does not clip it.
  for (const GameObject* o = gameObject().parent(); o; o = o->parent()) {
    auto* mask = o->GetComponent<RectMask2D>();
    auto* maskRect = o->GetComponent<RectTransform>();
    if (mask && mask->enabled() && maskRect && !maskRect->WorldRect().Contains(canvasPoint)) {
      return false;
    }
  }
  return true;
}

void Graphic::OnEnable() { shownAt_ = Engine::Current().realtimeSinceStartup(); }

float Graphic::EffectiveAlpha() const { return color.a * GroupAlpha(gameObject()); }

}  // namespace engine::ui
