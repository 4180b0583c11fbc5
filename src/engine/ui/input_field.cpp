/*
 * Filters, edits and displays a single line of text. Text set from code goes through Set and typed
 * characters through Insert, and both ask Accepts about one character at a time. text_ holds UTF-8
 * while anchor_ and focus_ are code point indexes, so edits decode, change and encode again. Both
 * indexes must stay within 0 and Length(), because ReplaceSelection and Insert use them directly
 * as string offsets.
 */
#include "engine/ui/input_field.h"

#include <algorithm>

namespace engine::ui {
namespace {

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

}  // namespace

// Text already in the field is not filtered again; the new validation applies to later input.
void InputField::SetContentType(ContentType type) {
  contentType_ = type;
  switch (type) {
    case ContentType::IntegerNumber:
      characterValidation = CharacterValidation::Integer;
      break;
    case ContentType::DecimalNumber:
      characterValidation = CharacterValidation::Decimal;
      break;
    case ContentType::Alphanumeric:
      characterValidation = CharacterValidation::Alphanumeric;
      break;
    case ContentType::Name:
      characterValidation = CharacterValidation::Name;
      break;
    case ContentType::EmailAddress:
      characterValidation = CharacterValidation::EmailAddress;
      break;
    case ContentType::Pin:
      characterValidation = CharacterValidation::Digit;
      break;
    case ContentType::Custom:
      break;
    default:
      characterValidation = CharacterValidation::None;
      break;
  }
  // Masking depends on the content type, so the label may have to change although the text did
  // not.
  UpdateLabel();
}

// The text passed in excludes the candidate character and any selection it would replace; position
// is where the character would go.
bool InputField::Accepts(const std::u32string& text, std::size_t position, char32_t c) const {
  if (c == U'\n' || c == U'\r' || c < 0x20) return false;  // one line, no control characters
  switch (characterValidation) {
    case CharacterValidation::None:
      return true;
    case CharacterValidation::Digit:
      return IsDigit(c);
    case CharacterValidation::Integer:
      // With "12" in the field, a minus is accepted at position 0 and refused at position 1.
      return IsDigit(c) || (c == U'-' && position == 0 && text.find(U'-') == std::u32string::npos);
    case CharacterValidation::Decimal:
      return IsDigit(c) ||
             (c == U'-' && position == 0 && text.find(U'-') == std::u32string::npos) ||
             (c == U'.' && text.find(U'.') == std::u32string::npos);
    case CharacterValidation::Alphanumeric:
      return IsDigit(c) || IsAsciiLetter(c);
    case CharacterValidation::Name:
      // Code points from 0x80 up pass, so that names may contain letters outside ASCII.
      return IsAsciiLetter(c) || c == U' ' || c == U'\'' || c >= 0x80;
    case CharacterValidation::EmailAddress:
      return IsDigit(c) || IsAsciiLetter(c) ||
             std::u32string_view(U"@.-_+!#$%&'*/=?^`{|}~").find(c) != std::u32string_view::npos;
  }
  return true;
}

int InputField::Length() const { return static_cast<int>(DecodeUtf8(text_).size()); }

// Each character is judged against what has been kept so far, so "1-2" under Integer becomes "12".
// Refused characters do not use up the limit: "a1b2" under Digit with a limit of 2 gives "12".
void InputField::Set(const std::string& value, bool notify) {
  std::u32string kept;
  for (char32_t c : DecodeUtf8(value)) {
    if (characterLimit > 0 && static_cast<int>(kept.size()) >= characterLimit) break;
    if (Accepts(kept, kept.size(), c)) kept += c;
  }
  const std::string next = EncodeUtf8(kept);
  const bool changed = next != text_;
  text_ = next;
  // The caret moves to the end even when the text is unchanged. Listeners run last, so they see
  // the new text, caret and label together.
  anchor_ = focus_ = Length();
  UpdateLabel();
  if (changed && notify) onValueChanged.Invoke(text_);
}

void InputField::SetCaretPosition(int position) {
  anchor_ = focus_ = std::clamp(position, 0, Length());
}
void InputField::SetSelectionAnchorPosition(int position) {
  anchor_ = std::clamp(position, 0, Length());
}
void InputField::SetSelectionFocusPosition(int position) {
  focus_ = std::clamp(position, 0, Length());
}
void InputField::MoveTextEnd(bool shift) {
  focus_ = Length();
  // With shift the anchor stays put, which extends the selection to the end.
  if (!shift) anchor_ = focus_;
}

void InputField::ActivateInputField() {
  if (!isActiveAndEnabled() || !IsInteractable()) return;
  focused_ = true;
}

void InputField::DeactivateInputField(bool clearSelection) {
  // This check gives one onEndEdit per focus: after Return has ended the edit, a later deselect
  // raises only onDeselect. The flag is cleared before the event, so a listener that calls this
  // method again returns here.
  if (!focused_) return;
  focused_ = false;
  if (clearSelection) anchor_ = focus_;
  onEndEdit.Invoke(text_);
}

void InputField::OnPointerDown(const PointerEventData& data) {
  Selectable::OnPointerDown(data);
  // Return leaves the field selected but unfocused, and this lets a new press resume editing.
  if (IsSelected() && IsInteractable()) ActivateInputField();
}

void InputField::OnSelect() {
  onSelect.Invoke(text_);
  ActivateInputField();
}

void InputField::OnDeselect() {
  DeactivateInputField();
  onDeselect.Invoke(text_);
}

// The focus may lie before the anchor, hence the min and max. Replacing anchor 4, focus 1 in
// "hello" with "X" gives "hXo" and puts the caret at 2. Callers follow up with Changed to refresh
// the label and notify.
void InputField::ReplaceSelection(const std::u32string& with) {
  std::u32string cps = DecodeUtf8(text_);
  const auto from = static_cast<std::size_t>(std::min(anchor_, focus_));
  const auto to = static_cast<std::size_t>(std::max(anchor_, focus_));
  cps.replace(from, to - from, with);
  text_ = EncodeUtf8(cps);
  anchor_ = focus_ = static_cast<int>(from + with.size());
}

void InputField::Insert(char32_t c) {
  std::u32string cps = DecodeUtf8(text_);
  const auto from = static_cast<std::size_t>(std::min(anchor_, focus_));
  const auto to = static_cast<std::size_t>(std::max(anchor_, focus_));
  // Limit and validation are checked against the text without the selection, so a full field can
  // still be overtyped. With a limit of 3 and the "b" of "abc" selected, "ac" has room for one
  // more character.
  std::u32string without = cps.substr(0, from) + cps.substr(to);
  if (characterLimit > 0 && static_cast<int>(without.size()) >= characterLimit) return;
  if (!Accepts(without, from, c)) return;
  ReplaceSelection(std::u32string(1, c));
  Changed();
}

void InputField::Changed() {
  UpdateLabel();
  onValueChanged.Invoke(text_);
}

void InputField::OnTextInput(const std::string& utf8) {
  // Read-only fields stop here, but OnKeyDown still lets them move the caret and submit.
  if (!focused_ || readOnly) return;
  for (char32_t c : DecodeUtf8(utf8)) {
    if (c == U'\b') {
      OnKeyDown(KeyCode::Backspace);
    } else if (c == U'\n' || c == U'\r') {
      OnKeyDown(KeyCode::Return);
    } else {
      Insert(c);
    }
  }
}

void InputField::OnKeyDown(KeyCode key) {
  if (!focused_) return;
  const int length = Length();
  switch (key) {
    case KeyCode::Backspace:
    case KeyCode::Delete: {
      if (readOnly) return;
      // With no selection, one character is selected first so that ReplaceSelection can remove it.
      // In "abc" with the caret at 2, Backspace removes "b" and Delete removes "c". The two checks
      // stop the range from leaving the text.
      if (anchor_ == focus_) {
        if (key == KeyCode::Backspace && focus_ == 0) return;
        if (key == KeyCode::Delete && focus_ == length) return;
        if (key == KeyCode::Backspace) {
          anchor_ = focus_ - 1;
        } else {
          focus_ = focus_ + 1;
        }
      }
      ReplaceSelection(U"");
      Changed();
      return;
    }
    case KeyCode::LeftArrow:
      // The comparison adds a step of 1 only when nothing is selected; otherwise the caret goes to
      // the near edge of the selection. At position 0 this gives -1, which SetCaretPosition clamps
      // to 0.
      SetCaretPosition(std::min(anchor_, focus_) - (anchor_ == focus_));
      return;
    case KeyCode::RightArrow:
      SetCaretPosition(std::max(anchor_, focus_) + (anchor_ == focus_));
      return;
    case KeyCode::Home:
      SetCaretPosition(0);
      return;
    case KeyCode::End:
      SetCaretPosition(length);
      return;
    case KeyCode::Return:
    case KeyCode::KeypadEnter:
      // onSubmit comes before the onEndEdit raised by deactivation.
      onSubmit.Invoke(text_);
      DeactivateInputField();
      return;
    default:
      return;
  }
}

void InputField::UpdateLabel() {
  if (TextGraphic* label = textComponent.get()) {
    const bool masked = contentType_ == ContentType::Password || contentType_ == ContentType::Pin;
    // One asterisk stands for each code point, not each byte, so "é" shows as a single one.
    label->text = masked ? std::string(static_cast<std::size_t>(Length()), '*') : text_;
  }
  if (Graphic* hint = placeholder.get()) hint->SetEnabled(text_.empty());
}

// A Ref or event added to this class needs its own line here, or it will not be remapped.
void InputField::RemapReferences(const ReferenceMap& map) {
  Selectable::RemapReferences(map);
  textComponent = map.Remap(textComponent);
  placeholder = map.Remap(placeholder);
  onValueChanged.RemapReferences(map);
  onEndEdit.RemapReferences(map);
  onSubmit.RemapReferences(map);
  onSelect.RemapReferences(map);
  onDeselect.RemapReferences(map);
}

}  // namespace engine::ui
