/*
 * Funnels each value or range change through Set, which clamps, rounds, redraws the fill and then
 * notifies.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void Slider::SetMinValue(float value) {
  min_ = value;
  // Fits the current value to the new bound, which can itself raise the event: value 0.8 becomes
  // 0.5 when the maximum drops to 0.5.
  Set(value_, true);
}

void Slider::SetMaxValue(float value) {
  max_ = value;
  Set(value_, true);
}

float Slider::normalizedValue() const {
  // Equal bounds would divide by zero. Reversed bounds work: from 10 to 0, value 2 gives 0.8.
  return max_ == min_ ? 0 : std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::Set(float value, bool notify) {
  // std::clamp requires ordered bounds.
  const float low = std::min(min_, max_), high = std::max(min_, max_);
  float next = std::clamp(value, low, high);
  if (wholeNumbers) next = std::round(next);
  const bool changed = next != value_;
  value_ = next;
  // Runs even for an unchanged value, since the range may have moved.
  UpdateVisuals();
  if (changed && notify) onValueChanged.Invoke(value_);
}

void Slider::UpdateVisuals() {
  if (RectTransform* fill = fillRect.get()) {
    fill->anchorMin = {0, 0};
    fill->anchorMax = {normalizedValue(), 1};
  }
}

void Slider::OnPointerDown(const PointerEventData& data) {
  Selectable::OnPointerDown(data);
  if (!IsInteractable()) return;
  const RectTransform* rect = GetComponent<RectTransform>();
  if (!rect) return;
  const Rect world = rect->WorldRect();
  if (world.width <= 0) return;
  const float x = ScreenToCanvas(*rect, data.position).x;
  // A press 50 units into a width of 200 on a range of 0 to 10 sets 2.5.
  SetValue(min_ + (max_ - min_) * std::clamp((x - world.x) / world.width, 0.0f, 1.0f));
}

void Slider::RemapReferences(const ReferenceMap& map) {
  Selectable::RemapReferences(map);
  fillRect = map.Remap(fillRect);
  onValueChanged.RemapReferences(map);
}

}  // namespace engine::ui
