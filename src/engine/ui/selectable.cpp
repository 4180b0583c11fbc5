/*
 * Routes pointer presses into event-system selection and clicks into onClick, checking
 * interactability at the time of each event.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/canvas.h"

namespace engine::ui {

bool Selectable::IsInteractable() const {
  return interactable && GroupsAllowInteraction(gameObject());
}

void Selectable::Select() {
  // Without a current event system this does nothing, and IsSelected answers false.
  if (EventSystem* system = EventSystem::current()) system->SetSelectedGameObject(&gameObject());
}

bool Selectable::IsSelected() const {
  EventSystem* system = EventSystem::current();
  return system && system->currentSelectedGameObject() == &gameObject();
}

void Selectable::OnPointerDown(const PointerEventData&) {
  if (IsInteractable() && navigation != NavigationMode::None) Select();
}

void Button::Press() {
  // Checked here so that direct calls obey the same conditions as clicks.
  if (isActiveAndEnabled() && IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(const PointerEventData&) { Press(); }

}  // namespace engine::ui
