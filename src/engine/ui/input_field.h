#pragma once
// InputField: a one-line text input.
// - text: setting it keeps only characters the validation accepts and at most characterLimit
//   characters (0: no limit), moves the caret to the end and raises onValueChanged when the text
//   changed; SetTextWithoutNotify does the same silently.
// - contentType picks a characterValidation (Standard: none; IntegerNumber, DecimalNumber,
//   Alphanumeric, Name, EmailAddress, Pin: digits and masked); Custom keeps the one set.
// - Selecting the field (a press, Select, or the event system) raises onSelect and focuses it;
//   while focused and not readOnly, typed characters replace the selection or go in at the caret
//   (each checked by the validation and the limit); Backspace and Delete remove the selection or
//   one character, the arrows, Home and End move the caret, Return ends the edit. Deselecting
//   ends the edit (onEndEdit) and raises onDeselect.
// - Positions (caret, selection anchor and focus) count characters (code points).
// The field shows its text (masked for Password and Pin) in textComponent and shows the
// placeholder only while the text is empty.

#include <string>

#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace engine::ui {

enum class ContentType {
  Standard,
  Autocorrected,
  IntegerNumber,
  DecimalNumber,
  Alphanumeric,
  Name,
  EmailAddress,
  Password,
  Pin,
  Custom
};
enum class CharacterValidation { None, Digit, Integer, Decimal, Alphanumeric, Name, EmailAddress };

class InputField final : public Selectable, public KeyboardHandler {
 public:
  std::string_view TypeName() const override { return "engine.ui.InputField"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<InputField>(*this); }

  Ref<TextGraphic> textComponent;
  Ref<Graphic> placeholder;
  int characterLimit = 0;
  bool readOnly = false;
  bool shouldHideMobileInput = false;
  bool shouldHideSoftKeyboard = false;
  CharacterValidation characterValidation = CharacterValidation::None;

  UiEvent<std::string> onValueChanged;
  UiEvent<std::string> onEndEdit;
  UiEvent<std::string> onSubmit;
  UiEvent<std::string> onSelect;
  UiEvent<std::string> onDeselect;

  const std::string& text() const { return text_; }
  void SetText(const std::string& value) { Set(value, true); }
  void SetTextWithoutNotify(const std::string& value) { Set(value, false); }

  ContentType contentType() const { return contentType_; }
  void SetContentType(ContentType type);

  int caretPosition() const { return focus_; }
  void SetCaretPosition(int position);
  int selectionAnchorPosition() const { return anchor_; }
  int selectionFocusPosition() const { return focus_; }
  void SetSelectionAnchorPosition(int position);
  void SetSelectionFocusPosition(int position);
  void MoveTextEnd(bool shift);

  bool isFocused() const { return focused_; }
  void ActivateInputField();
  void DeactivateInputField(bool clearSelection = false);

  // A press selects the field, or focuses it again when it is selected but no longer focused.
  void OnPointerDown(const PointerEventData& data) override;
  void OnSelect() override;
  void OnDeselect() override;
  void OnTextInput(const std::string& utf8) override;
  void OnKeyDown(KeyCode key) override;
  void RemapReferences(const ReferenceMap& map) override;

 protected:
  void Awake() override { focused_ = false; }  // a copy of a focused field starts unfocused
  void Start() override { UpdateLabel(); }
  // Unfocused silently: no edit events while objects are being switched off or torn down.
  void OnDisable() override { focused_ = false; }

 private:
  void Set(const std::string& value, bool notify);
  bool Accepts(const std::u32string& text, std::size_t position, char32_t c) const;
  void Insert(char32_t c);
  void ReplaceSelection(const std::u32string& with);
  int Length() const;
  void Changed();
  void UpdateLabel();

  std::string text_;
  ContentType contentType_ = ContentType::Standard;
  int anchor_ = 0;
  int focus_ = 0;
  bool focused_ = false;
};

}  // namespace engine::ui
