/*
 * Collects layout sizes and writes the resulting placement into RectTransforms. Sizes are gathered
 * from the bottom up: GetLayoutSizes asks an object's sources, and a LayoutGroup answers by asking
 * for the sizes of its children. Placement runs from the top down, with LayoutRebuilder calling
 * SetLayout on a parent before it visits the children.
 */
#include "engine/ui/layout.h"

#include <algorithm>

#include "engine/game_object.h"
#include "engine/ui/aspect_layout.h"

namespace engine::ui {
namespace {

// Zero counts as a set value, so an element can force a size to 0.
float Pick(float elementValue, float sourceValue) {
  return elementValue >= 0 ? elementValue : sourceValue;
}

bool IgnoresLayout(const GameObject& object) {
  auto* element = object.GetComponent<LayoutElement>();
  return element && element->enabled() && element->ignoreLayout;
}

}  // namespace

// The largest source wins, but a set LayoutElement value replaces it even when smaller: sources
// preferring 80 and 120 give 120, and an element value of 50 then gives 50.
LayoutSizes GetLayoutSizes(const RectTransform& rect, Axis axis) {
  LayoutSizes sizes;
  for (const auto& component : rect.gameObject().components()) {
    if (!component->IsAlive() || !component->enabled()) continue;
    if (auto* source = dynamic_cast<const LayoutSource*>(component.get())) {
      const LayoutSizes s = source->LayoutSizesFor(axis);
      sizes.min = std::max(sizes.min, s.min);
      sizes.preferred = std::max(sizes.preferred, s.preferred);
      sizes.flexible = std::max(sizes.flexible, s.flexible);
    }
  }
  if (auto* element = rect.GetComponent<LayoutElement>(); element && element->enabled()) {
    const bool h = axis == Axis::Horizontal;
    sizes.min = Pick(h ? element->minWidth : element->minHeight, sizes.min);
    sizes.preferred = Pick(h ? element->preferredWidth : element->preferredHeight, sizes.preferred);
    sizes.flexible = Pick(h ? element->flexibleWidth : element->flexibleHeight, sizes.flexible);
  }
  const Vector2 size = rect.size();
  sizes.current = axis == Axis::Horizontal ? size.x : size.y;
  return sizes;
}

std::vector<RectTransform*> LayoutGroup::LayoutChildren() const {
  std::vector<RectTransform*> out;
  for (GameObject* child : gameObject().children()) {
    if (!child->activeInHierarchy() || IgnoresLayout(*child)) continue;
    if (auto* rect = child->GetComponent<RectTransform>()) out.push_back(rect);
  }
  return out;
}

LayoutSizes LayoutGroup::LayoutSizesFor(Axis axis) const {
  std::vector<LayoutSizes> children;
  for (auto* child : LayoutChildren()) children.push_back(GetLayoutSizes(*child, axis));
  const bool h = axis == Axis::Horizontal;
  const float pad = h ? padding.left + padding.right : padding.top + padding.bottom;
  const bool control = h ? childControlWidth : childControlHeight;
  const bool expand = h ? childForceExpandWidth : childForceExpandHeight;
  // Only the main axis takes spacing, since across it the children do not follow each other.
  return axis == MainAxis() ? GroupSizesMainAxis(children, pad, spacing, control, expand)
                            : GroupSizesCrossAxis(children, pad, control, expand);
}

void LayoutGroup::SetLayout() {
  auto* own = GetComponent<RectTransform>();
  if (!own) return;
  const auto children = LayoutChildren();
  const Vector2 size = own->size();
  // Horizontal goes first, so the children's new widths are already written when their vertical
  // sizes are requested.
  for (Axis axis : {Axis::Horizontal, Axis::Vertical}) {
    const bool h = axis == Axis::Horizontal;
    std::vector<LayoutSizes> sizes;
    for (auto* child : children) sizes.push_back(GetLayoutSizes(*child, axis));
    const float start = h ? padding.left : padding.top;
    const float inner =
        (h ? size.x - padding.left - padding.right : size.y - padding.top - padding.bottom);
    const float alignment =
        h ? HorizontalFraction(childAlignment) : VerticalFractionFromTop(childAlignment);
    const AxisSettings settings{inner, spacing, h ? childControlWidth : childControlHeight,
                                h ? childForceExpandWidth : childForceExpandHeight, alignment};
    const auto placed =
        axis == MainAxis() ? LayoutMainAxis(sizes, settings) : LayoutCrossAxis(sizes, settings);
    // Positions mark a child's start edge, while anchoredPosition locates its pivot. At position
    // 10 with size 40 and pivot 0.5, x becomes 30. Vertical positions count downwards but y points
    // up, so the same numbers give y = -30.
    for (std::size_t i = 0; i < children.size(); ++i) {
      RectTransform& child = *children[i];
      const float position = start + placed[i].position;
      const float childSize = placed[i].size;
      // Anchored at the group's upper-left corner.
      if (h) {
        child.anchorMin.x = child.anchorMax.x = 0;
        child.sizeDelta.x = childSize;
        child.anchoredPosition.x = position + childSize * child.pivot.x;
      } else {
        child.anchorMin.y = child.anchorMax.y = 1;
        child.sizeDelta.y = childSize;
        child.anchoredPosition.y = -position - childSize * (1 - child.pivot.y);
      }
    }
  }
}

// The order matters: the aspect layout may change this object's own rectangle, the groups then
// size the children from it, and only then can the children lay out their own contents.
void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* root) {
  if (!root || !root->gameObject().activeInHierarchy()) return;
  if (auto* aspect = root->gameObject().GetComponent<AspectLayout>(); aspect && aspect->enabled()) {
    aspect->Apply(*root);
  }
  for (auto* group : root->gameObject().GetComponents<LayoutGroup>()) {
    if (group->enabled()) group->SetLayout();
  }
  // Children that ignore layout are still visited, so their own subtrees get laid out. An inactive
  // child returns at the top of the call.
  for (GameObject* child : root->gameObject().children()) {
    if (auto* rect = child->GetComponent<RectTransform>()) ForceRebuildLayoutImmediate(rect);
  }
}

}  // namespace engine::ui
