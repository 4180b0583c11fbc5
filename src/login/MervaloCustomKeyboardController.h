#pragma once
// The login screen's on-screen keypads. Each binding pairs a text input with the object of its
// keypad: the input keeps the system keyboard hidden, selecting it shows its keypad (and hides the
// others), and deselecting it hides all keypads one frame later unless the selection moved into
// the input or its keypad. Every direct child of a keypad root is a key typing its trimmed object
// name ("Enter", "Backspace" and "Delete", in any case, are commands); keys act when the finger
// goes down. Keys always type at the end of the text and never make it longer than the input's
// character limit: a value of several characters is cut to what still fits.
// Bindings lacking an input or a keypad are ignored. Main thread only.

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/game_object.h"
#include "engine/ui/input_field.h"

namespace Mervalo::Client::Auth {

class MervaloCustomKeyboardController final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName =
      "Mervalo.Client.Auth.MervaloCustomKeyboardController";
  std::string_view TypeName() const override { return kTypeName; }

  struct KeyboardBinding {
    engine::Ref<engine::ui::InputField> inputField;
    engine::Ref<engine::GameObject> keyboardRoot;
  };

  std::vector<KeyboardBinding> bindings;

  // Called by a key when the pointer goes down on it.
  void HandleKeyPointerDown(engine::ui::InputField* input, const std::string& value);

  // The input whose keypad is showing or was used last, or nullptr.
  engine::ui::InputField* activeInput() const;

 protected:
  void Awake() override;
  void OnEnable() override { HideAllKeyboards(); }
  void OnDisable() override { HideAllKeyboards(); }

 private:
  static bool Usable(const KeyboardBinding& b) { return b.inputField && b.keyboardRoot; }
  void ConfigureBindings();
  void ShowKeyboard(std::size_t binding);
  void HideAllKeyboards();
  void ScheduleHideIfFocusLeavesKeyboard(std::size_t binding);
  engine::Routine DeferredHide(std::size_t binding);
  void CancelDeferredHide();

  int active_ = -1;  // index into bindings
  engine::RoutineHandle hideRoutine_;
  bool hidePending_ = false;
};

}  // namespace Mervalo::Client::Auth
