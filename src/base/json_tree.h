#pragma once
// The strict JSON token tree and its canonical writer, for text that is signed or hashed.
//
// ParseFirstValue reads standard JSON (RFC 8259) only: no comments, no single quotes, no NaN.
// It reads the first value of the text and ignores whatever follows it. Integers (no fraction,
// no exponent) are kept exactly as decimal text, whatever their size; other numbers are kind
// Float and keep their text as written. Strings are decoded to UTF-8 (a lone surrogate escape
// becomes U+FFFD); raw bytes that are not valid UTF-8 are refused. A second member with the same
// name in one object is refused, and so is nesting deeper than kMaxJsonTreeDepth arrays and
// objects, and a text of 4 GiB or more. Every refusal is a platform::JsonReaderError whose
// message gives the byte offset and never quotes the input.
//
// A JsonTree holds every value in one flat list and its own copy of the text it read (or, from
// ParseFirstValueInPlace, reads that text where it lies, which must then outlive it unchanged);
// a JsonToken is a small handle to one value, valid while its tree lives and stays in place.
//
// WriteCanonical writes a value with no white space: object members sorted by the UTF-16 code
// units of their names (CompareUtf16), arrays in order, integers in plain decimal ("-0" is "0"),
// strings escaped only where JSON requires it plus U+0085, U+2028 and U+2029. A value whose text
// as read is already in that form is copied as it stands. A Float raises
// platform::InvalidOperationError "Unsupported manifest JSON token type for canonicalization:
// Float".

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace platform {

inline constexpr int kMaxJsonTreeDepth = 128;

class JsonTree;
struct JsonMember;

class JsonToken {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Integer, Float, String, Array, Object };
  template <bool kMembers>
  class Range;

  // An absent value: false in a condition, kind Null, no text, no children.
  JsonToken() = default;

  explicit operator bool() const { return tree_ != nullptr; }
  Kind kind() const;
  bool IsObject() const { return kind() == Kind::Object; }
  bool boolean() const;
  // Integer: canonical decimal digits; Float: the number as written; String: the decoded text.
  std::string_view text() const;
  // Array: the number of elements; Object: of members; otherwise 0. Counts them.
  std::size_t size() const;

  // In document order. Elements() of an object gives nothing, and Members() of an array neither.
  Range<false> Elements() const;
  Range<true> Members() const;
  // The member of that exact name; absent when there is none or this is not an object.
  JsonToken Find(std::string_view name) const;

  // The same value of the same tree.
  bool operator==(const JsonToken& other) const {
    return tree_ == other.tree_ && index_ == other.index_;
  }

 private:
  friend class JsonTree;
  friend class JsonTreeWriter;
  JsonToken(const JsonTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}

  const JsonTree* tree_ = nullptr;
  std::uint32_t index_ = 0;
};

struct JsonMember {
  std::string_view name;
  JsonToken value;
};

class JsonTree {
 public:
  // A tree with no value: its root is absent.
  JsonTree() = default;
  JsonTree(JsonTree&&) = default;
  JsonTree& operator=(JsonTree&&) = default;
  JsonTree(const JsonTree&) = delete;
  JsonTree& operator=(const JsonTree&) = delete;

  // The first value of the text; a tree taken from a temporary would leave the handle dangling.
  JsonToken Root() const& { return nodes_.empty() ? JsonToken() : JsonToken(this, 0); }
  JsonToken Root() const&& = delete;
  // The bytes of the text the first value ends at, counted from the text's start (white space
  // before the value included): what follows is text after the value.
  std::size_t ReadLength() const { return text_.size(); }

 private:
  friend class JsonToken;
  friend class JsonTreeParser;
  friend class JsonTreeWriter;
  template <bool kMembers>
  friend class JsonToken::Range;

  // One value. Texts are (offset, length) in the input, or in the arena for a string that held
  // an escape. A container keeps where its text starts and ends and the index after its last
  // value; a member is its name, a String, followed by its value.
  struct Node {
    JsonToken::Kind kind = JsonToken::Kind::Null;
    std::uint8_t flags = 0;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t end = 0;
  };
  static constexpr std::uint8_t kTrue = 1;       // Boolean true
  static constexpr std::uint8_t kInArena = 2;    // String decoded into the arena
  static constexpr std::uint8_t kCanonical = 4;  // the text as read is the canonical text
  static constexpr std::uint8_t kSorted = 8;     // Object: names in canonical order

