#include "engine/ui/text.h"

#include "engine/game_object.h"

namespace engine::ui {

std::vector<StyledChar> TextGraphic::StyledText() const {
  auto chars = ParseMarkup(text, richText);
  if (fontStyle == FontStyle::Bold || fontStyle == FontStyle::BoldAndItalic) {
    for (auto& c : chars) c.style.bold = true;
  }
  if (fontStyle == FontStyle::Italic || fontStyle == FontStyle::BoldAndItalic) {
    for (auto& c : chars) c.style.italic = true;
  }
  return chars;
}

std::string TextGraphic::PrintedText() const { return engine::ui::PrintedText(StyledText()); }

TextLayout TextGraphic::LayoutIn(Vector2 box, bool wrap) const {
  return LayoutText(StyledText(), TextLayoutSettings{fontSize, box, wrap, alignment}, Metrics());
}

TextLayout TextGraphic::CurrentLayout() const {
  const RectTransform* rect = rectTransform();
  const Vector2 box = rect ? rect->size() : Vector2{};
  return LayoutIn(box, wordWrap);
}

float TextGraphic::preferredWidth() const { return LayoutIn({0, 0}, false).preferredWidth; }

float TextGraphic::preferredHeight() const {
  const RectTransform* rect = rectTransform();
  const Vector2 box = rect ? rect->size() : Vector2{};
  return LayoutIn(box, wordWrap).preferredHeight;
}

LayoutSizes TextGraphic::LayoutSizesFor(Axis axis) const {
  const float preferred = axis == Axis::Horizontal ? preferredWidth() : preferredHeight();
  return {0, preferred, 0, 0};
}

std::string RichText::FindLinkAt(Vector2 screenPoint) const {
  const RectTransform* rect = rectTransform();
  if (!rect) return "";
  const Vector2 point = ScreenToCanvas(*rect, screenPoint);
  const Rect world = rect->WorldRect();
  const auto chars = StyledText();
  const auto layout =
      LayoutText(chars, {fontSize, {world.width, world.height}, wordWrap, alignment}, Metrics());
  return HitTestLink(chars, layout, {point.x - world.x, point.y - world.y});
}

}  // namespace engine::ui
