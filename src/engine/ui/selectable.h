#pragma once
// Selectable: a control the event system can select (button, input field, slider). A press on
// an interactable control whose navigation is not None selects it. It is interactable when its
// own flag is set and every canvas group above allows interaction.
// Button: a click (or Press) on an active, interactable button invokes onClick.

#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/ui_event.h"

namespace engine::ui {

enum class NavigationMode { None, Automatic };
enum class Transition { None, ColorTint };

class Selectable : public Component,
                   public PointerDownHandler,
                   public SelectHandler,
                   public DeselectHandler {
 public:
  bool interactable = true;
  NavigationMode navigation = NavigationMode::Automatic;
  Transition transition = Transition::ColorTint;
  Ref<Graphic> targetGraphic;

  bool IsInteractable() const;
  // Makes this the event system's selected object.
  void Select();
  bool IsSelected() const;

  void OnPointerDown(const PointerEventData& data) override;
  void OnSelect() override {}
  void OnDeselect() override {}
  void RemapReferences(const ReferenceMap& map) override {
    targetGraphic = map.Remap(targetGraphic);
  }
};

class Button final : public Selectable, public PointerClickHandler {
 public:
  std::string_view TypeName() const override { return "engine.ui.Button"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Button>(*this); }

  UiEvent<> onClick;

  // What a click does.
  void Press();
  void OnPointerClick(const PointerEventData& data) override;
  void RemapReferences(const ReferenceMap& map) override {
    Selectable::RemapReferences(map);
    onClick.RemapReferences(map);
  }
};

}  // namespace engine::ui
