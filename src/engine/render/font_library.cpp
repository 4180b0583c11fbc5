#include "engine/render/font_library.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <harfbuzz/hb.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/log.h"
#include "engine/render/cairo_library.h"

namespace engine::render {
namespace {

// A loaded face. FreeType and HarfBuzz read the same mapping of the file (the blob).
struct Face {
  std::string file;
  int index = 0;
  hb_blob_t* blob = nullptr;
  FT_Face ft = nullptr;
  hb_font_t* hb = nullptr;
  cairo_font_face_t* cairo = nullptr;  // made when the face is first drawn
  int upem = 1000;
};

constexpr int kStyles = 4;  // regular, bold, italic, bold italic
constexpr int kUnresolved = -2;
// Remembered glyph choices; past this many (hostile text can hold any code points) the memory
// starts afresh.
constexpr std::size_t kMaxRememberedGlyphs = 65536;
// Fallback choices for runs, by the characters they lack, kept the same way; only the first
// characters of a run count.
constexpr std::size_t kMaxRememberedCoverings = 4096;
constexpr std::size_t kMaxCoveringChars = 64;

// The default family's files where fonts-dejavu-core (and -extra, for the obliques) put them,
// by style: what fontconfig matches for the family there, found without reading its
// configuration and cache.
constexpr const char* kDefaultFamilyFiles[kStyles] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
};
constexpr const char* kStylePatterns[kStyles] = {"", ":weight=bold", ":slant=italic",
                                                 ":weight=bold:slant=italic"};

// One font of the fallback chain: where it is, what it covers, and its face once loaded.
struct Fallback {
  std::string file;
  int index = 0;
  FcCharSet* charset = nullptr;
  int face = kUnresolved;  // or -1: unusable
};

int StyleIndex(bool bold, bool italic) { return (bold ? 1 : 0) + (italic ? 2 : 0); }

// Cairo may keep a face in its caches past the library: the FreeType face and its file mapping
// go with Cairo's last reference.
struct CairoHeld {
  FT_Face ft;
  hb_blob_t* blob;
};

// One FreeType library for the process, started on first use: faces Cairo still caches after
// their FontLibrary is gone need it.
FT_Library ProcessFreetype() {
  static FT_Library library = [] {
    FT_Library started = nullptr;
    if (FT_Init_FreeType(&started) == 0) return started;
    platform::Log::Error("[FontLibrary] FreeType did not start");
    return static_cast<FT_Library>(nullptr);
  }();
  return library;
}

void ReleaseFace(FT_Face ft, hb_blob_t* blob) {
  FT_Done_Face(ft);
  hb_blob_destroy(blob);
}

}  // namespace

struct FontLibrary::Impl {
  std::string family;
  FT_Library ft = nullptr;
  bool freetypeTried = false;
  bool fontconfigStarted = false;
  bool chainRead = false;
  std::vector<Face> faces;
  int styleFace[kStyles] = {kUnresolved, kUnresolved, kUnresolved, kUnresolved};
  std::unordered_map<std::uint64_t, Glyph> glyphs;  // (code point, style) -> glyph
  std::unordered_map<std::string, int> byFile;
  std::unordered_map<std::u32string, int> covering;  // characters -> fallback face
  std::vector<Fallback> chain;                       // installed fonts, nearest to sans-serif first
  float ascent = 0.8f, descent = 0.2f, lineHeight = 1.0f;

  // FreeType starts with the first face (its modules are not touched before).
  bool StartFreetype() {
    if (!freetypeTried) {
      freetypeTried = true;
      ft = ProcessFreetype();
    }
    return ft != nullptr;
  }

