#pragma once
// One key of an on-screen keypad: when the pointer goes down on it, it hands its value to its
// controller for its input. The controller configures every key when it wakes; a key without a
// controller does nothing.

#include <string>

#include "engine/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"

namespace Mervalo::Client::Auth {

class MervaloCustomKeyboardController;

class MervaloCustomKeyboardKey final : public engine::Component,
                                       public engine::ui::PointerDownHandler {
 public:
  static constexpr std::string_view kTypeName = "Mervalo.Client.Auth.MervaloCustomKeyboardKey";
  std::string_view TypeName() const override { return kTypeName; }

  void Configure(MervaloCustomKeyboardController* controller, engine::ui::InputField* input,
                 std::string value);
  void OnPointerDown(const engine::ui::PointerEventData& data) override;

  const std::string& value() const { return value_; }

 private:
  engine::Ref<MervaloCustomKeyboardController> controller_;
  engine::Ref<engine::ui::InputField> inputField_;
  std::string value_;
};

}  // namespace Mervalo::Client::Auth
