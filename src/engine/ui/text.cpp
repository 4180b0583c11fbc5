/*
 * Turns a label's text into styled characters and a layout, and answers drawing, measurement and
 * link hits from the same small cache. A request first settles the font size (EffectiveFontSize,
 * with its own one-entry memo), then LayoutAt looks for a kept layout or makes one. The fields are
 * public and nothing signals a change, so both caches compare their stored inputs with the current
 * ones on each call.
 */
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

namespace {

// Layouts a label keeps: the one in its box and the unwrapped one its preferred width comes
// from, with room for one more.
constexpr std::size_t kKeptLayouts = 3;

bool SameSettings(const TextLayoutSettings& a, const TextLayoutSettings& b) {
  return a.fontSize == b.fontSize && a.boxSize == b.boxSize && a.wrap == b.wrap &&
         a.alignment == b.alignment;
}

// The 0.01 slack keeps rounding in the measured sizes from rejecting text that exactly fills its
// box.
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
  const TextMetrics* used = &Metrics();
  if (fitted_ && fitted_->text == text && fitted_->richText == richText &&
      fitted_->fontStyle == fontStyle && fitted_->fontSize == fontSize &&
      fitted_->minFontSize == minFontSize && fitted_->box == box && fitted_->wrap == wordWrap &&
      fitted_->metrics == used)
    return fitted_->size;
  // Whole sizes from fontSize down to the floor; the first that fits (laid out outside the
  // label's kept layouts, which then hold only the one drawn).
  const std::vector<StyledChar> chars = StyledText();
  // A minimum above fontSize is lowered to it, so best fit never enlarges text.
  const float floor = std::min(minFontSize, fontSize);
  float size = fontSize;
  // From 14.5 with a floor of 10 this tries 14.5, 14, 13 and so on. The floor itself is accepted
  // without a fit test, which also ends the loop.
  while (size > floor && !Fits(LayoutText(chars, {size, box, wordWrap, alignment}, *used), box))
    size = std::max(floor, size == fontSize ? std::ceil(fontSize) - 1 : size - 1);
  fitted_ = FittedSize{text, richText, fontStyle, fontSize, minFontSize, box, wordWrap, used, size};
  return size;
}

std::shared_ptr<const LaidOutText> TextGraphic::LayoutIn(Vector2 box, bool wrap) const {
  return LayoutAt(EffectiveFontSize(), box, wrap);
}

std::shared_ptr<const LaidOutText> TextGraphic::LayoutAt(float size, Vector2 box, bool wrap) const {
  const TextMetrics* used = &Metrics();
  const TextLayoutSettings settings{size, box, wrap, alignment};
  const std::vector<StyledChar>* known = nullptr;
  for (std::size_t i = 0; i < layouts_.size(); ++i) {
    CachedLayout& entry = layouts_[i];
    if (entry.text != text || entry.richText != richText || entry.fontStyle != fontStyle) continue;
    // The characters depend only on text, markup switch and font style, so an entry for another
    // box, size or metrics still saves parsing them again.
    known = &entry.result->chars;
    if (entry.metrics != used || !SameSettings(entry.settings, settings)) continue;
    // Moves the hit to the front and shifts the entries before it back by one, keeping the least
    // recently used last.
    std::rotate(layouts_.begin(), layouts_.begin() + static_cast<std::ptrdiff_t>(i),
                layouts_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return layouts_.front().result;
  }
  auto result = std::make_shared<LaidOutText>();
  // Copied before the eviction below, which may free the layout that `known` points into.
  result->chars = known ? *known : StyledText();
  result->layout = LayoutText(result->chars, settings, *used);
  // A caller still holding the evicted result keeps it alive through its shared_ptr.
  if (layouts_.size() >= kKeptLayouts) layouts_.pop_back();
  layouts_.insert(layouts_.begin(),
                  CachedLayout{text, richText, fontStyle, size, used, settings, result});
  return result;
}

std::shared_ptr<const LaidOutText> TextGraphic::CurrentText() const {
  const RectTransform* rect = rectTransform();
  const Vector2 box = rect ? rect->size() : Vector2{};
  return LayoutIn(box, wordWrap);
}

// Wrapping is off, so the empty box does not limit the line width.
float TextGraphic::preferredWidth() const { return LayoutIn({0, 0}, false)->layout.preferredWidth; }

float TextGraphic::preferredHeight() const { return CurrentText()->layout.preferredHeight; }

LayoutSizes TextGraphic::LayoutSizesFor(Axis axis) const {
  // With wordWrap on, the preferred height depends on the current width, so the width has to be
  // settled before the vertical axis is asked.
  const float preferred = axis == Axis::Horizontal ? preferredWidth() : preferredHeight();
  return {0, preferred, 0, 0};
}

std::string RichText::FindLinkAt(Vector2 screenPoint) const {
  const RectTransform* rect = rectTransform();
  if (!rect) return "";
  const Vector2 point = ScreenToCanvas(*rect, screenPoint);
  const Rect world = rect->WorldRect();
  // Uses the same box and wrapping as CurrentText, so the hit test runs on the same layout; the
  // point is then made relative to the rectangle's lower-left corner.
  const auto laidOut = LayoutIn({world.width, world.height}, wordWrap);
  return HitTestLink(laidOut->chars, laidOut->layout, {point.x - world.x, point.y - world.y});
}

}  // namespace engine::ui
