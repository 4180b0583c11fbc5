// Fuzzes the character-reference decoder. Nothing may crash; valid UTF-8 stays valid UTF-8; no
// reference makes the text longer; text without '&' comes out unchanged.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/html_entities.h"
#include "base/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string decoded = platform::Html::DecodeCharacterReferences(text);
  if (decoded.size() > text.size()) std::abort();
  if (platform::Text::IsValidUtf8(text) && !platform::Text::IsValidUtf8(decoded)) std::abort();
  if (text.find('&') == std::string_view::npos && decoded != text) std::abort();
  return 0;
}
