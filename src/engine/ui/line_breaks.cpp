#include "engine/ui/line_breaks.h"

#include <linebreak.h>

#include <mutex>

namespace engine::ui {

std::vector<bool> LineBreakOpportunities(std::u32string_view text) {
  static std::once_flag started;
  std::call_once(started, init_linebreak);
  std::vector<bool> out(text.size(), false);
  if (text.size() < 2) return out;
  // libunibreak takes U+FFFF for the end of its input (and asserts when it is not): that
  // non-character, and anything no code point, is passed as U+FFFD, which breaks alike.
  std::vector<utf32_t> chars(text.begin(), text.end());
  for (utf32_t& c : chars)
    if (c == 0xFFFF || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  std::vector<char> breaks(text.size());
  set_linebreaks_utf32(chars.data(), chars.size(), "", breaks.data());
  // breaks[i] tells whether a line may end after character i.
  for (std::size_t i = 1; i < text.size(); ++i)
    out[i] = breaks[i - 1] == LINEBREAK_ALLOWBREAK || breaks[i - 1] == LINEBREAK_MUSTBREAK;
  return out;
}

}  // namespace engine::ui