  // Maps the file once and opens it in FreeType and HarfBuzz; false when it is no font.
  bool Open(const std::string& file, int index, Face& face) {
    if (!StartFreetype()) return false;
    hb_blob_t* blob = hb_blob_create_from_file_or_fail(file.c_str());
    if (!blob) return false;
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    if (FT_New_Memory_Face(ft, reinterpret_cast<const FT_Byte*>(data), static_cast<FT_Long>(length),
                           index, &face.ft) != 0) {
      hb_blob_destroy(blob);
      return false;
    }
    face.file = file;
    face.index = index;
    face.blob = blob;
    face.upem = face.ft->units_per_EM > 0 ? face.ft->units_per_EM : 1000;
    hb_face_t* hbFace = hb_face_create(blob, static_cast<unsigned>(index));
    face.hb = hb_font_create(hbFace);
    hb_face_destroy(hbFace);
    hb_font_set_scale(face.hb, face.upem, face.upem);
    return true;
  }

  int Add(const std::string& key, Face face) {
    faces.push_back(face);
    const int id = static_cast<int>(faces.size()) - 1;
    byFile[key] = id;
    return id;
  }

  int Load(const std::string& file, int index) {
    const std::string key = file + "#" + std::to_string(index);
    if (auto it = byFile.find(key); it != byFile.end()) return it->second;
    Face face;
    if (!Open(file, index, face)) {
      byFile[key] = -1;
      return -1;
    }
    return Add(key, face);
  }

