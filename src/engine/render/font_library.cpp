#include "engine/render/font_library.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <harfbuzz/hb.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "platform/log.h"

namespace engine::render {
namespace {

struct Face {
  std::string file;
  int index = 0;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  cairo_font_face_t* cairo = nullptr;
  int upem = 1000;
};

constexpr int kStyles = 4;  // regular, bold, italic, bold italic
// Remembered glyph choices; past this many (hostile text can hold any code points) the memory
// starts afresh.
constexpr std::size_t kMaxRememberedGlyphs = 65536;

// One font of the fallback chain: where it is, what it covers, and its face once loaded.
struct Fallback {
  std::string file;
  int index = 0;
  FcCharSet* charset = nullptr;
  int face = -2;  // -2: not loaded yet, -1: unusable
};

int StyleIndex(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

}  // namespace

struct FontLibrary::Impl {
  FT_Library ft = nullptr;
  std::vector<Face> faces;
  int styleFace[kStyles] = {-1, -1, -1, -1};
  std::unordered_map<std::uint64_t, Glyph> glyphs;  // (code point, style) -> glyph
  std::unordered_map<std::string, int> byFile;
  std::vector<Fallback> chain;  // installed fonts, nearest to sans-serif first
  float ascent = 0.8f, descent = 0.2f, lineHeight = 1.0f;

  int Load(const std::string& file, int index) {
    const std::string key = file + "#" + std::to_string(index);
    if (auto it = byFile.find(key); it != byFile.end()) return it->second;
    Face face;
    face.file = file;
    face.index = index;
    if (FT_New_Face(ft, file.c_str(), index, &face.ft) != 0) {
      byFile[key] = -1;
      return -1;
    }
    face.upem = face.ft->units_per_EM > 0 ? face.ft->units_per_EM : 1000;
    hb_blob_t* blob = hb_blob_create_from_file(file.c_str());
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    hb_blob_destroy(blob);
    face.hb = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_font_set_scale(face.hb, face.upem, face.upem);
    face.cairo = cairo_ft_font_face_create_for_ft_face(face.ft, 0);
    faces.push_back(face);
    const int id = static_cast<int>(faces.size()) - 1;
    byFile[key] = id;
    return id;
  }

  // The fallback chain: every installed font in fontconfig's order of nearness to sans-serif,
  // with its coverage, read once; faces load when first needed.
  void BuildChain() {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
    if (!pat) return;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcFontSet* set = FcFontSort(nullptr, pat, FcTrue, nullptr, &result);
    FcPatternDestroy(pat);
    if (!set) return;
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* file = nullptr;
      FcCharSet* charset = nullptr;
      if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) != FcResultMatch)
        continue;
      Fallback entry;
      entry.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &entry.index);
      entry.charset = FcCharSetCopy(charset);
      chain.push_back(std::move(entry));
    }
    FcFontSetDestroy(set);
  }

  // The first font of the chain that covers the character, or -1.
  Glyph FromChain(char32_t codePoint) {
    for (Fallback& entry : chain) {
      if (!FcCharSetHasChar(entry.charset, codePoint)) continue;
      if (entry.face == -2) entry.face = Load(entry.file, entry.index);
      if (entry.face < 0) continue;
      if (const FT_UInt index = FT_Get_Char_Index(faces[entry.face].ft, codePoint))
        return {entry.face, index};
    }
    return {-1, 0};
  }

  // The face fontconfig matches for a pattern.
  int Match(const std::string& pattern) {
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (!pat) return -1;
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return -1;
    FcChar8* file = nullptr;
    int index = 0;
    int id = -1;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &index);
      id = Load(reinterpret_cast<const char*>(file), index);
    }
    FcPatternDestroy(match);
    return id;
  }
};

FontLibrary::FontLibrary(const std::string& family) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->ft) != 0) {
    platform::Log::Error("[FontLibrary] FreeType did not start");
    return;
  }
  FcInit();
  const char* styles[kStyles] = {"", ":weight=bold", ":slant=italic", ":weight=bold:slant=italic"};
  for (int s = 0; s < kStyles; ++s) impl_->styleFace[s] = impl_->Match(family + styles[s]);
  impl_->BuildChain();
  for (int s = 1; s < kStyles; ++s) {
    if (impl_->styleFace[s] < 0) impl_->styleFace[s] = impl_->styleFace[0];
  }
  if (impl_->styleFace[0] < 0) {
    platform::Log::Error("[FontLibrary] no font found for \"" + family + "\"");
    return;
  }
  const FT_Face main = impl_->faces[impl_->styleFace[0]].ft;
  const float upem = static_cast<float>(main->units_per_EM > 0 ? main->units_per_EM : 1000);
  impl_->ascent = static_cast<float>(main->ascender) / upem;
  impl_->descent = -static_cast<float>(main->descender) / upem;
  impl_->lineHeight =
      std::max(static_cast<float>(main->height) / upem, impl_->ascent + impl_->descent);
}

FontLibrary::~FontLibrary() {
  for (Fallback& entry : impl_->chain) FcCharSetDestroy(entry.charset);
  for (Face& face : impl_->faces) {
    hb_font_destroy(face.hb);
    // Cairo may keep the face in its caches: the FreeType face goes with Cairo's last reference.
    static const cairo_user_data_key_t key{};
    FT_Face ft = face.ft;
    if (cairo_font_face_set_user_data(face.cairo, &key, ft, [](void* p) {
          FT_Done_Face(static_cast<FT_Face>(p));
        }) != CAIRO_STATUS_SUCCESS) {
      FT_Done_Face(ft);
    }
    cairo_font_face_destroy(face.cairo);
  }
  // The library itself stays: faces Cairo still caches need it.
}

FontLibrary& FontLibrary::Shared() {
  static FontLibrary* shared = new FontLibrary();  // lives for the process (see the header)
  return *shared;
}

bool FontLibrary::ok() const { return impl_->styleFace[0] >= 0; }

FontLibrary::Glyph FontLibrary::Resolve(char32_t codePoint, bool bold, bool italic) {
  const int style = StyleIndex(bold, italic);
  const std::uint64_t key = (static_cast<std::uint64_t>(codePoint) << 2) | style;
  if (auto it = impl_->glyphs.find(key); it != impl_->glyphs.end()) return it->second;
  Glyph glyph;
  const int own = impl_->styleFace[style];
  if (own >= 0) {
    glyph.face = own;
    glyph.index = FT_Get_Char_Index(impl_->faces[own].ft, codePoint);
    if (glyph.index == 0 && codePoint >= 0x20) {
      if (const Glyph other = impl_->FromChain(codePoint); other.face >= 0) glyph = other;
    }
  }
  if (impl_->glyphs.size() >= kMaxRememberedGlyphs) impl_->glyphs.clear();
  impl_->glyphs.emplace(key, glyph);
  return glyph;
}

hb_font_t* FontLibrary::hbFont(int face) const { return impl_->faces[face].hb; }
cairo_font_face_t* FontLibrary::cairoFace(int face) const { return impl_->faces[face].cairo; }
int FontLibrary::unitsPerEm(int face) const { return impl_->faces[face].upem; }
const std::string& FontLibrary::fileOf(int face) const { return impl_->faces[face].file; }
float FontLibrary::ascent() const { return impl_->ascent; }
float FontLibrary::descent() const { return impl_->descent; }
float FontLibrary::lineHeight() const { return impl_->lineHeight; }

}  // namespace engine::render
