#pragma once
// Text labels. TextGraphic holds what both kinds share: the text, size, alignment, wrapping and
// the markup switch; layout and measurement go through TextMetrics (the MetricFont unless set).
// Text is the plain label, RichText the rich-text label (markup of text_layout.h, links and
// their hit test). Both report their preferred size to layout groups. A label keeps its last
// few layouts (characters, shaped runs and all) and lays out again only when its text, style,
// size, box, alignment or metrics change, so an unchanged label is not reshaped each frame.
// With bestFit on, a label whose text does not fit its box at fontSize is laid out (and drawn) at
// the largest whole size down to minFontSize at which it does; below that it stays at
// minFontSize and may overflow.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text_layout.h"

namespace engine::ui {

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };

// A label's characters and their layout, as drawn and hit-tested.
struct LaidOutText {
  std::vector<StyledChar> chars;
  TextLayout layout;
};

class TextGraphic : public Graphic, public LayoutSource {
 public:
  std::string text;
  float fontSize = 14;
  TextAnchor alignment = TextAnchor::UpperLeft;
  bool richText = true;
  bool wordWrap = true;
  bool overflow = false;  // text may run past its box
  FontStyle fontStyle = FontStyle::Normal;
  bool bestFit = false;
  float minFontSize = 10;
  const TextMetrics* metrics = nullptr;  // null: TextMetrics::Default()

  // The size the text is laid out and drawn at: fontSize, or smaller with bestFit.
  float EffectiveFontSize() const;

  // The characters as printed (markup removed when richText is on).
  std::string PrintedText() const;
  std::vector<StyledChar> StyledText() const;
  // Layout inside the current rectangle; coordinates relative to its lower-left corner. The
  // reference holds until the label is next laid out with other settings.
  const TextLayout& CurrentLayout() const { return CurrentText()->layout; }
  std::shared_ptr<const LaidOutText> CurrentText() const;
  float preferredWidth() const;
  float preferredHeight() const;
  // Recomputes at once; measurement is always current here, so this is a no-op kept for callers
  // that ask for an immediate update.
  void ForceMeshUpdate() {}

  LayoutSizes LayoutSizesFor(Axis axis) const override;

 protected:
  const TextMetrics& Metrics() const { return metrics ? *metrics : TextMetrics::Default(); }
  // At the effective size.
  std::shared_ptr<const LaidOutText> LayoutIn(Vector2 box, bool wrap) const;

 private:
  std::shared_ptr<const LaidOutText> LayoutAt(float size, Vector2 box, bool wrap) const;
  // The last best-fit answer and what it was found for.
  struct FittedSize {
    std::string text;
    bool richText = false;
    FontStyle fontStyle = FontStyle::Normal;
    float fontSize = 0, minFontSize = 0;
    Vector2 box;
    bool wrap = false;
    const TextMetrics* metrics = nullptr;
    float size = 0;
  };
  mutable std::optional<FittedSize> fitted_;
  struct CachedLayout {
    std::string text;
    bool richText = false;
    FontStyle fontStyle = FontStyle::Normal;
    float fontSize = 0;
    const TextMetrics* metrics = nullptr;
    TextLayoutSettings settings;
    std::shared_ptr<const LaidOutText> result;
  };
  mutable std::vector<CachedLayout> layouts_;  // most recently used first
};

class Text final : public TextGraphic {
 public:
  std::string_view TypeName() const override { return "engine.ui.Text"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<Text>(*this); }
};

class RichText final : public TextGraphic {
 public:
  std::string_view TypeName() const override { return "engine.ui.RichText"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<RichText>(*this); }

  // The id of the link under a screen point (pixels), or "" when none.
  std::string FindLinkAt(Vector2 screenPoint) const;
};

}  // namespace engine::ui
