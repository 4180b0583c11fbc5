#pragma once
// The arithmetic of the horizontal and vertical layout groups, on one axis at a time.
//
// Each child gives its minimum, preferred and flexible sizes (flexible 0: takes no extra space)
// and its current size. Along the main axis the children follow each other with `spacing`:
// a controlled child gets its preferred size when the inner space allows, shrinks towards its
// minimum when it does not, and shares any space left over in proportion to its flexible size
// (force-expand counts every child as at least 1 flexible). Space nobody takes is placed
// according to `alignment` (0 = start, 0.5 = centre, 1 = end). Across the other axis each child
// is sized alone: a controlled child fills the inner size when flexible, else takes
// min(inner, preferred) but never less than its minimum; an uncontrolled child keeps its size.
// Positions are measured from the start edge of the inner space (the left edge, or the top).

#include <span>
#include <vector>

namespace engine::ui {

struct LayoutSizes {
  float min = 0, preferred = 0, flexible = 0, current = 0;
};

struct AxisPlacement {
  float position = 0, size = 0;
  friend bool operator==(const AxisPlacement&, const AxisPlacement&) = default;
};

struct AxisSettings {
  float innerSize = 0;
  float spacing = 0;
  bool controlSize = true;
  bool forceExpand = false;
  float alignment = 0;
};

std::vector<AxisPlacement> LayoutMainAxis(std::span<const LayoutSizes> children,
                                          const AxisSettings& settings);
std::vector<AxisPlacement> LayoutCrossAxis(std::span<const LayoutSizes> children,
                                           const AxisSettings& settings);
// The group's own sizes on an axis, padding included.
LayoutSizes GroupSizesMainAxis(std::span<const LayoutSizes> children, float padding, float spacing,
                               bool controlSize, bool forceExpand);
LayoutSizes GroupSizesCrossAxis(std::span<const LayoutSizes> children, float padding,
                                bool controlSize, bool forceExpand);

}  // namespace engine::ui
