/*
 * Replaces character references with the UTF-8 bytes of the characters they stand for. The decoder
 * copies plain bytes until it meets '&', cuts out the text up to the next ';' and passes it to the
 * numeric parser if it starts with '#', otherwise to the name lookup. Both return no value for a
 * body they reject, and the decoder then keeps the '&' as plain text.
 */
#include "platform/html_entities.h"

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/text.h"

namespace platform::Html {

namespace {

// U+00A0 to U+00FF in order.
constexpr std::array<std::string_view, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

constexpr std::pair<std::string_view, char32_t> kOthers[] = {
    {"quot", 0x22},     {"amp", 0x26},      {"apos", 0x27},     {"lt", 0x3C},
    {"gt", 0x3E},       {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},
    {"scaron", 0x161},  {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},
    {"tilde", 0x2DC},   {"ensp", 0x2002},   {"emsp", 0x2003},   {"thinsp", 0x2009},
    {"zwnj", 0x200C},   {"zwj", 0x200D},    {"lrm", 0x200E},    {"rlm", 0x200F},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},
    {"sbquo", 0x201A},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},
    {"dagger", 0x2020}, {"Dagger", 0x2021}, {"bull", 0x2022},   {"hellip", 0x2026},
    {"permil", 0x2030}, {"prime", 0x2032},  {"Prime", 0x2033},  {"lsaquo", 0x2039},
    {"rsaquo", 0x203A}, {"euro", 0x20AC},   {"trade", 0x2122},  {"larr", 0x2190},
    {"uarr", 0x2191},   {"rarr", 0x2192},   {"darr", 0x2193},   {"harr", 0x2194},
    {"spades", 0x2660}, {"clubs", 0x2663},  {"hearts", 0x2665}, {"diams", 0x2666}};

constexpr std::size_t kLongestReference = 12;  // "&#x0010FFFF;" and every name fit

// The position in kLatin1 gives the code point, so that table must keep its order and have no
// gaps: "copy" is at index 9, giving 0xA0 + 9 = U+00A9. Matching is case-sensitive, as "dagger"
// and "Dagger" are different characters.
std::optional<char32_t> Named(std::string_view name) {
  for (std::size_t i = 0; i < kLatin1.size(); ++i)
    if (kLatin1[i] == name) return static_cast<char32_t>(0xA0 + i);
  for (const auto& [n, value] : kOthers)
    if (n == name) return value;
  return std::nullopt;
}

// Takes the text after '#': "65" and "x41" both give U+0041. A lone "x", an empty text, a sign or
// a space gives no value.
std::optional<char32_t> Numeric(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) return std::nullopt;
    value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    // Checking after every digit keeps value small enough that the next multiplication cannot
    // overflow 32 bits, however many digits follow.
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return static_cast<char32_t>(value);
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text) {
  std::string out;
  // Enough for the whole result: the shortest reference, such as "&lt;", takes 4 bytes, and a
  // UTF-8 character needs at most 4.
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    const std::size_t end = text.find(';', i + 1);
    // The length counts both '&' and ';', so extra leading zeros can push a valid number over the
    // limit.
    if (end != std::string_view::npos && end - i + 1 <= kLongestReference) {
      const std::string_view body = text.substr(i + 1, end - i - 1);
      const auto value =
          !body.empty() && body.front() == '#' ? Numeric(body.substr(1)) : Named(body);
      if (value) {
        Text::AppendUtf8(out, *value);
        i = end + 1;
        continue;
      }
    }
    // Only the '&' is copied, so a reference starting inside the rejected text is still found:
    // "&&amp;" first fails as "&amp" and then decodes to "&&".
    out += text[i++];
  }
  return out;
}

}  // namespace platform::Html