  // The default family's file for a style, when it is there and FreeType confirms the family
  // and the style; -1 otherwise (then fontconfig decides).
  int KnownFile(int style) {
    if (family != kDefaultFamily) return -1;
    const std::string file = kDefaultFamilyFiles[style];
    const std::string key = file + "#0";
    if (auto it = byFile.find(key); it != byFile.end()) return it->second;
    Face face;
    if (!Open(file, 0, face)) return -1;
    const bool bold = (face.ft->style_flags & FT_STYLE_FLAG_BOLD) != 0;
    const bool italic = (face.ft->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    if (!face.ft->family_name || family != face.ft->family_name ||
        StyleIndex(bold, italic) != style) {
      hb_font_destroy(face.hb);
      ReleaseFace(face.ft, face.blob);
      return -1;
    }
    return Add(key, face);
  }

  void StartFontconfig() {
    if (fontconfigStarted) return;
    fontconfigStarted = true;
    FcInit();
  }

  // The face for a style, found on first use: the regular one first (a style without a face of
  // its own uses it), with the family's vertical metrics.
  int StyleFace(int style) {
    if (styleFace[style] != kUnresolved) return styleFace[style];
    if (!StartFreetype()) return styleFace[style] = -1;
    int id = KnownFile(style);
    if (id < 0) id = Match(family + kStylePatterns[style]);
    if (id < 0 && style != 0) id = StyleFace(0);
    styleFace[style] = id;
    if (style == 0) {
      if (id < 0) {
        platform::Log::Error("[FontLibrary] no font found for \"" + family + "\"");
      } else {
        const FT_Face main = faces[id].ft;
        const float upem = static_cast<float>(main->units_per_EM > 0 ? main->units_per_EM : 1000);
        ascent = static_cast<float>(main->ascender) / upem;
        descent = -static_cast<float>(main->descender) / upem;
        lineHeight = std::max(static_cast<float>(main->height) / upem, ascent + descent);
      }
    }
    return id;
  }

  // The fallback chain: every installed font in fontconfig's order of nearness to sans-serif,
  // with its coverage, read when a character first lacks a glyph; faces load when first needed.
  void ReadChain() {
    if (chainRead) return;
    chainRead = true;
    StartFontconfig();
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
    ReadChain();
    for (Fallback& entry : chain) {
      if (!FcCharSetHasChar(entry.charset, codePoint)) continue;
      if (entry.face == kUnresolved) entry.face = Load(entry.file, entry.index);
      if (entry.face < 0) continue;
      if (const FT_UInt index = FT_Get_Char_Index(faces[entry.face].ft, codePoint))
        return {entry.face, index};
    }
    return {-1, 0};
  }

  // The chain font that has the most of the characters (the first of equals), or -1.
  int MostCovering(std::u32string_view chars) {
    ReadChain();
    int best = -1;
    std::size_t bestCount = 0;
    for (Fallback& entry : chain) {
      std::size_t count = 0;
      for (char32_t c : chars) count += FcCharSetHasChar(entry.charset, c) ? 1 : 0;
      if (count <= bestCount) continue;
      if (entry.face == kUnresolved) entry.face = Load(entry.file, entry.index);
      if (entry.face < 0) continue;
      best = entry.face;
      bestCount = count;
      if (count == chars.size()) break;
    }
    return best;
  }

  // The face fontconfig matches for a pattern.
  int Match(const std::string& pattern) {
    StartFontconfig();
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
  impl_->family = family;
}

FontLibrary::~FontLibrary() {
  for (Fallback& entry : impl_->chain) FcCharSetDestroy(entry.charset);
  for (Face& face : impl_->faces) {
    hb_font_destroy(face.hb);
    if (!face.cairo) {
      ReleaseFace(face.ft, face.blob);
      continue;
    }
    static const cairo_user_data_key_t key{};
    auto* held = new CairoHeld{face.ft, face.blob};
    if (Cairo().font_face_set_user_data(face.cairo, &key, held, [](void* p) {
          auto* done = static_cast<CairoHeld*>(p);
          ReleaseFace(done->ft, done->blob);
          delete done;
        }) != CAIRO_STATUS_SUCCESS) {
      delete held;
      ReleaseFace(face.ft, face.blob);
    }
    Cairo().font_face_destroy(face.cairo);
  }
}

FontLibrary& FontLibrary::Shared() {
  static FontLibrary* shared = new FontLibrary();  // lives for the process (see the header)
  return *shared;
}

bool FontLibrary::ok() const { return impl_->StyleFace(0) >= 0; }

FontLibrary::Glyph FontLibrary::Resolve(char32_t codePoint, bool bold, bool italic) {
  const int style = StyleIndex(bold, italic);
  const std::uint64_t key = (static_cast<std::uint64_t>(codePoint) << 2) | style;
  if (auto it = impl_->glyphs.find(key); it != impl_->glyphs.end()) return it->second;
  Glyph glyph;
  const int own = impl_->StyleFace(style);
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

int FontLibrary::Covering(std::u32string_view chars) {
  chars = chars.substr(0, kMaxCoveringChars);
  if (chars.empty()) return -1;
  const std::u32string key(chars);
  if (auto it = impl_->covering.find(key); it != impl_->covering.end()) return it->second;
  const int face = impl_->MostCovering(chars);
  if (impl_->covering.size() >= kMaxRememberedCoverings) impl_->covering.clear();
  impl_->covering.emplace(key, face);
  return face;
}

int FontLibrary::StyleFace(bool bold, bool italic) {
  return impl_->StyleFace(StyleIndex(bold, italic));
}

std::uint32_t FontLibrary::GlyphIndex(int face, char32_t codePoint) const {
  if (face < 0 || face >= static_cast<int>(impl_->faces.size())) return 0;
  hb_codepoint_t glyph = 0;
  return hb_font_get_nominal_glyph(impl_->faces[face].hb, codePoint, &glyph) ? glyph : 0;
}

hb_font_t* FontLibrary::hbFont(int face) const { return impl_->faces[face].hb; }

cairo_font_face_t* FontLibrary::cairoFace(int face) const {
  Face& f = impl_->faces[face];
  if (!f.cairo) f.cairo = Cairo().ft_font_face_create_for_ft_face(f.ft, 0);
  return f.cairo;
}

int FontLibrary::unitsPerEm(int face) const { return impl_->faces[face].upem; }
const std::string& FontLibrary::fileOf(int face) const { return impl_->faces[face].file; }
float FontLibrary::ascent() const {
  impl_->StyleFace(0);
  return impl_->ascent;
}
float FontLibrary::descent() const {
  impl_->StyleFace(0);
  return impl_->descent;
}
float FontLibrary::lineHeight() const {
  impl_->StyleFace(0);
  return impl_->lineHeight;
}
bool FontLibrary::fontconfigStarted() const { return impl_->fontconfigStarted; }
int FontLibrary::loadedFaces() const { return static_cast<int>(impl_->faces.size()); }

}  // namespace engine::render
