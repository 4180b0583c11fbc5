#pragma once
// ItemizeParagraph: splits one paragraph (no "\n" inside) into the runs a shaper takes: maximal
// spans of one bidi level, script, face and style, in logical order. Levels are the Unicode
// bidirectional algorithm's (FriBidi) for a left-to-right paragraph, with the whitespace at the
// paragraph's end put back at the paragraph's level. A character of no script of its own
// (spaces, digits, punctuation, combining marks) takes the script of the character before it
// (at the start, of the first one after it with a script). Faces: a mark or joiner stays in the
// face of the character it follows when that face has it; any other character takes the main
// face of its style when that has it, else the fallback face chosen for the characters of its
// script span the main face lacks (one font for a whole Tamil word, say), else the face of the
// character before it, else a fallback of its own. VisualOrder reorders a line's spans by their
// levels (rule L2).

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/ui/text_layout.h"

namespace engine::ui {

struct TextRun {
  std::size_t begin = 0, end = 0;  // in the paragraph
  int level = 0;                   // odd: right to left
  std::uint32_t script = 0;
  int face = 0;
  bool bold = false, italic = false;
};

// `chars` holds the paragraph's characters, `text` their code points.
std::vector<TextRun> ItemizeParagraph(std::u32string_view text, const StyledChar* chars,
                                      const TextMetrics& metrics);

// The order, left to right, in which spans of the given levels are shown.
std::vector<std::size_t> VisualOrder(const std::vector<int>& levels);

}  // namespace engine::ui
