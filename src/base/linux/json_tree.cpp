#include "base/json_tree.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/errors.h"
#include "base/text.h"

namespace platform {
namespace {

using Kind = JsonToken::Kind;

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

// The end of the run of bytes from `i` that the parser's (or the writer's) stop set lets through,
// sixteen bytes at a time where the processor allows.
template <bool kWriter>
std::size_t RunEnd(std::string_view s, std::size_t i) {
  const std::size_t n = s.size();
  const char* p = s.data();
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (i + 16 <= n) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    if constexpr (kWriter) {
      // below 0x20 (unsigned), or a lead byte of the three characters the writer escapes
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xC2))));
      stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xE2))));
    } else {
      // as signed bytes, both control characters and bytes from 0x80 are below 0x20
      stop = _mm_or_si128(stop, _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
    }
    const int mask = _mm_movemask_epi8(stop);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    i += 16;
  }
#endif
  const bool(&stop)[256] = kWriter ? kByteClasses.writeStop : kByteClasses.parseStop;
  while (i < n && !stop[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Reads the first value of a text into a tree's flat list of values, depth first.
class JsonTreeParser {
 public:
  JsonTreeParser(std::string_view text, JsonTree& tree)
      : s_(text), tree_(tree), nodes_(tree.nodes_), arena_(tree.arena_) {}

  // With `copy`, the tree keeps its own copy of the text of the value.
  void ParseRoot(bool copy) {
    if (s_.size() >= std::numeric_limits<std::uint32_t>::max()) Fail("text too long");
    SkipSpace();
    if (pos_ >= s_.size()) Fail("unexpected end of text");
    // About one value per dozen bytes in a manifest; text after the value may be large and is
    // not read, so the guess is capped.
    nodes_.reserve(std::min<std::size_t>(s_.size() / 12 + 4, std::size_t{1} << 16));
    ParseValue(0);
    // Whatever follows the first value is not examined.
    tree_.text_ = s_.substr(0, pos_);
    if (copy) {
      tree_.owned_.assign(s_.begin(), s_.begin() + static_cast<std::ptrdiff_t>(pos_));
      tree_.text_ = std::string_view(tree_.owned_.data(), tree_.owned_.size());
    }
  }

 private:
  using Node = JsonTree::Node;

  [[noreturn]] void Fail(const char* what) const {
    throw JsonReaderError("Invalid JSON at offset " + std::to_string(pos_) + ": " + what + ".");
  }

  // True when there was white space to skip.
  bool SkipSpace() {
    const std::size_t start = pos_;
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
    return pos_ != start;
  }

  std::uint32_t Push(Kind kind, std::size_t offset, std::size_t length, std::uint8_t flags) {
    const auto index = static_cast<std::uint32_t>(nodes_.size());
    Node& node = nodes_.emplace_back();
    node.kind = kind;
    node.flags = flags;
    node.offset = static_cast<std::uint32_t>(offset);
    node.length = static_cast<std::uint32_t>(length);
    node.end = index + 1;
    return index;
  }

  void Close(std::uint32_t index, std::uint8_t flags) {
    Node& node = nodes_[index];
    node.length = static_cast<std::uint32_t>(pos_ - node.offset);
    node.end = static_cast<std::uint32_t>(nodes_.size());
    node.flags = flags;
  }

  // The tree learns where its text is at the end; until then texts are read here.
  std::string_view TextOf(const Node& node) const {
    return std::string_view(
        (node.flags & JsonTree::kInArena ? arena_.data() : s_.data()) + node.offset, node.length);
  }

  bool IsCanonical(std::uint32_t index) const {
    return (nodes_[index].flags & JsonTree::kCanonical) != 0;
  }

  void ParseValue(int depth) {
    if (pos_ >= s_.size()) Fail("unexpected end of text");
    switch (s_[pos_]) {
      case '{':
        return ParseObject(depth + 1);
      case '[':
        return ParseArray(depth + 1);
      case '"':
        return ParseString();
      case 't':
        return ParseLiteral("true", Kind::Boolean, JsonTree::kTrue);
      case 'f':
        return ParseLiteral("false", Kind::Boolean, 0);
      case 'n':
        return ParseLiteral("null", Kind::Null, 0);
      default:
        if (s_[pos_] == '-' || IsDigit(s_[pos_])) return ParseNumber();
        Fail("unexpected character");
    }
  }

  void ParseLiteral(std::string_view word, Kind kind, std::uint8_t flags) {
    if (s_.substr(pos_, word.size()) != word) Fail("invalid literal");
    Push(kind, pos_, word.size(), flags | JsonTree::kCanonical);
    pos_ += word.size();
  }

  void ParseNumber() {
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
      Push(Kind::Float, start, pos_ - start, 0);
    } else if (negative && pos_ - digitsStart == 1 && s_[digitsStart] == '0') {
      Push(Kind::Integer, digitsStart, 1, 0);  // "-0" is zero
    } else {
      Push(Kind::Integer, start, pos_ - start, JsonTree::kCanonical);
    }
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

  // Checks the UTF-8 sequence at pos_ and steps over it; true when it is U+0085, U+2028 or
  // U+2029, which the canonical form escapes.
  bool StepOverUtf8() {
    const Text::Utf8Sequence sequence = Text::DecodeUtf8At(s_, pos_);
    if (sequence.codePoint == Text::kInvalidCodePoint) Fail("invalid UTF-8 in string");
    pos_ += sequence.length;
    return sequence.codePoint == 0x85 || sequence.codePoint == 0x2028 ||
           sequence.codePoint == 0x2029;
  }

  // A string without escapes is its own text in the input; one with an escape is decoded into
  // the arena.
  void ParseString() {
    const std::size_t start = ++pos_;  // after the opening quotation mark
    bool canonical = true;
    while (true) {
      pos_ = RunEnd<false>(s_, pos_);
      if (pos_ >= s_.size()) Fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        Push(Kind::String, start, pos_ - start, canonical ? JsonTree::kCanonical : 0);
        ++pos_;
        return;
      }
      if (c == '\\') return ParseEscapedString(start);
      if (c < 0x20) Fail("control character in string");
      if (StepOverUtf8()) canonical = false;
    }
  }

  // Goes on with a string at its first backslash.
  void ParseEscapedString(std::size_t start) {
    const std::size_t arenaStart = arena_.size();
    arena_.append(s_.data() + start, pos_ - start);
    while (true) {
      if (pos_ >= s_.size()) Fail("unterminated string");
      const auto c = static_cast<unsigned char>(s_[pos_]);
      if (c == '"') {
        Push(Kind::String, arenaStart, arena_.size() - arenaStart, JsonTree::kInArena);
        ++pos_;
        return;
      }
      if (c < 0x20) Fail("control character in string");
      if (c == '\\') {
        ++pos_;
        if (pos_ >= s_.size()) Fail("unterminated string");
        switch (s_[pos_++]) {
          case '"':
            arena_ += '"';
            break;
          case '\\':
            arena_ += '\\';
            break;
          case '/':
            arena_ += '/';
            break;
          case 'b':
            arena_ += '\b';
            break;
          case 'f':
            arena_ += '\f';
            break;
          case 'n':
            arena_ += '\n';
            break;
          case 'r':
            arena_ += '\r';
            break;
          case 't':
            arena_ += '\t';
            break;
          case 'u':
            AppendEscapedCodePoint();
            break;
          default:
            --pos_;
            Fail("invalid escape");
        }
        continue;
      }
      const std::size_t from = pos_;
      if (c < 0x80)
        pos_ = RunEnd<false>(s_, pos_ + 1);  // a run of plain ASCII goes in at once
      else
        StepOverUtf8();
      arena_.append(s_.data() + from, pos_ - from);
    }
  }

  // After "\u": one code unit, or a surrogate pair written as two escapes. A surrogate without
  // its partner becomes U+FFFD, which is what encoding such a string as UTF-8 gives.
  void AppendEscapedCodePoint() {
    unsigned unit = ReadHex4();
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (s_.substr(pos_, 2) == "\\u") {
        std::size_t save = pos_;
        pos_ += 2;
        unsigned low = ReadHex4();
        if (low >= 0xDC00 && low <= 0xDFFF) {
          Text::AppendUtf8(arena_, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          return;
        }
        pos_ = save;  // the next escape stands on its own
      }
      Text::AppendUtf8(arena_, 0xFFFD);
      return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      Text::AppendUtf8(arena_, 0xFFFD);
      return;
    }
    Text::AppendUtf8(arena_, unit);
  }

  void CheckDepth(int depth) const {
    if (depth > kMaxJsonTreeDepth) Fail("nesting deeper than 128 levels");
  }

  void ParseArray(int depth) {
    CheckDepth(depth);
    const std::uint32_t self = Push(Kind::Array, pos_, 0, 0);
    ++pos_;
    bool canonical = !SkipSpace();
    if (pos_ < s_.size() && s_[pos_] == ']') {
      ++pos_;
      Close(self, canonical ? JsonTree::kCanonical : 0);
      return;
    }
    while (true) {
      if (SkipSpace()) canonical = false;
      const auto element = static_cast<std::uint32_t>(nodes_.size());
      ParseValue(depth);
      canonical = canonical && IsCanonical(element);
      if (SkipSpace()) canonical = false;
      if (pos_ >= s_.size()) Fail("unexpected end of text");
      if (s_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (s_[pos_] == ']') {
        ++pos_;
        Close(self, canonical ? JsonTree::kCanonical : 0);
        return;
      }
      Fail("expected ',' or ']'");
    }
  }

  void ParseObject(int depth) {
    CheckDepth(depth);
    const std::size_t objectStart = pos_;
    const std::uint32_t self = Push(Kind::Object, pos_, 0, 0);
    ++pos_;
    bool canonical = !SkipSpace();
    bool sorted = true;  // names strictly ascending, which also rules out duplicates
    std::uint32_t count = 0;
    std::uint32_t previousName = 0;
    if (pos_ < s_.size() && s_[pos_] == '}') {
      ++pos_;
      Close(self, JsonTree::kSorted | (canonical ? JsonTree::kCanonical : 0));
      return;
    }
    while (true) {
      if (SkipSpace()) canonical = false;
      if (pos_ >= s_.size()) Fail("unexpected end of text");
      if (s_[pos_] != '"') Fail("expected member name");
      const auto name = static_cast<std::uint32_t>(nodes_.size());
      ParseString();
      canonical = canonical && IsCanonical(name);
      if (count > 0 && sorted && !Ascending(TextOf(nodes_[previousName]), TextOf(nodes_[name])))
        sorted = false;
      previousName = name;
      if (SkipSpace()) canonical = false;
      if (pos_ >= s_.size() || s_[pos_] != ':') Fail("expected ':'");
      ++pos_;
      if (SkipSpace()) canonical = false;
      const auto value = static_cast<std::uint32_t>(nodes_.size());
      ParseValue(depth);
      canonical = canonical && IsCanonical(value);
      ++count;
      if (SkipSpace()) canonical = false;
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
    if (!sorted) RefuseDuplicates(self, count, objectStart);
    Close(self,
          sorted ? (JsonTree::kSorted | (canonical ? JsonTree::kCanonical : 0)) : std::uint8_t{0});
  }

  // Names that differ in a first ASCII character are ordered by it; the rest by CompareUtf16.
  static bool Ascending(std::string_view a, std::string_view b) {
    if (!a.empty() && !b.empty() && a[0] != b[0] && static_cast<unsigned char>(a[0]) < 0x80 &&
        static_cast<unsigned char>(b[0]) < 0x80)
      return a[0] < b[0];
    return CompareUtf16(a, b) < 0;
  }

  // Objects of one array usually repeat the same names in the same order: an object whose names
  // are those of the last object checked has no duplicates either, without a sort.
  void RefuseDuplicates(std::uint32_t object, std::uint32_t n, std::size_t objectStart) {
    names_.clear();
    for (std::uint32_t i = object + 1, k = 0; k < n; ++k, i = nodes_[i + 1].end)
      names_.push_back(TextOf(nodes_[i]));
    if (n <= 8) {
      for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
          if (names_[i] == names_[j]) FailDuplicate(objectStart);
      return;
    }
    if (n == lastNames_.size() && std::equal(names_.begin(), names_.end(), lastNames_.begin()))
      return;
    lastNames_.assign(names_.begin(), names_.end());
    std::sort(names_.begin(), names_.end());
    if (std::adjacent_find(names_.begin(), names_.end()) != names_.end()) {
      lastNames_.clear();
      FailDuplicate(objectStart);
    }
  }

  [[noreturn]] void FailDuplicate(std::size_t objectStart) {
    pos_ = objectStart;
    Fail("duplicate member name in object");
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  JsonTree& tree_;
  std::vector<Node>& nodes_;
  std::string& arena_;
  std::vector<std::string_view> names_;
  // Copies: the arena may move before the next object is checked.
  std::vector<std::string> lastNames_;
};

namespace {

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
  const Text::Utf8Sequence sequence = Text::DecodeUtf8At(s, i);
  if (sequence.codePoint == Text::kInvalidCodePoint) return static_cast<unsigned char>(s[i]);
  return sequence.codePoint;
}

}  // namespace

JsonToken JsonToken::Find(std::string_view name) const {
  if (kind() != Kind::Object) return {};
  const auto& nodes = tree_->nodes_;
  for (std::uint32_t i = index_ + 1, end = nodes[index_].end; i < end; i = nodes[i + 1].end)
    if (tree_->TextOf(nodes[i]) == name) return JsonToken(tree_, i + 1);
  return {};
}

const char* JsonKindName(JsonToken::Kind kind) {
  switch (kind) {
    case Kind::Null:
      return "Null";
    case Kind::Boolean:
      return "Boolean";
    case Kind::Integer:
      return "Integer";
    case Kind::Float:
      return "Float";
    case Kind::String:
      return "String";
    case Kind::Array:
      return "Array";
    case Kind::Object:
      return "Object";
  }
  return "Unknown";
}

JsonTree ParseFirstValueInPlace(std::string_view text) {
  JsonTree tree;
  JsonTreeParser(text, tree).ParseRoot(false);
  return tree;
}

JsonTree ParseFirstValue(std::string_view text) {
  JsonTree tree;
  JsonTreeParser(text, tree).ParseRoot(true);
  return tree;
}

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
    const std::size_t end = RunEnd<true>(text, i);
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

// Canonical: members sorted, floats refused. Compact: document order, floats as written. Either
// copies a value whose text as read is already canonical, unless told to write everything.
class JsonTreeWriter {
 public:
  static void WriteValue(JsonToken token, bool canonical, bool reuse, std::string& out);

  JsonTreeWriter(const JsonTree& tree, bool canonical, bool reuse, std::string& out)
      : tree_(tree), nodes_(tree.nodes_), canonical_(canonical), reuse_(reuse), out_(out) {}

  void Write(std::uint32_t index) {
    const JsonTree::Node& node = nodes_[index];
    if (reuse_ && (node.flags & JsonTree::kCanonical)) {
      out_ += tree_.SourceOf(node);
      return;
    }
    switch (node.kind) {
      case Kind::Null:
        out_ += "null";
        return;
      case Kind::Boolean:
        out_ += node.flags & JsonTree::kTrue ? "true" : "false";
        return;
      case Kind::Integer:
        out_ += tree_.TextOf(node);
        return;
      case Kind::String:
        WriteCanonicalString(tree_.TextOf(node), out_);
        return;
      case Kind::Array: {
        out_ += '[';
        for (std::uint32_t i = index + 1; i < node.end; i = nodes_[i].end) {
          if (i != index + 1) out_ += ',';
          Write(i);
        }
        out_ += ']';
        return;
      }
      case Kind::Object:
        return WriteObject(index);
      case Kind::Float:
        if (!canonical_) {
          out_ += tree_.TextOf(node);
          return;
        }
        break;
    }
    throw InvalidOperationError(
        std::string("Unsupported manifest JSON token type for canonicalization: ") +
        JsonKindName(node.kind));
  }

 private:
  void WriteObject(std::uint32_t index) {
    const JsonTree::Node& node = nodes_[index];
    // The index of each member's name, in document order, and the order to write them in; both
    // live on the stack for a small object (a member's own value may sort again).
    constexpr std::size_t kOnStack = 32;
    std::size_t n = 0;
    for (std::uint32_t i = index + 1; i < node.end; i = nodes_[i + 1].end) ++n;
    std::uint32_t onStack[2 * kOnStack];
    std::vector<std::uint32_t> onHeap(n > kOnStack ? 2 * n : 0);
    std::uint32_t* names = n > kOnStack ? onHeap.data() : onStack;
    std::uint32_t* order = names + (n > kOnStack ? n : kOnStack);
    for (std::uint32_t i = index + 1, k = 0; k < n; ++k, i = nodes_[i + 1].end) {
      names[k] = i;
      order[k] = k;
    }
    if (canonical_ && !(node.flags & JsonTree::kSorted)) Sort(names, order, n);
    out_ += '{';
    for (std::size_t k = 0; k < n; ++k) {
      if (k) out_ += ',';
      const std::uint32_t name = names[order[k]];
      const JsonTree::Node& nameNode = nodes_[name];
      if (reuse_ && (nameNode.flags & JsonTree::kCanonical))
        out_ += tree_.SourceOf(nameNode);
      else
        WriteCanonicalString(tree_.TextOf(nameNode), out_);
      out_ += ':';
      Write(name + 1);
    }
    out_ += '}';
  }

  std::string_view NameAt(const std::uint32_t* names, std::size_t k) const {
    return tree_.TextOf(nodes_[names[k]]);
  }

  // Sibling objects usually repeat the same names in the same order: the order found for the
  // last object sorted serves an object with exactly its names.
  void Sort(const std::uint32_t* names, std::uint32_t* order, std::size_t n) {
    if (n == lastNames_.size()) {
      std::size_t k = 0;
      while (k < n && NameAt(names, k) == lastNames_[k]) ++k;
      if (k == n) {
        std::copy(lastOrder_.begin(), lastOrder_.end(), order);
        return;
      }
    }
    std::sort(order, order + n, [&](std::uint32_t x, std::uint32_t y) {
      return CompareUtf16(NameAt(names, x), NameAt(names, y)) < 0;
    });
    lastNames_.resize(n);
    for (std::size_t k = 0; k < n; ++k) lastNames_[k] = NameAt(names, k);
    lastOrder_.assign(order, order + n);
  }

  const JsonTree& tree_;
  const std::vector<JsonTree::Node>& nodes_;
  bool canonical_;
  bool reuse_;
  std::string& out_;
  std::vector<std::string_view> lastNames_;  // views into the tree, which does not change
  std::vector<std::uint32_t> lastOrder_;
};

void JsonTreeWriter::WriteValue(JsonToken token, bool canonical, bool reuse, std::string& out) {
  if (!token) return;
  const JsonTree& tree = *token.tree_;
  const JsonTree::Node& node = tree.nodes_[token.index_];
  // Room for the text as read; the canonical text is rarely longer.
  if (node.kind == Kind::Array || node.kind == Kind::Object || node.kind == Kind::String)
    out.reserve(out.size() + node.length + 2);
  JsonTreeWriter(tree, canonical, reuse, out).Write(token.index_);
}

void WriteCanonical(JsonToken token, std::string& out, bool reuseCanonicalText) {
  JsonTreeWriter::WriteValue(token, true, reuseCanonicalText, out);
}

std::string WriteCanonical(JsonToken token) {
  std::string out;
  WriteCanonical(token, out);
  return out;
}

std::string WriteCompact(JsonToken token) {
  std::string out;
  JsonTreeWriter::WriteValue(token, false, true, out);
  return out;
}

}  // namespace platform
