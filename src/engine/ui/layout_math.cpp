/*
 * Computes child placements and group sizes on one axis, keeping no state between calls. Placement
 * and group sizing both pass every child through Effective, so a group reports its sizes under the
 * same rules it uses to place its children.
 */
#include "engine/ui/layout_math.h"

#include <algorithm>

namespace engine::ui {
namespace {

// An uncontrolled child has its minimum and preferred sizes pinned to its current size, so it
// cannot shrink. Preferred is raised to at least the minimum, which keeps later interpolation from
// running backwards.
LayoutSizes Effective(const LayoutSizes& child, bool controlSize, bool forceExpand) {
  LayoutSizes s = child;
  if (!controlSize) {
    s.min = s.preferred = child.current;
  }
  s.preferred = std::max(s.preferred, s.min);
  if (forceExpand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

}  // namespace

std::vector<AxisPlacement> LayoutMainAxis(std::span<const LayoutSizes> children,
                                          const AxisSettings& settings) {
  std::vector<LayoutSizes> sizes;
  float totalMin = 0, totalPreferred = 0, totalFlexible = 0;
  for (const auto& child : children) {
    sizes.push_back(Effective(child, settings.controlSize, settings.forceExpand));
    totalMin += sizes.back().min;
    totalPreferred += sizes.back().preferred;
    totalFlexible += sizes.back().flexible;
  }
  // The empty case is separate because size() is unsigned and 0 - 1 would wrap to a huge count.
  const float gaps = children.empty() ? 0 : settings.spacing * (children.size() - 1);
  const float available = settings.innerSize - gaps;
  // Between minimum (0) and preferred (1) sizes when space is short.
  float towardsPreferred = 1;
  // Two children with minimum 20 and preferred 60 in 80 units give (80 - 40) / (120 - 40) = 0.5,
  // so each gets 40. Equal totals skip the division by zero, and below the total minimum the
  // children keep their minimum and overflow.
  if (available < totalPreferred) {
    towardsPreferred =
        totalPreferred > totalMin
            ? std::clamp((available - totalMin) / (totalPreferred - totalMin), 0.f, 1.f)
            : 0;
  }
  const float extra = std::max(available - totalPreferred, 0.0f);
  std::vector<AxisPlacement> out;
  float used = 0;
  for (const auto& s : sizes) {
    float size = s.min + (s.preferred - s.min) * towardsPreferred;
    // With 60 extra, flexible sizes 1 and 2 receive 20 and 40.
    if (settings.controlSize && totalFlexible > 0) size += extra * s.flexible / totalFlexible;
    if (!settings.controlSize) size = s.current;
    out.push_back({0, size});
    used += size;
  }
  used += gaps;
  // Inner size 100 with 60 used and alignment 0.5 starts at 20. Overflowing children start at 0
  // whatever the alignment.
  float position = std::max(settings.innerSize - used, 0.0f) * settings.alignment;
  if (settings.controlSize && totalFlexible > 0) position = 0;
  for (auto& placement : out) {
    placement.position = position;
    position += placement.size + settings.spacing;
  }
  return out;
}

std::vector<AxisPlacement> LayoutCrossAxis(std::span<const LayoutSizes> children,
                                           const AxisSettings& settings) {
  std::vector<AxisPlacement> out;
  for (const auto& child : children) {
    const LayoutSizes s = Effective(child, settings.controlSize, settings.forceExpand);
    float size = s.current;
    if (settings.controlSize) {
      size = s.flexible > 0 ? std::max(settings.innerSize, s.min)
                            : std::max(std::min(settings.innerSize, s.preferred), s.min);
    }
    // A child larger than the inner size gets a negative offset unless aligned to the start: 120
    // in 100, centred, starts at -10.
    out.push_back({(settings.innerSize - size) * settings.alignment, size});
  }
  return out;
}

LayoutSizes GroupSizesMainAxis(std::span<const LayoutSizes> children, float padding, float spacing,
                               bool controlSize, bool forceExpand) {
  LayoutSizes group{padding, padding, 0, 0};
  for (const auto& child : children) {
    const LayoutSizes s = Effective(child, controlSize, forceExpand);
    group.min += s.min;
    group.preferred += s.preferred;
    // Flexible sizes are not summed; the group reports its most flexible child.
    group.flexible = std::max(group.flexible, s.flexible);
  }
  if (children.size() > 1) {
    group.min += spacing * (children.size() - 1);
    group.preferred += spacing * (children.size() - 1);
  }
  return group;
}

LayoutSizes GroupSizesCrossAxis(std::span<const LayoutSizes> children, float padding,
                                bool controlSize, bool forceExpand) {
  LayoutSizes group{0, 0, 0, 0};
  for (const auto& child : children) {
    const LayoutSizes s = Effective(child, controlSize, forceExpand);
    group.min = std::max(group.min, s.min);
    group.preferred = std::max(group.preferred, s.preferred);
    group.flexible = std::max(group.flexible, s.flexible);
  }
  // Padding is added once, after the maximum: children preferring 30 and 50 with padding 10 give
  // 60.
  group.min += padding;
  group.preferred += padding;
  return group;
}

}  // namespace engine::ui
