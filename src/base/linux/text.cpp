/*
 * Handles UTF-8 text as raw bytes: decoding, simple case mapping, trimming, counting, repair,
 * percent escapes and URL splitting. The Unicode-aware loops step through DecodeUtf8At and advance
 * by the length it returns, so they agree on where a malformed sequence ends; they differ in what
 * they do with it (pass it through, replace it, stop or refuse). Case-insensitive comparisons fold
 * both sides to UTF-32 first and compare units. ParseAbsoluteUrl and IsLocalHost use ASCII rules
 * for syntax and rely on the same helpers for trimming and comparison. No function keeps state
 * between calls.
 */
#include "base/text.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace platform::Text {

// The caller must pass i < text.size(), since the first byte is read unchecked. The length is at
// least 1 even for bad input, so a loop that adds it always advances. For a malformed sequence it
// covers only the bytes that fitted so far: E2 82 41 gives an invalid result of length 2, and the
// 41 is then decoded on its own as 'A'.
Utf8Sequence DecodeUtf8At(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1};
  std::size_t need;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // With E0, a second byte below A0 would encode a value under 0x800, which has a shorter form.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // The same overlong rule for values under 0x10000; the F4 limit below keeps the result at or
    // under U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kInvalidCodePoint, 1};
  }
  std::size_t k = 1;
  for (; k <= need; ++k) {
    if (i + k >= text.size()) return {kInvalidCodePoint, k};
    const unsigned char b = byte(i + k);
    const unsigned char min = k == 1 ? lo : 0x80, max = k == 1 ? hi : 0xBF;
    // The byte that does not fit is not counted, as it may start a valid sequence itself.
    if (b < min || b > max) return {kInvalidCodePoint, k};
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, k};
}

// Does not check for surrogates or values above U+10FFFF, so cp must already be a valid code
// point. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// Pairs where the upper case is even and the lower case the next odd code point.
bool InEvenOddPairs(char32_t c) {
  // The gaps matter: 0x130, 0x131, 0x138 and 0x149 do not follow the pattern, and 0x178 pairs with
  // 0xFF instead.
  return (c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) ||
         (c >= 0x014A && c <= 0x0177) || (c >= 0x0460 && c <= 0x0481) ||
         (c >= 0x048A && c <= 0x04BF) || (c >= 0x04D0 && c <= 0x052F);
}
// Pairs where the upper case is odd and the lower case the next even code point.
bool InOddEvenPairs(char32_t c) {
  // 0x4C0 and 0x4CF are a pair of their own around the last range, handled separately in both
  // mappings.
  return (c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E) ||
         (c >= 0x04C1 && c <= 0x04CE);
}

// Maps one code point to one code point without regard to language or context; anything outside
// the listed Latin, Greek and Cyrillic ranges comes back unchanged. U+00DF stays as it is, since
// its upper case would need two letters.
char32_t UpperOf(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  if (c < 0x80) return c;
  // 0xF7 is the division sign, which sits among the letters but has no case.
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (InEvenOddPairs(c)) return (c & 1) ? c - 1 : c;
  if (InOddEvenPairs(c)) return (c & 1) ? c : c - 1;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c == 0x3AC) return 0x386;
  // The accented Greek letters do not keep the distance of 32: 0x3AD - 37 = 0x388.
  if (c >= 0x3AD && c <= 0x3AF) return c - 37;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 63;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (c == 0x4CF) return 0x4C0;
  return c;
}

// Inverse of UpperOf except for final sigma: 0x3C2 goes up to 0x3A3, which comes back down as
// 0x3C3 wherever it stands in a word.
char32_t LowerOf(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
  if (c == 0x178) return 0xFF;
  if (InEvenOddPairs(c)) return (c & 1) ? c : c + 1;
  if (InOddEvenPairs(c)) return (c & 1) ? c + 1 : c;
  // 0x3A2 is an unassigned slot, the counterpart of final sigma at 0x3C2.
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return c + 37;
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return c + 63;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c == 0x4C0) return 0x4CF;
  return c;
}

// The two mappings keep ASCII in ASCII and two-byte characters in two bytes, so the output is as
// long as the input and the reserve is enough.
template <class Map>
std::string MapCase(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence d = DecodeUtf8At(text, i);
    if (d.codePoint == kInvalidCodePoint) {
      out.append(text.substr(i, d.length));  // invalid bytes pass through untouched
    } else {
      AppendUtf8(out, map(d.codePoint));
    }
    i += d.length;
  }
  return out;
}

// Upper-cased code points of `text`, invalid bytes as values above the Unicode range.
std::u32string Folded(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Sequence d = DecodeUtf8At(text, i);
    if (d.codePoint == kInvalidCodePoint) {
      // One unit per byte, so a bad byte matches only the same bad byte and never a real
      // character: FF becomes 0x1100FF.
      for (std::size_t k = 0; k < d.length; ++k)
        out += static_cast<char32_t>(0x110000 + static_cast<unsigned char>(text[i + k]));
    } else {
      out += UpperOf(d.codePoint);
    }
    i += d.length;
  }
  return out;
}

