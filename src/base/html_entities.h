#pragma once
// Decoding HTML character references in UTF-8 text, as a browser shows them.
//
// A reference ends with ';' at most 32 characters after its '&': "&name;" for the HTML 4 names
// and "&apos;" (names match case-sensitively), "&#123;" decimal and "&#x1F600;" hexadecimal ('x'
// in either case, any number of leading zeros). A numeric reference to 0x80-0x9F gives the
// windows-1252 character of that byte ("&#150;" is U+2013); one to NUL, to another control
// character than tab and line feed, to a surrogate or past U+10FFFF gives U+FFFD. An unknown
// name, a reference without digits, one with other characters, and one not closed by ';' within
// 32 characters stay as written. Decoding is one pass in time linear in the text: the output of
// a reference is never read again, so "&amp;lt;" becomes "&lt;".

#include <string>
#include <string_view>

namespace platform::Html {

// Characters between '&' and ';' at most.
inline constexpr std::size_t kMaxReferenceLength = 32;

std::string DecodeCharacterReferences(std::string_view text);

}  // namespace platform::Html
