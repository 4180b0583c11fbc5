#pragma once
// FontTextMetrics: text measurement on the installed font of a FontLibrary. Runs of characters
// that share a face and style are shaped with HarfBuzz (kerning on, ligatures off, so every
// character keeps a glyph of its own and the renderer draws exactly the glyphs laid out); a
// character the main face lacks is measured in its fallback face. The line height is the main
// face's (ascender, descender and line gap). Main thread only.

#include "engine/render/font_library.h"
#include "engine/ui/text_layout.h"

typedef struct hb_buffer_t hb_buffer_t;

namespace engine::render {

class FontTextMetrics final : public ui::TextMetrics {
 public:
  explicit FontTextMetrics(FontLibrary& fonts = FontLibrary::Shared());
  ~FontTextMetrics() override;
  FontTextMetrics(const FontTextMetrics&) = delete;
  FontTextMetrics& operator=(const FontTextMetrics&) = delete;

  float Advance(char32_t codePoint, float fontSize, bool bold) const override;
  float LineHeight(float fontSize) const override;
  void Advances(const std::vector<ui::StyledChar>& chars, float fontSize,
                float* out) const override;

 private:
  FontLibrary& fonts_;
  hb_buffer_t* buffer_;
};

}  // namespace engine::render