// Returns text.size() when the text is empty or all white space; IsBlank and Trim depend on that.
// A malformed sequence counts as content.
std::size_t SkipWhiteSpaceForward(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence d = DecodeUtf8At(text, i);
    if (d.codePoint == kInvalidCodePoint || !IsWhiteSpace(d.codePoint)) break;
    i += d.length;
  }
  return i;
}

// Index one past the last non-white-space code point.
std::size_t SkipWhiteSpaceBackward(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end - 1;
    // Steps back over at most three continuation bytes to find the lead byte of the last
    // character.
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
      --start;
    const Utf8Sequence d = DecodeUtf8At(text, start);
    // The decoded sequence must end exactly at `end`. For the bytes 20 80 the decode at the space
    // has length 1, not 2, so the stray 80 is kept rather than trimmed along with it.
    if (d.codePoint == kInvalidCodePoint || start + d.length != end || !IsWhiteSpace(d.codePoint))
      break;
    end = start;
  }
  return end;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

}  // namespace

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Empty text is blank, and so is a missing value in the overload below.
bool IsBlank(std::string_view text) { return SkipWhiteSpaceForward(text) == text.size(); }
bool IsBlank(const std::optional<std::string>& text) { return !text || IsBlank(*text); }

std::string Trim(std::string_view text) {
  const std::size_t start = SkipWhiteSpaceForward(text);
  // For all-white-space text the backward scan returns 0, which is less than start, so the
  // subtraction below would wrap.
  if (start == text.size()) return {};
  return std::string(text.substr(start, SkipWhiteSpaceBackward(text) - start));
}
std::string TrimStart(std::string_view text) {
  return std::string(text.substr(SkipWhiteSpaceForward(text)));
}
std::string TrimEnd(std::string_view text) {
  return std::string(text.substr(0, SkipWhiteSpaceBackward(text)));
}
std::string Trim(const std::optional<std::string>& text) {
  return text ? Trim(std::string_view(*text)) : std::string();
}

std::string ToUpperInvariant(std::string_view text) { return MapCase(text, UpperOf); }
std::string ToLowerInvariant(std::string_view text) { return MapCase(text, LowerOf); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return Folded(a) == Folded(b); }
// Each folded unit comes from one to four bytes and is decoded from its own bytes only, so the
// first (last) n units of a text lie within its first (last) 4n bytes: only those are folded,
// however long the text. (A sequence cut at the window's edge decodes to units that are not
// among those compared.)
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return Folded(text.substr(0, 4 * prefix.size())).starts_with(Folded(prefix));
}
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  // An empty suffix gives a window of 0; both sides then fold to nothing and the result is true.
  const std::size_t window = 4 * suffix.size();
  return Folded(text.size() > window ? text.substr(text.size() - window) : text)
      .ends_with(Folded(suffix));
}
bool ContainsIgnoreCase(std::string_view text, std::string_view fragment) {
  return Folded(text).find(Folded(fragment)) != std::u32string::npos;
}

// A malformed sequence counts as one character however many bytes it spans, so E2 82 41 counts as
// 2.
std::size_t CountCharacters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) i += DecodeUtf8At(text, i).length;
  return count;
}

// Returns a view into `text`, valid only as long as its bytes are. The cut falls between decoded
// sequences, and a count beyond the end gives the whole text.
std::string_view FirstCharacters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  for (; i < text.size() && count > 0; --count) i += DecodeUtf8At(text, i).length;
  return text.substr(0, i);
}

std::string_view LastCharacters(std::string_view text, std::size_t count) {
  const std::size_t total = CountCharacters(text);
  // The comparison comes first so that total - count cannot wrap below zero.
  return total <= count ? text : text.substr(FirstCharacters(text, total - count).size());
}

// Drops one leading byte order mark and puts a single U+FFFD in place of each malformed sequence,
// so 41 FF 42 becomes A, EF BF BD, B. The result can outgrow the reserve, as one bad byte turns
// into three.
std::string FromUtf8Bytes(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence d = DecodeUtf8At(bytes, i);
    if (d.codePoint == kInvalidCodePoint)
      out += "\xEF\xBF\xBD";
    else
      out.append(bytes.substr(i, d.length));
    i += d.length;
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Sequence d = DecodeUtf8At(bytes, i);
    if (d.codePoint == kInvalidCodePoint) return false;
    i += d.length;
  }
  return true;
}