  std::string_view TextOf(const Node& node) const {
    return std::string_view((node.flags & kInArena ? arena_.data() : text_.data()) + node.offset,
                            node.length);
  }
  // The text as read of a value; for a string, with its quotation marks.
  std::string_view SourceOf(const Node& node) const {
    const bool quoted = node.kind == JsonToken::Kind::String;
    return std::string_view(text_.data() + node.offset - (quoted ? 1 : 0),
                            node.length + (quoted ? 2 : 0));
  }

  std::string_view text_;  // the input, in owned_ unless read in place
  std::vector<char> owned_;
  std::string arena_;
  std::vector<Node> nodes_;
};

// Walks the elements of an array or the members of an object.
template <bool kMembers>
class JsonToken::Range {
 public:
  using Value = std::conditional_t<kMembers, JsonMember, JsonToken>;

  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Value;

    Iterator() = default;
    Value operator*() const {
      if constexpr (kMembers) {
        const JsonTree::Node& name = tree_->nodes_[index_];
        return JsonMember{tree_->TextOf(name), JsonToken(tree_, index_ + 1)};
      } else {
        return JsonToken(tree_, index_);
      }
    }
    Iterator& operator++() {
      index_ = tree_->nodes_[kMembers ? index_ + 1 : index_].end;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    friend class Range;
    Iterator(const JsonTree* tree, std::uint32_t index) : tree_(tree), index_(index) {}
    const JsonTree* tree_ = nullptr;
    std::uint32_t index_ = 0;
  };

  Iterator begin() const { return Iterator(tree_, first_); }
  Iterator end() const { return Iterator(tree_, end_); }

 private:
  friend class JsonToken;
  Range(const JsonTree* tree, std::uint32_t first, std::uint32_t end)
      : tree_(tree), first_(first), end_(end) {}
  const JsonTree* tree_;
  std::uint32_t first_;
  std::uint32_t end_;
};

inline JsonToken::Kind JsonToken::kind() const {
  return tree_ ? tree_->nodes_[index_].kind : Kind::Null;
}

inline bool JsonToken::boolean() const {
  return tree_ && (tree_->nodes_[index_].flags & JsonTree::kTrue);
}

inline std::string_view JsonToken::text() const {
  if (!tree_) return {};
  const JsonTree::Node& node = tree_->nodes_[index_];
  switch (node.kind) {
    case Kind::Integer:
    case Kind::Float:
    case Kind::String:
      return tree_->TextOf(node);
    default:
      return {};
  }
}

inline std::size_t JsonToken::size() const {
  std::size_t n = 0;
  if (kind() == Kind::Array)
    for ([[maybe_unused]] const JsonToken element : Elements()) ++n;
  if (kind() == Kind::Object)
    for ([[maybe_unused]] const JsonMember& member : Members()) ++n;
  return n;
}

inline JsonToken::Range<false> JsonToken::Elements() const {
  if (kind() != Kind::Array) return Range<false>(nullptr, 0, 0);
  return Range<false>(tree_, index_ + 1, tree_->nodes_[index_].end);
}

inline JsonToken::Range<true> JsonToken::Members() const {
  if (kind() != Kind::Object) return Range<true>(nullptr, 0, 0);
  return Range<true>(tree_, index_ + 1, tree_->nodes_[index_].end);
}

// "Null", "Boolean", "Integer", "Float", "String", "Array", "Object".
const char* JsonKindName(JsonToken::Kind kind);

JsonTree ParseFirstValue(std::string_view text);
// The same, reading `text` where it lies: it must outlive the tree, unchanged.
JsonTree ParseFirstValueInPlace(std::string_view text);

std::string WriteCanonical(JsonToken token);
// Appends to `out`. With `reuseCanonicalText` false every value is written afresh, never copied
// from the text as read; the output is the same, which is what tests and the fuzz target check.
void WriteCanonical(JsonToken token, std::string& out, bool reuseCanonicalText = true);
// The value without insignificant white space, in document order, numbers as written.
std::string WriteCompact(JsonToken token);
// Appends the canonical string form of UTF-8 text, quotation marks included.
void WriteCanonicalString(std::string_view text, std::string& out);

// Orders two UTF-8 texts by their UTF-16 code units as unsigned numbers: negative, zero or
// positive. A prefix comes first.
int CompareUtf16(std::string_view a, std::string_view b);

}  // namespace platform
