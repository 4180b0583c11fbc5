#include "platform/json_tree.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/text.h"

namespace platform {
namespace {

// Decodes one well-formed UTF-8 sequence at `i`; gives its length, or 0 when it is not one.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  const Text::Utf8Sequence sequence = Text::DecodeUtf8At(s, i);
  if (sequence.codePoint == Text::kInvalidCodePoint) return 0;
  cp = sequence.codePoint;
  return sequence.length;
}

void AppendUtf8(char32_t cp, std::string& out) { Text::AppendUtf8(out, cp); }

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  JsonToken ParseRoot() {
    SkipSpace();
    if (pos_ >= s_.size()) Fail("unexpected end of text");
    JsonToken token;
    ParseValue(token, 0);
    return token;  // whatever follows the first value is not examined
  }

 private:
  [[noreturn]] void Fail(const char* what) const {
    throw JsonReaderError("Invalid JSON at offset " + std::to_string(pos_) + ": " + what + ".");
  }

  void SkipSpace() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  void ParseValue(JsonToken& token, int depth) {
    if (pos_ >= s_.size()) Fail("unexpected end of text");
    switch (s_[pos_]) {
      case '{':
        return ParseObject(token, depth + 1);
      case '[':
        return ParseArray(token, depth + 1);
      case '"':
        token.kind = JsonToken::Kind::String;
        return ParseString(token.text);
      case 't':
        return ParseLiteral("true", token, JsonToken::Kind::Boolean, true);
      case 'f':
        return ParseLiteral("false", token, JsonToken::Kind::Boolean, false);
      case 'n':
        return ParseLiteral("null", token, JsonToken::Kind::Null, false);
      default:
        if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return ParseNumber(token);
        Fail("unexpected character");
    }
  }

  void ParseLiteral(std::string_view word, JsonToken& token, JsonToken::Kind kind, bool value) {
    if (s_.substr(pos_, word.size()) != word) Fail("invalid literal");
    pos_ += word.size();
    token.kind = kind;
    token.boolean = value;
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  void ParseNumber(JsonToken& token) {
    const std::size_t start = pos_;
    bool negative = false;
    if (s_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    if (pos_ >= s_.size() || !IsDigit(s_[pos_])) Fail("invalid number");
    const std::size_t digitsStart = pos_;
    if (s_[pos_] == '0') {
      ++pos_;
      if (pos_ < s_.size() && IsDigit(s_[pos_])) Fail("invalid number");
    } else {
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    }
    const std::size_t digitsEnd = pos_;
    bool isFloat = false;
    if (pos_ < s_.size() && s_[pos_] == '.') {
      isFloat = true;
      ++pos_;
      if (pos_ >= s_.size() || !IsDigit(s_[pos_])) Fail("invalid number");
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    }
    if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
      isFloat = true;
      ++pos_;
      if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
      if (pos_ >= s_.size() || !IsDigit(s_[pos_])) Fail("invalid number");
      while (pos_ < s_.size() && IsDigit(s_[pos_])) ++pos_;
    }
    if (isFloat) {
      token.kind = JsonToken::Kind::Float;
      token.text = std::string(s_.substr(start, pos_ - start));
      return;
    }
    token.kind = JsonToken::Kind::Integer;
    std::string_view digits = s_.substr(digitsStart, digitsEnd - digitsStart);
    token.text.clear();
    if (negative && digits != "0") token.text += '-';  // "-0" is zero
    token.text += digits;
  }

  unsigned ReadHex4() {
    if (pos_ + 4 > s_.size()) Fail("invalid escape");
    unsigned value = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[pos_++];
      value <<= 4;
      if (c >= '0' && c <= '9') {
        value |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        value |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        value |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        --pos_;
        Fail("invalid escape");
      }
    }
    return value;
  }

