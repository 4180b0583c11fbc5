#include "base/html_entities.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>

#include "base/text.h"

namespace platform::Html {

namespace {

struct NamedReference {
  std::string_view name;
  char32_t codePoint;
};

constexpr NamedReference kNamed[] = {
#include "base/html_entity_table.inc"
};

static_assert(std::size(kNamed) == 253);

constexpr char32_t kReplacement = 0xFFFD;

// What windows-1252 gives for the bytes 0x80-0x9F; 0 where it defines no character.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

bool IsAsciiAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int DigitValue(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<char32_t> Named(std::string_view name) {
  const auto it = std::lower_bound(
      std::begin(kNamed), std::end(kNamed), name,
      [](const NamedReference& entry, std::string_view n) { return entry.name < n; });
  if (it == std::end(kNamed) || it->name != name) return std::nullopt;
  return it->codePoint;
}

// The character a numeric reference stands for; `digits` follow "#" (with its 'x' for hex).
std::optional<char32_t> Numeric(std::string_view digits) {
  int base = 10;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    base = 16;
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    const int d = DigitValue(c, base);
    if (d < 0) return std::nullopt;
    // Saturates past the Unicode range: every such value gives the replacement character.
    value = std::min<std::uint32_t>(
        value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d), 0x110000);
  }
  if (value >= 0x80 && value <= 0x9F) {
    const char16_t mapped = kWindows1252[value - 0x80];
    return mapped != 0 ? mapped : kReplacement;
  }
  const bool control = value < 0x20 || value == 0x7F;
  if ((control && value != '\t' && value != '\n') || (value >= 0xD800 && value <= 0xDFFF) ||
      value > 0x10FFFF)
    return kReplacement;
  return static_cast<char32_t>(value);
}

}  // namespace

std::string DecodeCharacterReferences(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t amp = text.find('&', i);
    out.append(text.substr(i, amp - i));
    if (amp == std::string_view::npos) break;
    // A reference holds only letters, digits and '#': the look-ahead stops at anything else,
    // and at the length limit, so each character is looked at a bounded number of times.
    std::size_t end = amp + 1;
    while (end < text.size() && end - amp <= kMaxReferenceLength &&
           (IsAsciiAlphanumeric(text[end]) || text[end] == '#'))
      ++end;
    std::optional<char32_t> value;
    if (end < text.size() && text[end] == ';' && end - amp - 1 <= kMaxReferenceLength) {
      const std::string_view body = text.substr(amp + 1, end - amp - 1);
      if (!body.empty()) value = body.front() == '#' ? Numeric(body.substr(1)) : Named(body);
    }
    if (value) {
      Text::AppendUtf8(out, *value);
      i = end + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

}  // namespace platform::Html
