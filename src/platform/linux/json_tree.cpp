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

// Bytes that end a plain run inside a string: for the parser, quotation mark, backslash, control
// characters and non-ASCII (checked as UTF-8); for the canonical writer, those it escapes and the
// lead bytes of U+0085, U+2028 and U+2029.
struct ByteClasses {
  bool parseStop[256] = {};
  bool writeStop[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      parseStop[c] = c == '"' || c == '\\' || c < 0x20 || c >= 0x80;
      writeStop[c] = c == '"' || c == '\\' || c < 0x20 || c == 0xC2 || c == 0xE2;
    }
  }
};
constexpr ByteClasses kByteClasses;

// The end of the run of bytes from `i` that `stop` lets through.
inline std::size_t RunEnd(std::string_view s, std::size_t i, const bool (&stop)[256]) {
  const std::size_t n = s.size();
  const char* p = s.data();
  while (i + 4 <= n && !stop[static_cast<unsigned char>(p[i])] &&
         !stop[static_cast<unsigned char>(p[i + 1])] &&
         !stop[static_cast<unsigned char>(p[i + 2])] && !stop[static_cast<unsigned char>(p[i + 3])])
    i += 4;
  while (i < n && !stop[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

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
        const std::size_t end = RunEnd(s_, pos_ + 1, kByteClasses.parseStop);
        out.append(s_.data() + pos_, end - pos_);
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

  // The elements and members of an open array or object collect in a vector kept per depth,
  // whose capacity serves every container at that depth, and move into the token at its close
  // in one allocation of the exact size. Moving a vector keeps its elements in place, so a
  // value being parsed stays put when a deeper level grows the list of vectors.
  template <typename T>
  static std::vector<T>& ScratchAt(std::vector<std::vector<T>>& scratch, int depth) {
    if (scratch.size() <= static_cast<std::size_t>(depth)) scratch.resize(depth + 1);
    return scratch[depth];
  }

  template <typename T>
  static void MoveInto(std::vector<T>& from, std::vector<T>& to) {
    to.reserve(from.size());
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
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
      JsonToken& element = ScratchAt(elementScratch_, depth).emplace_back();
      ParseValue(element, depth);
      SkipSpace();
      if (pos_ >= s_.size()) Fail("unexpected end of text");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        MoveInto(elementScratch_[depth], token.elements);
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
      JsonMember& member = ScratchAt(memberScratch_, depth).emplace_back();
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
    RefuseDuplicates(memberScratch_[depth], objectStart);
    MoveInto(memberScratch_[depth], token.members);
  }

  // Objects of one array usually repeat the same names in the same order: an object whose names
  // are those of the last object checked has no duplicates either, without a sort.
  void RefuseDuplicates(const std::vector<JsonMember>& members, std::size_t objectStart) {
    const std::size_t n = members.size();
    if (n <= 8) {
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
          if (members[i].name == members[j].name) FailDuplicate(objectStart);
      return;
    }
    if (n == lastNames_.size()) {
      std::size_t i = 0;
      while (i < n && members[i].name == lastNames_[i]) ++i;
      if (i == n) return;
    }
    std::vector<std::string_view> names;
    names.reserve(n);
    for (const auto& m : members) names.push_back(m.name);
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) FailDuplicate(objectStart);
    lastNames_.resize(n);
    for (std::size_t i = 0; i < n; ++i) lastNames_[i] = members[i].name;
  }

  [[noreturn]] void FailDuplicate(std::size_t objectStart) {
    pos_ = objectStart;
    Fail("duplicate member name in object");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  std::vector<std::vector<JsonToken>> elementScratch_;
  std::vector<std::vector<JsonMember>> memberScratch_;
  std::vector<std::string> lastNames_;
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
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
  const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
  if (x < 0x80 && y < 0x80) return x < y ? -1 : 1;  // two ASCII characters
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
    const std::size_t end = RunEnd(text, i, kByteClasses.writeStop);
    if (end > i) {
      out.append(text.data() + i, end - i);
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
class Writer {
 public:
  Writer(bool canonical, std::string& out) : canonical_(canonical), out_(out) {}

  void Write(const JsonToken& token) {
    switch (token.kind) {
      case JsonToken::Kind::Null:
        out_ += "null";
        return;
      case JsonToken::Kind::Boolean:
        out_ += token.boolean ? "true" : "false";
        return;
      case JsonToken::Kind::Integer:
        out_ += token.text;
        return;
      case JsonToken::Kind::String:
        WriteCanonicalString(token.text, out_);
        return;
      case JsonToken::Kind::Array: {
        out_ += '[';
        bool first = true;
        for (const auto& element : token.elements) {
          if (!first) out_ += ',';
          first = false;
          Write(element);
        }
        out_ += ']';
        return;
      }
      case JsonToken::Kind::Object:
        return WriteObject(token.members);
      case JsonToken::Kind::Float:
        if (!canonical_) {
          out_ += token.text;
          return;
        }
        break;
    }
    throw InvalidOperationError(
        std::string("Unsupported manifest JSON token type for canonicalization: ") +
        JsonKindName(token.kind));
  }

 private:
  void WriteObject(const std::vector<JsonMember>& members) {
    // The order lives on the stack for a small object: a member's own value may sort again.
    constexpr std::size_t kOnStack = 32;
    const std::size_t n = members.size();
    std::uint32_t onStack[kOnStack];
    std::vector<std::uint32_t> onHeap(n > kOnStack ? n : 0);
    std::uint32_t* order = n > kOnStack ? onHeap.data() : onStack;
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    if (canonical_) Sort(members, order);
    out_ += '{';
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out_ += ',';
      const JsonMember& member = members[order[i]];
      WriteCanonicalString(member.name, out_);
      out_ += ':';
      Write(member.value);
    }
    out_ += '}';
  }

  // Sibling objects usually repeat the same names in the same order: the order found for the
  // last object sorted serves an object with exactly its names.
  void Sort(const std::vector<JsonMember>& members, std::uint32_t* order) {
    const std::size_t n = members.size();
    if (n == lastNames_.size()) {
      std::size_t i = 0;
      while (i < n && members[i].name == lastNames_[i]) ++i;
      if (i == n) {
        std::copy(lastOrder_.begin(), lastOrder_.end(), order);
        return;
      }
    }
    std::sort(order, order + n, [&](std::uint32_t x, std::uint32_t y) {
      return CompareUtf16(members[x].name, members[y].name) < 0;
    });
    lastNames_.resize(n);
    for (std::size_t i = 0; i < n; ++i) lastNames_[i] = members[i].name;
    lastOrder_.assign(order, order + n);
  }

  bool canonical_;
  std::string& out_;
  std::vector<std::string> lastNames_;
  std::vector<std::uint32_t> lastOrder_;
};

void WriteValue(const JsonToken& token, bool canonical, std::string& out) {
  Writer(canonical, out).Write(token);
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