// Decodes once only: "%2541" gives "%41". A '+' is left alone, and incomplete or non-hex escapes
// are copied as they stand.
std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%' || i + 2 >= text.size() || HexValue(text[i + 1]) < 0 ||
        HexValue(text[i + 2]) < 0) {
      out += text[i++];
      continue;
    }
    // A run of escapes: decode it as bytes, keep the escapes of bytes that are not valid UTF-8.
    std::string bytes;
    // The whole run is gathered before decoding because one character may need several escapes.
    // Raw bytes next to the run are never joined with it.
    const std::size_t runStart = i;
    while (i + 2 < text.size() && text[i] == '%' && HexValue(text[i + 1]) >= 0 &&
           HexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 3;
    }
    for (std::size_t k = 0; k < bytes.size();) {
      const Utf8Sequence d = DecodeUtf8At(bytes, k);
      if (d.codePoint == kInvalidCodePoint) {
        // Byte k of the run came from the three characters at runStart + 3 * k, so the original
        // spelling is restored, hex case included. Moving on by one byte gives each bad byte its
        // own escape: "%E2%82%41" becomes "%E2%82A".
        out.append(text.substr(runStart + 3 * k, 3));
        k += 1;
      } else {
        out.append(bytes.substr(k, d.length));
        k += d.length;
      }
    }
  }
  return out;
}

// Returns nothing when the text has no valid scheme or its authority is malformed. Scheme and host
// are lower-cased (ASCII only); the other parts keep their spelling and are not percent-decoded.
// Query and fragment keep their leading '?' and '#'.
std::optional<UrlParts> ParseAbsoluteUrl(std::string_view url) {
  const std::string trimmed = Trim(url);
  std::string_view rest = trimmed;
  for (char c : rest)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;

  UrlParts parts;
  const std::size_t colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiAlpha(rest[0])) return std::nullopt;
  for (char c : rest.substr(0, colon))
    if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.')
      return std::nullopt;
  parts.scheme = AsciiLower(rest.substr(0, colon));
  rest.remove_prefix(colon + 1);

  // Fragment, then query, are cut from the end first; the rest is authority and path.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    // Cutting the fragment first leaves a '?' behind the '#' in the fragment instead of starting a
    // query.
    parts.fragment = std::string(rest.substr(hash));
    rest = rest.substr(0, hash);
  }
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question));
    rest = rest.substr(0, question);
  }

  if (rest.starts_with("//")) {
    parts.hasAuthority = true;
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    parts.path = slash == std::string_view::npos ? std::string() : std::string(rest.substr(slash));
    // The last '@' divides, so "a@b@host" has user info "a@b" and host "host". The path is already
    // cut off, so an '@' there plays no part.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      parts.userInfo = std::string(authority.substr(0, at));
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority, port;
    if (authority.starts_with('[')) {
      const std::size_t close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      // The brackets stay in the host, and colons inside them are not taken for a port separator.
      host = authority.substr(0, close + 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after[0] != ':') return std::nullopt;
        port = after.substr(1);
      }
    } else if (const std::size_t portColon = authority.rfind(':');
               portColon != std::string_view::npos) {
      host = authority.substr(0, portColon);
      port = authority.substr(portColon + 1);
    }
    for (char c : host)
      if (c == ' ' || c == '\\' || c == '"' || c == '<' || c == '>' || c == '%' || c == '{' ||
          c == '}' || c == '|' || c == '^' || c == '`')
        return std::nullopt;
    if (host.empty() && (parts.scheme == "http" || parts.scheme == "https" ||
                         parts.scheme == "ws" || parts.scheme == "wss"))
      return std::nullopt;
    parts.host = AsciiLower(host);
    // A colon with nothing after it is accepted and leaves the port unset.
    if (!port.empty()) {
      int value = 0;
      // from_chars would accept a leading minus, so the digits are checked first; a number too
      // large for int comes back as its error.
      for (char c : port)
        if (!IsAsciiDigit(c)) return std::nullopt;
      const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
      if (error != std::errc() || end != port.data() + port.size() || value > 65535)
        return std::nullopt;
      parts.port = value;
    }
  } else {
    // Without "//" the remainder is the path, as in "mailto:x"; a scheme with nothing after it is
    // refused.
    if (rest.empty() && parts.query.empty() && parts.fragment.empty()) return std::nullopt;
    parts.path = std::string(rest);
  }
  return parts;
}

bool IsLocalHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (EqualsIgnoreCase(host, "localhost")) return true;
  // inet_pton needs a terminated string, which a view does not promise.
  const std::string text(host);
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
    const std::uint32_t address = ntohl(v4.s_addr);
    return (address >> 24) == 127 || address == 0;
  }
  in6_addr v6{};
  if (::inet_pton(AF_INET6, text.c_str(), &v6) != 1) return false;
  const unsigned char* b = v6.s6_addr;
  const bool zeroPrefix = std::all_of(b, b + 10, [](unsigned char c) { return c == 0; });
  // ::1 and :: themselves, and the IPv4-mapped forms of 127.0.0.0/8 and 0.0.0.0.
  if (zeroPrefix && b[10] == 0 && b[11] == 0 && b[12] == 0 && b[13] == 0 && b[14] == 0 &&
      b[15] <= 1)
    return true;
  return zeroPrefix && b[10] == 0xFF && b[11] == 0xFF &&
         (b[12] == 127 || (b[12] == 0 && b[13] == 0 && b[14] == 0 && b[15] == 0));
}

}  // namespace platform::Text
