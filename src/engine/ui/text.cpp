#include "engine/ui/text.h"

#include <algorithm>
#include <cmath>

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

TextLayout TextGraphic::LayoutAt(float size, Vector2 box, bool wrap) const {
  return LayoutText(StyledText(), TextLayoutSettings{size, box, wrap, alignment}, Metrics());
}

namespace {

bool Fits(const TextLayout& layout, Vector2 box) {
  for (float width : layout.lineWidths)
    if (width > box.x + 0.01f) return false;
  return layout.preferredHeight <= box.y + 0.01f;
}

}  // namespace

float TextGraphic::EffectiveFontSize() const {
  if (!bestFit || text.empty()) return fontSize;
  const RectTransform* rect = rectTransform();
  const Vector2 box = rect ? rect->size() : Vector2{};
  if (Fits(LayoutAt(fontSize, box, wordWrap), box)) return fontSize;
  // Whole sizes from just below fontSize down to the floor; the first that fits.
  const float floor = std::min(minFontSize, fontSize);
  for (float size = std::ceil(fontSize) - 1; size > floor; size -= 1)
    if (Fits(LayoutAt(size, box, wordWrap), box)) return size;
  return floor;
}

TextLayout TextGraphic::LayoutIn(Vector2 box, bool wrap) const {
  return LayoutAt(EffectiveFontSize(), box, wrap);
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
  const auto layout = LayoutText(
      chars, {EffectiveFontSize(), {world.width, world.height}, wordWrap, alignment}, Metrics());
  return HitTestLink(chars, layout, {point.x - world.x, point.y - world.y});
}

}  // namespace engine::ui
