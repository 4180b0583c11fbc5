// Fuzzes rich-text markup parsing and the layout of its characters. Nothing may crash; a tag or
// an entity never prints more characters than it was written with; without markup every
// character prints as written; every glyph's index names a parsed character.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/ui/text_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace engine::ui;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::u32string characters = DecodeUtf8(text);
  const std::vector<StyledChar> plain = ParseMarkup(text, false);
  if (PrintedText(plain) != EncodeUtf8(characters)) std::abort();
  const std::vector<StyledChar> styled = ParseMarkup(text, true);
  if (styled.size() > characters.size()) std::abort();
  TextLayoutSettings settings;
  settings.boxSize = {120, 40};
  const TextLayout layout = LayoutText(styled, settings, TextMetrics::Default());
  for (const PlacedGlyph& glyph : layout.glyphs)
    if (glyph.index >= styled.size()) std::abort();
  HitTestLink(styled, layout, {10, 10});
  return 0;
}
