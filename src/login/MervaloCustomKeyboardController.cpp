/*
 * Hooks the inputs and keypad keys up once on waking, then reacts to select, deselect and
 * key-press events. The index active_ names the binding in use, or is -1, and the handlers check
 * it to ignore events from a binding that is no longer current. A deselect does not hide at once
 * but starts a routine that looks at the selection one frame later. At most one such routine is
 * pending, tracked by hidePending_ and hideRoutine_, and showing or hiding a keypad cancels it.
 */
#include "login/MervaloCustomKeyboardController.h"

#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "login/MervaloCustomKeyboardKey.h"

namespace Mervalo::Client::Auth {

using engine::GameObject;
using engine::ui::InputField;

namespace {

// Walks up the parent chain; the object itself counts, and a null object or null root gives false.
bool IsSelfOrDescendant(const GameObject* object, const GameObject* root) {
  for (const GameObject* o = object; o; o = o->parent())
    if (o == root) return true;
  return false;
}

}  // namespace

InputField* MervaloCustomKeyboardController::activeInput() const {
  // bindings is public and may have shrunk since active_ was set, so the index is checked again.
  if (active_ < 0 || static_cast<std::size_t>(active_) >= bindings.size()) return nullptr;
  return bindings[active_].inputField.get();
}

void MervaloCustomKeyboardController::Awake() {
  ConfigureBindings();
  HideAllKeyboards();
}

// Must run once only: each run adds another pair of listeners to every usable input.
void MervaloCustomKeyboardController::ConfigureBindings() {
  // The listeners hold a Ref and test it, so an event arriving after the controller is gone does
  // nothing. They capture the index, not the binding, so bindings must keep its order after
  // waking.
  engine::Ref<MervaloCustomKeyboardController> self(this);
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const KeyboardBinding& binding = bindings[i];
    if (!Usable(binding)) continue;
    InputField* input = binding.inputField.get();
    input->shouldHideSoftKeyboard = true;
    input->onSelect.AddListener([self, i](const std::string&) {
      if (auto* c = self.get()) c->ShowKeyboard(i);
    });
    input->onDeselect.AddListener([self, i](const std::string&) {
      if (auto* c = self.get()) c->ScheduleHideIfFocusLeavesKeyboard(i);
    });
    for (GameObject* child : binding.keyboardRoot->children()) {
      auto* button = child->GetComponent<engine::ui::Button>();
      if (!button) {
        button = child->AddComponent<engine::ui::Button>();
        // Set only on a button added here; a button already on the key keeps its own graphic and
        // transition.
        button->targetGraphic = child->GetComponent<engine::ui::Graphic>();
        button->transition = engine::ui::Transition::None;
      }
      button->navigation = engine::ui::NavigationMode::None;
      auto* key = child->GetComponent<MervaloCustomKeyboardKey>();
      if (!key) key = child->AddComponent<MervaloCustomKeyboardKey>();
      // Keys that already exist are configured again too, so the object name decides what they
      // type.
      key->Configure(this, input, platform::Text::Trim(child->name()));
    }
  }
}

void MervaloCustomKeyboardController::ShowKeyboard(std::size_t index) {
  if (index >= bindings.size() || !Usable(bindings[index])) return;
  // Moving from input A to B works in either event order. If A's deselect came first, its pending
  // hide is cancelled below; if B's select came first, active_ is already B and A's deselect is
  // ignored.
  active_ = static_cast<int>(index);
  CancelDeferredHide();
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    if (GameObject* root = bindings[i].keyboardRoot.get()) root->SetActive(i == index);
  }
  bindings[index].inputField->ActivateInputField();
}

void MervaloCustomKeyboardController::HideAllKeyboards() {
  CancelDeferredHide();
  active_ = -1;
  for (const KeyboardBinding& binding : bindings) {
    if (Usable(binding)) binding.keyboardRoot->SetActive(false);
  }
}

void MervaloCustomKeyboardController::CancelDeferredHide() {
  // The handle is used only while the flag says a routine is waiting.
  if (hidePending_) StopRoutine(hideRoutine_);
  hidePending_ = false;
  hideRoutine_ = {};
}

