#pragma once
// The strict JSON token tree and its canonical writer, for text that is signed or hashed.
//
// ParseFirstValue reads standard JSON (RFC 8259) only: no comments, no single quotes, no NaN.
// It reads the first value of the text and ignores whatever follows it. Integers (no fraction,
// no exponent) are kept exactly as decimal text, whatever their size; other numbers are kind
// Float and keep their text as written. Strings are decoded to UTF-8 (a lone surrogate escape
// becomes U+FFFD); raw bytes that are not valid UTF-8 are refused. A second member with the same
// name in one object is refused, and so is nesting deeper than kMaxJsonTreeDepth arrays and
// objects. Every refusal is a platform::JsonReaderError whose message gives the byte offset and
// never quotes the input.
//
// WriteCanonical writes a value with no white space: object members sorted by the UTF-16 code
// units of their names (CompareUtf16), arrays in order, integers in plain decimal ("-0" is "0"),
// strings escaped only where JSON requires it plus U+0085, U+2028 and U+2029. A Float raises
// platform::InvalidOperationError "Unsupported manifest JSON token type for canonicalization:
// Float".

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr int kMaxJsonTreeDepth = 128;

struct JsonMember;

struct JsonToken {
  enum class Kind { Null, Boolean, Integer, Float, String, Array, Object };

  Kind kind = Kind::Null;
  bool boolean = false;
  // Integer: canonical decimal digits; Float: the number as written; String: the decoded text.
  std::string text;
  std::vector<JsonToken> elements;  // Array
  std::vector<JsonMember> members;  // Object, in document order

  bool IsObject() const { return kind == Kind::Object; }
  // The member of that exact name, or nullptr (also for a token that is not an object).
  const JsonToken* Find(std::string_view name) const;
};

struct JsonMember {
  std::string name;
  JsonToken value;
};

// "Null", "Boolean", "Integer", "Float", "String", "Array", "Object".
const char* JsonKindName(JsonToken::Kind kind);

JsonToken ParseFirstValue(std::string_view text);

std::string WriteCanonical(const JsonToken& token);
void WriteCanonical(const JsonToken& token, std::string& out);
// The value without insignificant white space, in document order, numbers as written.
std::string WriteCompact(const JsonToken& token);
// Appends the canonical string form of UTF-8 text, quotation marks included.
void WriteCanonicalString(std::string_view text, std::string& out);

// Orders two UTF-8 texts by their UTF-16 code units as unsigned numbers: negative, zero or
// positive. A prefix comes first.
int CompareUtf16(std::string_view a, std::string_view b);

}  // namespace platform
