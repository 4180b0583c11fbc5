/*
 * Parses JSON text into an nlohmann tree under a nesting limit, and supplies helpers for looking
 * up members of that tree and for writing strings and floating-point numbers as JSON. Parse hands
 * a builder to the library's event parser, and each value event attaches to the innermost
 * container on a stack of open ones. Syntax errors and excess depth leave as JsonReaderError, not
 * as a result code. The writers append to the caller's string.
 */
#include "platform/json.h"

#include <type_traits>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace platform::Json {

namespace {

// Builds the tree from the parser's events, refusing a container that would nest deeper than
// kMaxDepth. One pass, no rescans: linear in the text. Duplicate member names keep the last.
class DepthLimitedBuilder {
 public:
  explicit DepthLimitedBuilder(nlohmann::json& root) : root_(root) {}

  bool null() { return Add(nullptr), true; }
  bool boolean(bool value) { return Add(value), true; }
  bool number_integer(std::int64_t value) { return Add(value), true; }
  bool number_unsigned(std::uint64_t value) { return Add(value), true; }
  bool number_float(double value, const std::string&) { return Add(value), true; }
  bool string(std::string& value) { return Add(std::move(value)), true; }
  bool binary(nlohmann::json::binary_t& value) { return Add(std::move(value)), true; }

  bool start_object(std::size_t) { return Open(nlohmann::json::value_t::object); }
  bool start_array(std::size_t) { return Open(nlohmann::json::value_t::array); }
  bool end_object() { return open_.pop_back(), true; }
  bool end_array() { return open_.pop_back(), true; }
  bool key(std::string& name) {
    // Creates the member as null, or finds the earlier one of the same name, which the next value
    // then overwrites.
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception&) {
    // The library's message quotes the input; report only the position.
    if constexpr (std::is_same_v<Exception, nlohmann::json::out_of_range>)
      throw JsonReaderError("Invalid JSON text: a number is out of range.");
    throw JsonReaderError("Invalid JSON text at byte " + std::to_string(position) + ".");
  }

 private:
  template <class V>
  nlohmann::json* Add(V&& value) {
    if (open_.empty()) {
      root_ = nlohmann::json(std::forward<V>(value));
      return &root_;
    }
    nlohmann::json& parent = *open_.back();
    if (parent.is_array()) {
      parent.emplace_back(std::forward<V>(value));
      return &parent.back();
    }
    *member_ = nlohmann::json(std::forward<V>(value));
    return member_;
  }

  bool Open(nlohmann::json::value_t type) {
    // Checked before the push: kMaxDepth containers may be open at once and the next one throws.
    // The message gives the limit as fixed text, so change both together.
    if (open_.size() >= static_cast<std::size_t>(kMaxDepth))
      throw JsonReaderError("JSON text nests deeper than 128 levels.");
    // A value_t argument makes Add construct an empty container of that type, not a number.
    open_.push_back(Add(type));
    return true;
  }

  nlohmann::json& root_;
  // These pointers stay valid because a container grows only while it is the innermost open one,
  // when none of its elements is on the stack.
  std::vector<nlohmann::json*> open_;
  nlohmann::json* member_ = nullptr;
};

}  // namespace

nlohmann::json Parse(std::string_view text) {
  nlohmann::json root;
  DepthLimitedBuilder builder(root);
  // The result can be ignored because parse_error and Open throw instead of returning false.
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  return root;
}

namespace detail {

void Fail(const Context& context, std::string_view problem) {
  std::string message = "Cannot read JSON value";
  if (!context.path.empty()) message += " at '" + context.path + "'";
  message += ": ";
  message += problem;
  message += '.';
  throw JsonReaderError(message);
}

const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name,
                                 const ReadOptions& options) {
  if (const auto it = object.find(name); it != object.end()) return &*it;
  if (options.matchNamesIgnoringCase) {
    // Names come in byte order, so with both "ID" and "Id" present a lookup of "id" gives "ID".
    for (const auto& [key, value] : object.items())
      if (Text::EqualsIgnoreCase(key, name)) return &value;
  }
  return nullptr;
}

std::string_view TypeName(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return "a boolean";
    case nlohmann::json::value_t::string:
      return "a string";
    case nlohmann::json::value_t::array:
      return "an array";
    case nlohmann::json::value_t::object:
      return "an object";
    // The parser goes by spelling, so 1.0 and 1e3 land here too.
    case nlohmann::json::value_t::number_float:
      return "a number with a fraction";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return "an integer";
    default:
      return "another value";
  }
}

void WriteString(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string text = Text::IsValidUtf8(raw) ? std::string(raw) : Text::FromUtf8Bytes(raw);
  out += '"';
  for (const char ch : text) {
    // Where char is signed, bytes from 0x80 up would otherwise be negative and pass the
    // control-character test below.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

template <class F>
void WriteFloating(std::string& out, F value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[40];
  // Gives the shortest text that reads back as the same value, at most 24 characters for a double,
  // so the buffer suffices. 1.0 comes out as "1".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Not widened to double first: 0.1f gives 0.1 here, but would give 0.10000000149011612 as a
// double.
void WriteFloat(std::string& out, float value) { WriteFloating(out, value); }
void WriteDouble(std::string& out, double value) { WriteFloating(out, value); }

}  // namespace detail
}  // namespace platform::Json
