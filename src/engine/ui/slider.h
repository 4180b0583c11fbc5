#pragma once
// Slider: a value between minValue and maxValue (clamped; whole numbers when wholeNumbers). The
// fill rectangle, when set, is stretched from the left to the normalised value. A press on the
// slider sets the value from the pointer's horizontal position. Setting the value raises
// onValueChanged when it changed; SetValueWithoutNotify does not.

#include "engine/ui/selectable.h"

namespace engine::ui {

class Slider final : public Selectable {
 public:
  std::string_view TypeName() const override { return "engine.ui.Slider"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Slider>(*this); }

  Ref<RectTransform> fillRect;
  bool wholeNumbers = false;
  UiEvent<float> onValueChanged;

  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  void SetMinValue(float value);
  void SetMaxValue(float value);
  float value() const { return value_; }
  void SetValue(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  float normalizedValue() const;

  void OnPointerDown(const PointerEventData& data) override;
  void RemapReferences(const ReferenceMap& map) override;

 private:
  void Set(float value, bool notify);
  void UpdateVisuals();

  float min_ = 0, max_ = 1, value_ = 0;
};

}  // namespace engine::ui
