#pragma once
// LineBreakOpportunities: where a line may break inside a paragraph by the Unicode line breaking
// algorithm (UAX #14, libunibreak): out[i] is true when a line may start at character i
// (0 < i < size). out[0] is false.

#include <string_view>
#include <vector>

namespace engine::ui {

std::vector<bool> LineBreakOpportunities(std::u32string_view text);

}  // namespace engine::ui