  void ParseString(std::string& out) {
    ++pos_;  // opening quotation mark
    out.clear();
    while (true) {
      if (pos_ >= s_.size()) Fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        ++pos_;
        return;
      }
      if (c < 0x20) Fail("control character in string");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= s_.size()) Fail("unterminated string");
        char e = s_[pos_++];
        switch (e) {
          case '"':
            out += '"';
            break;
          case '\\':
            out += '\\';
            break;
          case '/':
            out += '/';
            break;
          case 'b':
            out += '\b';
            break;
          case 'f':
            out += '\f';
            break;
          case 'n':
            out += '\n';
            break;
          case 'r':
            out += '\r';
            break;
          case 't':
            out += '\t';
            break;
          case 'u':
            AppendEscapedCodePoint(out);
            break;
          default:
            --pos_;
            Fail("invalid escape");
        }
        continue;
      }
      if (c < 0x80) {
        // A run of plain ASCII goes in at once.
        std::size_t end = pos_ + 1;
        while (end < s_.size()) {
          const auto d = static_cast<unsigned char>(s_[end]);
          if (d == '"' || d == '\\' || d < 0x20 || d >= 0x80) break;
          ++end;
        }
        out.append(s_.substr(pos_, end - pos_));
        pos_ = end;
        continue;
      }
      char32_t cp;
      std::size_t length = DecodeUtf8(s_, pos_, cp);
      if (length == 0) Fail("invalid UTF-8 in string");
      out.append(s_.substr(pos_, length));
      pos_ += length;
    }
  }

  // After "\u": one code unit, or a surrogate pair written as two escapes. A surrogate without
  // its partner becomes U+FFFD, which is what encoding such a string as UTF-8 gives.
  void AppendEscapedCodePoint(std::string& out) {
    unsigned unit = ReadHex4();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (s_.substr(pos_, 2) == "\\u") {
        std::size_t save = pos_;
        pos_ += 2;
        unsigned low = ReadHex4();
        if (low >= 0xDC00 && low <= 0xDFFF) {
          AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
          return;
        }
        pos_ = save;  // the next escape stands on its own
      }
      AppendUtf8(0xFFFD, out);
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(0xFFFD, out);
      return;
    }
    AppendUtf8(unit, out);
  }

  void CheckDepth(int depth) const {
    if (depth > kMaxJsonTreeDepth) Fail("nesting deeper than 128 levels");
  }

  void ParseArray(JsonToken& token, int depth) {
    CheckDepth(depth);
    token.kind = JsonToken::Kind::Array;
    ++pos_;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      return;
    }
    while (true) {
      SkipSpace();
      token.elements.emplace_back();
      ParseValue(token.elements.back(), depth);
      SkipSpace();
      if (pos_ >= s_.size()) Fail("unexpected end of text");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        return;
      }
      Fail("expected ',' or ']'");
    }
  }

  void ParseObject(JsonToken& token, int depth) {
    CheckDepth(depth);
    token.kind = JsonToken::Kind::Object;
    const std::size_t objectStart = pos_;
    ++pos_;
    SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      return;
    }
    while (true) {
      SkipSpace();
      if (pos_ >= s_.size()) Fail("unexpected end of text");
      if (s_[pos_] != '"') Fail("expected member name");
      JsonMember& member = token.members.emplace_back();
      ParseString(member.name);
      SkipSpace();
      if (pos_ >= s_.size() || s_[pos_] != ':') Fail("expected ':'");
      ++pos_;
      SkipSpace();
      ParseValue(member.value, depth);
      SkipSpace();
      if (pos_ >= s_.size()) Fail("unexpected end of text");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == '}') {
        ++pos_;
        break;
      }
      Fail("expected ',' or '}'");
    }
    RefuseDuplicates(token, objectStart);
  }

  void RefuseDuplicates(const JsonToken& token, std::size_t objectStart) {
    const auto& members = token.members;
    bool duplicate = false;
    if (members.size() <= 8) {
      for (std::size_t i = 0; i < members.size() && !duplicate; ++i)
        for (std::size_t j = i + 1; j < members.size() && !duplicate; ++j)
          duplicate = members[i].name == members[j].name;
    } else {
      std::vector<std::string_view> names;
      names.reserve(members.size());
      for (const auto& m : members) names.push_back(m.name);
      std::sort(names.begin(), names.end());
      duplicate = std::adjacent_find(names.begin(), names.end()) != names.end();
    }
    if (duplicate) {
      pos_ = objectStart;
      Fail("duplicate member name in object");
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// The first UTF-16 code unit of a code point, and the second (0 for one that needs only one).
void Utf16Units(char32_t cp, unsigned& first, unsigned& second) {
  if (cp < 0x10000) {
    first = cp;
    second = 0;
  } else {
    first = 0xD800 + ((cp - 0x10000) >> 10);
    second = 0xDC00 + ((cp - 0x10000) & 0x3FF);
  }
}

// Decodes the code point at `i`; bytes that are not UTF-8 compare as themselves.
char32_t CodePointAt(std::string_view s, std::size_t i) {
  char32_t cp;
  if (DecodeUtf8(s, i, cp) == 0) return static_cast<unsigned char>(s[i]);
  return cp;
}

}  // namespace

const JsonToken* JsonToken::Find(std::string_view name) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& member : members)
    if (member.name == name) return &member.value;
  return nullptr;
}

