#include "engine/ui/ui_registry.h"

#include "engine/component_registry.h"
#include "engine/ui/aspect_layout.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace engine::ui {
namespace {

// A member of a base class as a member of T, for the registry's field table.
template <class T, class V, class B>
V T::*Own(V B::*member) {
  return member;
}

template <class T>
void SelectableFields(ComponentTypeBuilder<T>& type) {
  type.Field("interactable", Own<T>(&T::interactable))
      .Field("navigation", Own<T>(&T::navigation))
      .Field("transition", Own<T>(&T::transition))
      .Field("targetGraphic", Own<T>(&T::targetGraphic));
}

template <class T>
void GraphicFields(ComponentTypeBuilder<T>& type) {
  type.Field("color", Own<T>(&T::color)).Field("raycastTarget", Own<T>(&T::raycastTarget));
}

template <class T>
void TextFields(ComponentTypeBuilder<T>& type) {
  GraphicFields(type);
  type.Field("text", Own<T>(&T::text))
      .Field("fontSize", Own<T>(&T::fontSize))
      .Field("alignment", Own<T>(&T::alignment))
      .Field("richText", Own<T>(&T::richText))
      .Field("wordWrap", Own<T>(&T::wordWrap))
      .Field("overflow", Own<T>(&T::overflow))
      .Field("fontStyle", Own<T>(&T::fontStyle))
      .Field("bestFit", Own<T>(&T::bestFit))
      .Field("minFontSize", Own<T>(&T::minFontSize));
}

template <class T>
void LayoutGroupFields(ComponentTypeBuilder<T>& type) {
  type.Field("padding", Own<T>(&T::padding))
      .Field("spacing", Own<T>(&T::spacing))
      .Field("childAlignment", Own<T>(&T::childAlignment))
      .Field("childControlWidth", Own<T>(&T::childControlWidth))
      .Field("childControlHeight", Own<T>(&T::childControlHeight))
      .Field("childForceExpandWidth", Own<T>(&T::childForceExpandWidth))
      .Field("childForceExpandHeight", Own<T>(&T::childForceExpandHeight));
}

}  // namespace

