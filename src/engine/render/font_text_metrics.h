#pragma once
// FontTextMetrics: text measurement and shaping on the installed fonts of a FontLibrary: the
// main faces of its family and, for what they lack, the library's fallback fonts. Runs are shaped
// with HarfBuzz in their direction and script, with the font's own ligatures, marks and kerning;
// the glyphs and positions shaped are the ones the renderer draws. Advances measures characters one
// by one (kerning on, ligatures off, so every character keeps a width of its own). The line height
// is the main face's (ascender, descender and line gap), the baseline centres ascent and descent in
// it. Glyph ink comes from the outlines (kept per glyph). Main thread only.

#include <cstdint>
#include <vector>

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

  int MainFace(bool bold, bool italic) const override;
  int FallbackFace(std::u32string_view missing, bool bold, bool italic) const override;
  bool FaceHas(int face, char32_t codePoint) const override;
  void Shape(const ui::ShapeRequest& run, std::vector<ui::ShapedGlyph>& out) const override;
  float Baseline(float fontSize) const override;
  ui::Rect GlyphInk(int face, std::uint32_t glyph, float fontSize) const override;
  const void* GlyphSource() const override { return &fonts_; }

 private:
  // Glyph extents and coverage answers, kept in direct-mapped slots by (face, glyph or
  // character): a lookup is one probe, a clash replaces the slot.
  static constexpr std::size_t kSlots = 4096;
  struct Extents {
    std::uint64_t key = ~0ull;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // in font units, y up
  };
  struct Coverage {
    std::uint64_t key = ~0ull;
    bool has = false;
  };
  FontLibrary& fonts_;
  hb_buffer_t* buffer_;
  mutable std::vector<Extents> extents_;
  mutable std::vector<Coverage> coverage_;
};

}  // namespace engine::render