const char* JsonKindName(JsonToken::Kind kind) {
  switch (kind) {
    case JsonToken::Kind::Null:
      return "Null";
    case JsonToken::Kind::Boolean:
      return "Boolean";
    case JsonToken::Kind::Integer:
      return "Integer";
    case JsonToken::Kind::Float:
      return "Float";
    case JsonToken::Kind::String:
      return "String";
    case JsonToken::Kind::Array:
      return "Array";
    case JsonToken::Kind::Object:
      return "Object";
  }
  return "Unknown";
}

JsonToken ParseFirstValue(std::string_view text) { return Parser(text).ParseRoot(); }

int CompareUtf16(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  // Back up to the start of the code point in which the texts differ; the bytes before are equal.
  while (i > 0 && (static_cast<unsigned char>(a[i]) & 0xC0) == 0x80) --i;
  unsigned a1, a2, b1, b2;
  Utf16Units(CodePointAt(a, i), a1, a2);
  Utf16Units(CodePointAt(b, i), b1, b2);
  if (a1 != b1) return a1 < b1 ? -1 : 1;
  if (a2 != b2) return a2 < b2 ? -1 : 1;
  // Equal leading code points can only come from bytes that are not UTF-8.
  return a.substr(i) < b.substr(i) ? -1 : 1;
}

void WriteCanonicalString(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Bytes that never need an escape are copied as one run.
    std::size_t end = i;
    while (end < text.size()) {
      const auto d = static_cast<unsigned char>(text[end]);
      if (d == '"' || d == '\\' || d < 0x20 || d == 0xC2 || d == 0xE2) break;
      ++end;
    }
    if (end > i) {
      out.append(text.substr(i, end - i));
      i = end - 1;
      continue;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\r':
        out += "\\r";
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x85) {
      out += "\\u0085";
      ++i;
    } else if (c == 0xE2 && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

namespace {

// Canonical: members sorted, floats refused. Compact: document order, floats as written.
void WriteValue(const JsonToken& token, bool canonical, std::string& out) {
  switch (token.kind) {
    case JsonToken::Kind::Null:
      out += "null";
      return;
    case JsonToken::Kind::Boolean:
      out += token.boolean ? "true" : "false";
      return;
    case JsonToken::Kind::Integer:
      out += token.text;
      return;
    case JsonToken::Kind::String:
      WriteCanonicalString(token.text, out);
      return;
    case JsonToken::Kind::Array: {
      out += '[';
      bool first = true;
      for (const auto& element : token.elements) {
        if (!first) out += ',';
        first = false;
        WriteValue(element, canonical, out);
      }
      out += ']';
      return;
    }
    case JsonToken::Kind::Object: {
      std::vector<const JsonMember*> members;
      members.reserve(token.members.size());
      for (const auto& member : token.members) members.push_back(&member);
      if (canonical)
        std::sort(members.begin(), members.end(), [](const JsonMember* x, const JsonMember* y) {
          return CompareUtf16(x->name, y->name) < 0;
        });
      out += '{';
      bool first = true;
      for (const auto* member : members) {
        if (!first) out += ',';
        first = false;
        WriteCanonicalString(member->name, out);
        out += ':';
        WriteValue(member->value, canonical, out);
      }
      out += '}';
      return;
    }
    case JsonToken::Kind::Float:
      if (!canonical) {
        out += token.text;
        return;
      }
      break;
  }
  throw InvalidOperationError(
      std::string("Unsupported manifest JSON token type for canonicalization: ") +
      JsonKindName(token.kind));
}

}  // namespace

void WriteCanonical(const JsonToken& token, std::string& out) { WriteValue(token, true, out); }

std::string WriteCompact(const JsonToken& token) {
  std::string out;
  WriteValue(token, false, out);
  return out;
}

std::string WriteCanonical(const JsonToken& token) {
  std::string out;
  WriteCanonical(token, out);
  return out;
}

}  // namespace platform
