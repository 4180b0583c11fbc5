/*
 * Compares screen height with width to choose one of two stored placements and copies its five
 * fields into the caller's rect; a square screen counts as landscape.
 */
#include "engine/ui/aspect_layout.h"

#include "engine/ui/canvas.h"

namespace engine::ui {

bool AspectLayout::ScreenIsPortrait() { return Screen::height() > Screen::width(); }

void AspectLayout::Apply(RectTransform& rect) const {
  const Placement& p = ScreenIsPortrait() ? portrait : landscape;
  rect.anchorMin = p.anchorMin;
  rect.anchorMax = p.anchorMax;
  rect.pivot = p.pivot;
  rect.anchoredPosition = p.anchoredPosition;
  rect.sizeDelta = p.sizeDelta;
}

}  // namespace engine::ui
