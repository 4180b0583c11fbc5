/*
 * Splits a paragraph into runs that share direction level, script, font face and style, and
 * computes the left-to-right order of levelled items. ItemizeParagraph works per character in
 * logical order: levels, then scripts, then faces, which are chosen within spans of one script and
 * style, and finally merges equal neighbours into runs. `chars` must hold an entry for each
 * character of `text`, as both are read with the same index. VisualOrder is separate and needs
 * only the levels.
 */
#include "engine/ui/text_itemizer.h"

#include <fribidi.h>
#include <harfbuzz/hb.h>

#include <algorithm>
#include <string>

namespace engine::ui {
namespace {

// Whether a character can make a left-to-right paragraph reorder: the right-to-left and
// Arabic-number blocks and the right-to-left controls. A paragraph without any keeps every
// character at level 0 (its numbers take the paragraph's direction).
bool MayReorder(char32_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) ||
         (c >= 0xFE70 && c <= 0xFEFF) || (c >= 0x10800 && c <= 0x10FFF) ||
         (c >= 0x1E800 && c <= 0x1EFFF) || c == 0x200F || c == 0x202B || c == 0x202E ||
         c == 0x2067 || c == 0x2068;
}
// At most this many different characters of a span decide its fallback face.
constexpr std::size_t kMaxMissing = 64;

bool IsWhitespace(char32_t c) {
  return c == U' ' || c == U'\t' || c == 0x3000 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x205F;
}

std::vector<int> BidiLevels(std::u32string_view text) {
  std::vector<int> levels(text.size(), 0);
  // Skips FriBidi altogether for text that cannot reorder.
  if (std::none_of(text.begin(), text.end(), MayReorder)) return levels;
  const auto length = static_cast<FriBidiStrIndex>(text.size());
  const auto* str = reinterpret_cast<const FriBidiChar*>(text.data());
  std::vector<FriBidiCharType> types(text.size());
  std::vector<FriBidiBracketType> brackets(text.size());
  std::vector<FriBidiLevel> raw(text.size());
  fribidi_get_bidi_types(str, length, types.data());
  // Bracket types are derived from the bidi types, and the level computation needs both, so this
  // order is fixed.
  fribidi_get_bracket_types(str, length, types.data(), brackets.data());
  // The paragraph direction is fixed as left to right, not detected from the text; the trailing
  // reset to level 0 below relies on that.
  FriBidiParType direction = FRIBIDI_PAR_LTR;
  if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &direction,
                                          raw.data()) == 0)
    return levels;  // out of memory: left to right
  for (std::size_t i = 0; i < text.size(); ++i) levels[i] = raw[i];
  // Whitespace (and isolates) at the end of the paragraph read at its level.
  for (std::size_t i = text.size(); i > 0; --i) {
    const FriBidiCharType t = types[i - 1];
    if (!IsWhitespace(text[i - 1]) && !FRIBIDI_IS_ISOLATE(t) && !FRIBIDI_IS_EXPLICIT_OR_BN(t))
      break;
    levels[i - 1] = 0;
  }
  return levels;
}