void RegisterUiComponents() {
  RecordFields<Vector2>::Get().Field("x", &Vector2::x).Field("y", &Vector2::y);
  RecordFields<Color>::Get()
      .Field("r", &Color::r)
      .Field("g", &Color::g)
      .Field("b", &Color::b)
      .Field("a", &Color::a);
  RecordFields<Rect>::Get()
      .Field("x", &Rect::x)
      .Field("y", &Rect::y)
      .Field("width", &Rect::width)
      .Field("height", &Rect::height);
  RecordFields<RectOffset>::Get()
      .Field("left", &RectOffset::left)
      .Field("right", &RectOffset::right)
      .Field("top", &RectOffset::top)
      .Field("bottom", &RectOffset::bottom);
  RecordFields<SceneListener>::Get()
      .Field("target", &SceneListener::target)
      .Field("method", &SceneListener::method);
  RecordFields<UiEvent<>>::Get().Field("sceneListeners", &UiEvent<>::sceneListeners);
  RecordFields<UiEvent<std::string>>::Get().Field("sceneListeners",
                                                  &UiEvent<std::string>::sceneListeners);
  RecordFields<UiEvent<float>>::Get().Field("sceneListeners", &UiEvent<float>::sceneListeners);

  auto& registry = ComponentRegistry::Global();
  registry.Register<RectTransform>("engine.ui.RectTransform")
      .Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("pivot", &RectTransform::pivot)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta);
  registry.Register<Canvas>("engine.ui.Canvas")
      .Field("renderMode", &Canvas::renderMode)
      .Field("sortingOrder", &Canvas::sortingOrder)
      .Field("overrideSorting", &Canvas::overrideSorting);
  registry.Register<CanvasScaler>("engine.ui.CanvasScaler")
      .Field("uiScaleMode", &CanvasScaler::uiScaleMode)
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
  registry.Register<GraphicRaycaster>("engine.ui.GraphicRaycaster");
  registry.Register<CanvasRenderer>("engine.ui.CanvasRenderer");
  registry.Register<CanvasGroup>("engine.ui.CanvasGroup")
      .Field("alpha", &CanvasGroup::alpha)
      .Field("interactable", &CanvasGroup::interactable)
      .Field("blocksRaycasts", &CanvasGroup::blocksRaycasts)
      .Field("ignoreParentGroups", &CanvasGroup::ignoreParentGroups);
  registry.Register<RectMask2D>("engine.ui.RectMask2D");

  auto image = registry.Register<Image>("engine.ui.Image");
  GraphicFields(image);
  image.Field("type", &Image::type)
      .Field("fillAmount", &Image::fillAmount)
      .Field("preserveAspect", &Image::preserveAspect);
  auto raw = registry.Register<RawImage>("engine.ui.RawImage");
  GraphicFields(raw);
  raw.Field("uvRect", &RawImage::uvRect);

  auto text = registry.Register<Text>("engine.ui.Text");
  TextFields(text);
  auto rich = registry.Register<RichText>("engine.ui.RichText");
  TextFields(rich);

  auto button = registry.Register<Button>("engine.ui.Button");
  SelectableFields(button);
  button.Field("onClick", &Button::onClick);

  auto input = registry.Register<InputField>("engine.ui.InputField");
  SelectableFields(input);
  input.Field("textComponent", &InputField::textComponent)
      .Field("placeholder", &InputField::placeholder)
      .Field("characterLimit", &InputField::characterLimit)
      .Field("readOnly", &InputField::readOnly)
      .Field("shouldHideMobileInput", &InputField::shouldHideMobileInput)
      .Field("shouldHideSoftKeyboard", &InputField::shouldHideSoftKeyboard)
      .Field("characterValidation", &InputField::characterValidation)
      .Field("onValueChanged", &InputField::onValueChanged)
      .Field("onEndEdit", &InputField::onEndEdit)
      .Field("onSubmit", &InputField::onSubmit)
      .Field("onSelect", &InputField::onSelect)
      .Field("onDeselect", &InputField::onDeselect);

  auto slider = registry.Register<Slider>("engine.ui.Slider");
  SelectableFields(slider);
  slider.Field("fillRect", &Slider::fillRect)
      .Field("wholeNumbers", &Slider::wholeNumbers)
      .Field("onValueChanged", &Slider::onValueChanged);

  registry.Register<LayoutElement>("engine.ui.LayoutElement")
      .Field("ignoreLayout", &LayoutElement::ignoreLayout)
      .Field("minWidth", &LayoutElement::minWidth)
      .Field("minHeight", &LayoutElement::minHeight)
      .Field("preferredWidth", &LayoutElement::preferredWidth)
      .Field("preferredHeight", &LayoutElement::preferredHeight)
      .Field("flexibleWidth", &LayoutElement::flexibleWidth)
      .Field("flexibleHeight", &LayoutElement::flexibleHeight);
  auto horizontal = registry.Register<HorizontalLayoutGroup>("engine.ui.HorizontalLayoutGroup");
  LayoutGroupFields(horizontal);
  auto vertical = registry.Register<VerticalLayoutGroup>("engine.ui.VerticalLayoutGroup");
  LayoutGroupFields(vertical);
  RecordFields<Placement>::Get()
      .Field("anchorMin", &Placement::anchorMin)
      .Field("anchorMax", &Placement::anchorMax)
      .Field("pivot", &Placement::pivot)
      .Field("anchoredPosition", &Placement::anchoredPosition)
      .Field("sizeDelta", &Placement::sizeDelta);
  registry.Register<AspectLayout>("engine.ui.AspectLayout")
      .Field("landscape", &AspectLayout::landscape)
      .Field("portrait", &AspectLayout::portrait);
  registry.Register<EventSystem>("engine.ui.EventSystem")
      .Field("pressSettleSeconds", Own<EventSystem>(&EventSystem::pressSettleSeconds));
}

namespace {
[[maybe_unused]] const bool kRegistered = (RegisterUiComponents(), true);
}  // namespace

}  // namespace engine::ui
