/*
 * Checks the layout arithmetic on plain numbers, without a scene. Main-axis placement puts
 * children one after another, cross-axis placement fits each on its own, and the group functions
 * total what the children need plus padding.
 */
#include "engine/ui/layout_math.h"

#include <gtest/gtest.h>

namespace engine::ui {
namespace {

using P = AxisPlacement;

TEST(LayoutMathTest, MainAxisPreferredSpacingAndAlignment) {
  const std::vector<LayoutSizes> children = {{0, 40, 0, 5}, {0, 60, 0, 5}};
  // 200 of room, 10 spacing: 110 used, 90 left; centred -> starts at 45.
  auto placed = LayoutMainAxis(children, {200, 10, true, false, 0.5f});
  EXPECT_EQ(placed, (std::vector<P>{{45, 40}, {95, 60}}));
  placed = LayoutMainAxis(children, {200, 10, true, false, 1});
  EXPECT_EQ(placed[0].position, 90);
  // Not controlled: children keep their own sizes.
  placed = LayoutMainAxis(children, {200, 10, false, false, 0});
  EXPECT_EQ(placed, (std::vector<P>{{0, 5}, {15, 5}}));
}

TEST(LayoutMathTest, MainAxisExpandsFlexibleAndShrinksTowardsMinimum) {
  const std::vector<LayoutSizes> children = {{20, 40, 0, 0}, {20, 60, 0, 0}};
  // Force-expand: 90 extra shared equally.
  auto placed = LayoutMainAxis(children, {200, 10, true, true, 0.5f});
  // The preferred 100 out of 190 leaves 90, so each child gains 45 and no slack remains for the
  // 0.5 alignment to shift.
  EXPECT_EQ(placed, (std::vector<P>{{0, 85}, {95, 105}}));
  // Only 70 of room for preferred 100 (minimum 40): halfway between.
  placed = LayoutMainAxis(children, {80, 10, true, false, 0});
  // (70 - 40) / (100 - 40) = 0.5, giving 20 + 10 and 20 + 20.
  EXPECT_EQ(placed, (std::vector<P>{{0, 30}, {40, 40}}));
  // Below the minimum: minimum sizes overflow.
  placed = LayoutMainAxis(children, {30, 10, true, false, 0});
  EXPECT_EQ(placed, (std::vector<P>{{0, 20}, {30, 20}}));
  // A flexible weight of 3 against 1.
  const std::vector<LayoutSizes> weighted = {{0, 0, 1, 0}, {0, 0, 3, 0}};
  placed = LayoutMainAxis(weighted, {100, 0, true, false, 0});
  EXPECT_EQ(placed, (std::vector<P>{{0, 25}, {25, 75}}));
}

TEST(LayoutMathTest, CrossAxisAndGroupSizes) {
  const std::vector<LayoutSizes> children = {{0, 58, 0, 10}, {30, 20, 1, 10}};
  auto placed = LayoutCrossAxis(children, {504, 0, true, false, 0.5f});
  // Without flexible weight the first child stays 58 wide, at (504 - 58) / 2; the second's weight
  // makes it fill.
  EXPECT_EQ(placed, (std::vector<P>{{223, 58}, {0, 504}}));
  placed = LayoutCrossAxis(children, {504, 0, true, true, 0.5f});
  EXPECT_EQ(placed[0], (P{0, 504}));
  placed = LayoutCrossAxis(children, {100, 0, false, false, 1});
  EXPECT_EQ(placed[0], (P{90, 10}));

  auto main = GroupSizesMainAxis(children, 48, 16, true, false);
  EXPECT_EQ(main.min, 48 + 30 + 16);
  // The second child's minimum of 30 exceeds its preferred 20, so 30 counts here.
  EXPECT_EQ(main.preferred, 48 + 58 + 30 + 16);
  EXPECT_EQ(main.flexible, 1);
  auto cross = GroupSizesCrossAxis(children, 56, true, false);
  // Across the axis the largest child counts, not the sum.
  EXPECT_EQ(cross.preferred, 56 + 58);
}

}  // namespace
}  // namespace engine::ui
