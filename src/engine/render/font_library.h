#pragma once
// FontLibrary: the app's typeface and a fallback chain for the characters it lacks. The main
// family comes in four styles (regular, bold, italic, bold italic), each found when first used:
// the default family from its Debian files when they are there (FreeType confirms family and
// style), any other family or a missing file through fontconfig's nearest match; a style
// without a face of its own uses the regular one. A character the style's face has no glyph for
// comes from the first font of the fallback chain that covers it (every installed font, in
// fontconfig's order of nearness to sans-serif, read with its coverage when a character first
// needs it), for example a Devanagari letter from a Noto family; the choice is remembered. So
// text the main faces cover never starts fontconfig. A character no installed face covers maps
// to the main face's missing-glyph box. Looking a character up costs a coverage test per chain
// font at most, never a fontconfig match, so text full of odd characters stays cheap.
// Faces are loaded once (one mapping of the file, read by FreeType and HarfBuzz) and kept for
// the life of the process, with their HarfBuzz font (for shaping, in font units) and their
// Cairo font face (for drawing; made when first drawn).
// Shared() is one library for the process: fonts are read-only data, not engine state.
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct hb_font_t hb_font_t;

namespace engine::render {

class FontLibrary {
 public:
  static constexpr const char* kDefaultFamily = "DejaVu Sans";

  explicit FontLibrary(const std::string& family = kDefaultFamily);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  static FontLibrary& Shared();

  // False when no usable regular face was found (then nothing draws and advances are 0).
  bool ok() const;

  struct Glyph {
    int face = 0;             // index into the library's faces
    std::uint32_t index = 0;  // glyph index in that face (0: missing)
  };
  Glyph Resolve(char32_t codePoint, bool bold, bool italic);
  // The face of a style of the main family (-1: none).
  int StyleFace(bool bold, bool italic);
  // The fallback face for characters a main face lacks: the first font of the chain that
  // has them all, else the one that has most (the first 64 characters count); -1 when none
  // has any. Remembered per text.
  int Covering(std::u32string_view chars);
  // The face's glyph for a character (0: it has none).
  std::uint32_t GlyphIndex(int face, char32_t codePoint) const;

  // Per face.
  hb_font_t* hbFont(int face) const;
  cairo_font_face_t* cairoFace(int face) const;
  int unitsPerEm(int face) const;
  const std::string& fileOf(int face) const;
  // The main family's vertical metrics, as fractions of the font size.
  float ascent() const;
  float descent() const;  // positive
  float lineHeight() const;

  // What has been loaded so far, for tests.
  bool fontconfigStarted() const;
  int loadedFaces() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::render
