#pragma once
// Text helpers shared by every subsystem. Text is UTF-8 in std::string.
//
// White space is the Unicode White_Space set (U+0009-000D, U+0020, U+0085, U+00A0, U+1680,
// U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000); IsBlank and Trim use it.
//
// Casing never depends on the process locale. It uses the simple one-to-one Unicode mappings of
// ASCII, Latin-1, Latin Extended-A, Greek and the basic Cyrillic block; every other code point
// (and the Turkish dotted and dotless i, U+0130/U+0131, and the long s, U+017F) is left as it is,
// so "tie" upper-cases to "TIE" whatever the locale. The ignore-case comparisons compare the
// upper-cased forms code point by code point; invalid UTF-8 bytes compare as themselves.
//
// FromUtf8Bytes turns outside bytes into text: one leading byte-order mark is dropped and every
// invalid sequence becomes U+FFFD. PercentDecode is RFC 3986 unescaping ("+" stays "+"; a
// malformed escape, or escapes that do not decode to valid UTF-8, stay as written).
// ParseAbsoluteUrl splits an absolute URL into its parts, or gives nothing for other text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::Text {

bool IsWhiteSpace(char32_t codePoint);

// Absent, empty or white space only.
bool IsBlank(std::string_view text);
bool IsBlank(const std::optional<std::string>& text);
inline bool IsBlank(const std::string& text) { return IsBlank(std::string_view(text)); }
inline bool IsBlank(const char* text) { return text == nullptr || IsBlank(std::string_view(text)); }

std::string Trim(std::string_view text);
std::string TrimStart(std::string_view text);
std::string TrimEnd(std::string_view text);
// An absent text trims to the empty text.
std::string Trim(const std::optional<std::string>& text);
inline std::string Trim(const std::string& text) { return Trim(std::string_view(text)); }
inline std::string Trim(const char* text) { return text ? Trim(std::string_view(text)) : ""; }

std::string ToUpperInvariant(std::string_view text);
std::string ToLowerInvariant(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);
bool ContainsIgnoreCase(std::string_view text, std::string_view fragment);

// One UTF-8 sequence decoded at `index` (< text.size()): its code point, or kInvalidCodePoint
// when ill-formed, and the bytes it spans (for an ill-formed one, its maximal ill-formed subpart).
inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;
struct Utf8Sequence {
  char32_t codePoint;
  std::size_t length;
};
Utf8Sequence DecodeUtf8At(std::string_view text, std::size_t index);
// Appends a code point (at most U+10FFFF) as UTF-8.
void AppendUtf8(std::string& out, char32_t codePoint);

// Text is cut by characters, never inside a UTF-8 sequence: a character is one code point, or
// one ill-formed sequence (as DecodeUtf8At reads it). The First/Last forms give all of `text`
// when it is shorter.
std::size_t CountCharacters(std::string_view text);
std::string_view FirstCharacters(std::string_view text, std::size_t count);
std::string_view LastCharacters(std::string_view text, std::size_t count);

// Bytes from outside (files, network) as UTF-8 text.
std::string FromUtf8Bytes(std::string_view bytes);
// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view bytes);

std::string PercentDecode(std::string_view text);

struct UrlParts {
  std::string scheme;         // lower case, without ":"
  std::string userInfo;       // without "@"
  std::string host;           // lower case; IPv6 literals keep their brackets
  std::optional<int> port;    // only when the URL names one
  std::string path;           // as written ("" when the URL has none)
  std::string query;          // with its leading "?", or ""
  std::string fragment;       // with its leading "#", or ""
  bool hasAuthority = false;  // the URL has "//" after the scheme
};

// Leading and trailing white space is ignored. Nothing for a relative reference, a malformed
// scheme, authority or port, or text with control characters.
std::optional<UrlParts> ParseAbsoluteUrl(std::string_view url);

// Whether a host names this machine: "localhost", an IPv4 loopback (127.0.0.0/8) or 0.0.0.0, or
// an IPv6 loopback or unspecified address in any spelling ("::1", "0:0:0:0:0:0:0:1",
// "::ffff:127.0.0.1", ...), bracketed or not; letter case is ignored.
bool IsLocalHost(std::string_view host);

}  // namespace platform::Text
