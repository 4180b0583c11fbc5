#include "engine/ui/line_breaks.h"

#include <linebreak.h>

#include <mutex>

namespace engine::ui {

std::vector<bool> LineBreakOpportunities(std::u32string_view text) {
  static std::once_flag started;
  std::call_once(started, init_linebreak);
  std::vector<bool> out(text.size(), false);
  if (text.size() < 2) return out;
  std::vector<char> breaks(text.size());
  set_linebreaks_utf32(reinterpret_cast<const utf32_t*>(text.data()), text.size(), "",
                       breaks.data());
  // breaks[i] tells whether a line may end after character i.
  for (std::size_t i = 1; i < text.size(); ++i)
    out[i] = breaks[i - 1] == LINEBREAK_ALLOWBREAK || breaks[i - 1] == LINEBREAK_MUSTBREAK;
  return out;
}

}  // namespace engine::ui