bool Attaches(hb_unicode_funcs_t* unicode, char32_t c) {
  // Their general category is format, not mark, so the switch below would miss them.
  if (c == 0x200C || c == 0x200D) return true;  // joiners
  switch (hb_unicode_general_category(unicode, c)) {
    case HB_UNICODE_GENERAL_CATEGORY_NON_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_SPACING_MARK:
    case HB_UNICODE_GENERAL_CATEGORY_ENCLOSING_MARK:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<TextRun> ItemizeParagraph(std::u32string_view text, const StyledChar* chars,
                                      const TextMetrics& metrics) {
  std::vector<TextRun> runs;
  const std::size_t n = text.size();
  if (n == 0) return runs;
  hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
  const std::vector<int> levels = BidiLevels(text);

  std::vector<hb_script_t> scripts(n);
  hb_script_t last = HB_SCRIPT_INVALID;
  for (std::size_t i = 0; i < n; ++i) {
    const hb_script_t own = hb_unicode_script(unicode, text[i]);
    const bool neutral =
        own == HB_SCRIPT_COMMON || own == HB_SCRIPT_INHERITED || own == HB_SCRIPT_UNKNOWN;
    if (!neutral) {
      // Neutral characters take the script before them; those at the start have none, so they are
      // filled in once the first real script appears. In "1 a" the digit and the space both become
      // Latin. Text with no real script stays Common.
      if (last == HB_SCRIPT_INVALID) std::fill(scripts.begin(), scripts.begin() + i, own);
      last = own;
    }
    scripts[i] = last == HB_SCRIPT_INVALID ? HB_SCRIPT_COMMON : last;
  }

  std::vector<int> faces(n);
  std::vector<bool> inMain(n);
  std::u32string missing;
  for (std::size_t begin = 0; begin < n;) {
    // A span of one script and style, and the fallback for what its main face lacks.
    const TextStyle& style = chars[begin].style;
    auto sameSpan = [&](std::size_t i) {
      return scripts[i] == scripts[begin] && chars[i].style.bold == style.bold &&
             chars[i].style.italic == style.italic;
    };
    std::size_t end = begin + 1;
    while (end < n && sameSpan(end)) ++end;
    const int main = metrics.MainFace(style.bold, style.italic);
    missing.clear();
    for (std::size_t i = begin; i < end; ++i) {
      // Remembered for the second loop, which can choose faces only once the whole span's missing
      // characters are known.
      inMain[i] = metrics.FaceHas(main, text[i]);
      if (!inMain[i] && missing.size() < kMaxMissing &&
          missing.find(text[i]) == std::u32string::npos)
        missing += text[i];
    }
    // One lookup for all missing characters together favours a single fallback face over a change
    // of face between neighbours.
    const int spanFallback =
        missing.empty() ? -1 : metrics.FallbackFace(missing, style.bold, style.italic);
    for (std::size_t i = begin; i < end; ++i) {
      const char32_t c = text[i];
      // Reset at each span start, so a face is not carried over from another script or style.
      const int previous = i > begin ? faces[i - 1] : -1;
      // Tested before the main face: a mark or joiner stays in its base's face even when the main
      // face has it, since a change of face would split the run between them.
      if (previous >= 0 && Attaches(unicode, c) && metrics.FaceHas(previous, c)) {
        faces[i] = previous;
      } else if (inMain[i]) {
        faces[i] = main;
      } else if (spanFallback >= 0 && metrics.FaceHas(spanFallback, c)) {
        faces[i] = spanFallback;
      } else if (previous >= 0 && metrics.FaceHas(previous, c)) {
        faces[i] = previous;
      } else {
        const int own =
            metrics.FallbackFace(std::u32string_view(&text[i], 1), style.bold, style.italic);
        // When no face has the character it is left to the main face, so each character ends up
        // with a face.
        faces[i] = own >= 0 ? own : main;
      }
    }
    begin = end;
  }

  for (std::size_t i = 0; i < n; ++i) {
    const TextStyle& style = chars[i].style;
    if (!runs.empty()) {
      TextRun& run = runs.back();
      // `end` is exclusive, and the runs cover the paragraph without gaps: "abc" followed by a
      // bold "d" gives 0 to 3 and 3 to 4.
      if (run.level == levels[i] && run.script == scripts[i] && run.face == faces[i] &&
          run.bold == style.bold && run.italic == style.italic) {
        run.end = i + 1;
        continue;
      }
    }
    runs.push_back({i, i + 1, levels[i], scripts[i], faces[i], style.bold, style.italic});
  }
  return runs;
}

std::vector<std::size_t> VisualOrder(const std::vector<int>& levels) {
  std::vector<std::size_t> order(levels.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  if (levels.empty()) return order;
  const int highest = *std::max_element(levels.begin(), levels.end());
  // Starting above the highest level means that the loop below does nothing when no level is odd.
  int lowestOdd = highest + 1;
  for (int l : levels)
    if (l % 2 == 1) lowestOdd = std::min(lowestOdd, l);
  // Reverses each stretch at or above the level, from the highest down to the lowest odd one.
  // Levels 0 1 2 2 0 become order 0 1 3 2 4 at level 2, then 0 2 3 1 4 at level 1, so the level 2
  // pair reads forwards again inside the reversed stretch.
  for (int level = highest; level >= lowestOdd; --level) {
    for (std::size_t i = 0; i < order.size();) {
      // Looked up through `order`, because earlier rounds have already moved items.
      if (levels[order[i]] < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < order.size() && levels[order[j]] >= level) ++j;
      std::reverse(order.begin() + static_cast<std::ptrdiff_t>(i),
                   order.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  return order;
}

}  // namespace engine::ui
