#pragma once
// Decoding HTML character references in UTF-8 text.
//
// A reference must end with ';': "&name;" for the HTML 4 names (the markup-significant ones,
// the whole Latin-1 set, and the special and common symbol names: dashes, quotes, bullets,
// ellipsis, euro, trade, arrows, card suits), "&#123;" decimal and "&#x1F600;" hexadecimal
// ('x' in either case). A reference that is unknown, unterminated, names no scalar value
// (0, a surrogate, above U+10FFFF) or is too long is left as written. Decoding is one pass: the
// output of one reference is never read again, so "&amp;lt;" becomes "&lt;".

#include <string>
#include <string_view>

namespace platform::Html {

std::string DecodeCharacterReferences(std::string_view text);

}  // namespace platform::Html
