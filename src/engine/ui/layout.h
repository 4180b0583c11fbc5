#pragma once
// Automatic layout.
// LayoutSource: a component that reports minimum, preferred and flexible sizes (labels, groups).
// LayoutElement: overrides them; a value below 0 is "not set". ignoreLayout takes the object out
// of its parent's group.
// HorizontalLayoutGroup / VerticalLayoutGroup: place the active children with a RectTransform
// (not ignoring layout) in a row or column inside the padding, `spacing` apart, aligned by
// childAlignment; childControlWidth/Height set the children's sizes from their layout sizes,
// childForceExpandWidth/Height make every child take a share of the spare room (see
// layout_math.h). Children are anchored at the group's upper-left corner.
// LayoutRebuilder::ForceRebuildLayoutImmediate lays out a subtree at once, parents first; the
// event system does it for every canvas each frame before pointers are hit-tested; an object's
// AspectLayout places it first (aspect_layout.h).

#include "engine/ui/layout_math.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_component.h"

namespace engine::ui {

class LayoutSource {
 public:
  virtual ~LayoutSource() = default;
  virtual LayoutSizes LayoutSizesFor(Axis axis) const = 0;
};

class LayoutElement final : public UiComponent<LayoutElement> {
 public:
  std::string_view TypeName() const override { return "engine.ui.LayoutElement"; }

  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

struct RectOffset {
  float left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Component, public LayoutSource {
 public:
  RectOffset padding;
  float spacing = 0;
  TextAnchor childAlignment = TextAnchor::UpperLeft;
  bool childControlWidth = true;
  bool childControlHeight = true;
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;

  LayoutSizes LayoutSizesFor(Axis axis) const override;
  // Sizes and places the children.
  void SetLayout();

 protected:
  virtual Axis MainAxis() const = 0;

 private:
  std::vector<RectTransform*> LayoutChildren() const;
};

class HorizontalLayoutGroup final : public LayoutGroup {
 public:
  std::string_view TypeName() const override { return "engine.ui.HorizontalLayoutGroup"; }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<HorizontalLayoutGroup>(*this);
  }

 protected:
  Axis MainAxis() const override { return Axis::Horizontal; }
};

class VerticalLayoutGroup final : public LayoutGroup {
 public:
  std::string_view TypeName() const override { return "engine.ui.VerticalLayoutGroup"; }
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<VerticalLayoutGroup>(*this);
  }

 protected:
  Axis MainAxis() const override { return Axis::Vertical; }
};

// The layout sizes of a UI object on one axis: LayoutElement values where set, else the largest
// of its sources, else 0; `current` is its present size.
LayoutSizes GetLayoutSizes(const RectTransform& rect, Axis axis);

class LayoutRebuilder {
 public:
  static void ForceRebuildLayoutImmediate(RectTransform* root);
};

}  // namespace engine::ui