void MervaloCustomKeyboardController::ScheduleHideIfFocusLeavesKeyboard(std::size_t index) {
  if (static_cast<int>(index) != active_) return;
  CancelDeferredHide();
  // A routine cannot run on an inactive object; then the keypads are hidden at once.
  if (!gameObject().activeInHierarchy()) {
    HideAllKeyboards();
    return;
  }
  hidePending_ = true;
  hideRoutine_ = StartRoutine(DeferredHide(index));
}

engine::Routine MervaloCustomKeyboardController::DeferredHide(std::size_t index) {
  co_await engine::NextFrame();
  // Cleared before HideAllKeyboards below, whose CancelDeferredHide would otherwise stop this
  // routine from inside itself.
  hidePending_ = false;
  hideRoutine_ = {};
  // Another binding may have become active, or the list may have changed, during the frame. The
  // reference below is taken only after the wait for the same reason.
  if (static_cast<int>(index) != active_ || index >= bindings.size()) co_return;
  const KeyboardBinding& binding = bindings[index];
  auto* events = engine::ui::EventSystem::current();
  GameObject* selected = events ? events->currentSelectedGameObject() : nullptr;
  // With nothing selected, or no event system, the keypads are hidden.
  if (selected && Usable(binding) &&
      (IsSelfOrDescendant(selected, &binding.inputField->gameObject()) ||
       IsSelfOrDescendant(selected, binding.keyboardRoot.get())))
    co_return;
  HideAllKeyboards();
}

void MervaloCustomKeyboardController::HandleKeyPointerDown(InputField* input,
                                                           const std::string& rawValue) {
  std::size_t index = 0;
  while (index < bindings.size() && bindings[index].inputField.get() != input) ++index;
  // The null test matters because a null input would match a binding that has none.
  if (index == bindings.size() || !input || platform::Text::IsBlank(rawValue)) return;
  active_ = static_cast<int>(index);
  const std::string value = platform::Text::Trim(rawValue);

  if (platform::Text::EqualsIgnoreCase(value, "Enter")) {
    // Enter only closes the keypad; the text is left as it is.
    input->DeactivateInputField(false);
    HideAllKeyboards();
    return;
  }
  std::string text = input->text();
  if (platform::Text::EqualsIgnoreCase(value, "Backspace") ||
      platform::Text::EqualsIgnoreCase(value, "Delete")) {
    // The count is of characters, not bytes, so "abc" becomes "ab". The empty test keeps the count
    // from dropping below zero.
    if (!text.empty())
      input->SetText(std::string(
          platform::Text::FirstCharacters(text, platform::Text::CountCharacters(text) - 1)));
  } else {
    // Zero or less means no limit. With a limit of 10 and 9 characters present, "00" adds a single
    // 0; at 10 nothing is added.
    const int limit = input->characterLimit;
    const std::size_t length = platform::Text::CountCharacters(text);
    if (limit <= 0) {
      input->SetText(text + value);
    } else if (length < static_cast<std::size_t>(limit)) {
      // Never past the limit: a value of several characters is cut to what still fits.
      input->SetText(text + std::string(platform::Text::FirstCharacters(
                                value, static_cast<std::size_t>(limit) - length)));
    }
  }
  // Gives the selection back to the input, so a pending DeferredHide finds it there and keeps the
  // keypad open.
  if (auto* events = engine::ui::EventSystem::current())
    events->SetSelectedGameObject(&input->gameObject());
  input->ActivateInputField();
  const int end = static_cast<int>(platform::Text::CountCharacters(input->text()));
  // Anchor and focus meet at the caret, which leaves nothing selected.
  input->SetCaretPosition(end);
  input->SetSelectionAnchorPosition(end);
  input->SetSelectionFocusPosition(end);
}

namespace {
// Registration happens as a side effect of initialising this constant, before any scene can look
// the type up.
[[maybe_unused]] const bool kRegistered = [] {
  using Binding = MervaloCustomKeyboardController::KeyboardBinding;
  engine::RecordFields<Binding>::Get()
      .Field("inputField", &Binding::inputField)
      .Field("keyboardRoot", &Binding::keyboardRoot);
  engine::ComponentRegistry::Global()
      .Register<MervaloCustomKeyboardController>(
          std::string(MervaloCustomKeyboardController::kTypeName))
      .Field("bindings", &MervaloCustomKeyboardController::bindings);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::Auth
