/*
 * Passes a press on one key to its controller, together with the input and value that Configure
 * stored beforehand.
 */
#include "login/MervaloCustomKeyboardKey.h"

#include "engine/component_registry.h"
#include "login/MervaloCustomKeyboardController.h"

namespace Mervalo::Client::Auth {

void MervaloCustomKeyboardKey::Configure(MervaloCustomKeyboardController* controller,
                                         engine::ui::InputField* input, std::string value) {
  controller_ = controller;
  inputField_ = input;
  value_ = std::move(value);
}

void MervaloCustomKeyboardKey::OnPointerDown(const engine::ui::PointerEventData&) {
  // The reference is resolved at each press, so a controller that is gone is skipped. A null input
  // may be passed on; HandleKeyPointerDown ignores it.
  if (auto* controller = controller_.get())
    controller->HandleKeyPointerDown(inputField_.get(), value_);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  engine::ComponentRegistry::Global().Register<MervaloCustomKeyboardKey>(
      std::string(MervaloCustomKeyboardKey::kTypeName));
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::Auth
