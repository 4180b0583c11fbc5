/*
 * Reads JSON in two ways and writes strings and floating-point numbers. Parse builds a whole
 * nlohmann tree from parser events, with a limit on depth. Document instead has simdjson write a
 * tape, a flat array in which a Node is an index, and the functions in detail read values from it
 * by way of a Context. When simdjson refuses a text, Document lets Parse judge it and then loads
 * the tree's own dump. A Node holds only while its Document lives, because the next read on the
 * thread may reuse the same parser. Values of the wrong type end in Fail, which adds the path.
 */
#include "base/json.h"

#include <simdjson.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/text.h"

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
    // Makes the member or finds an earlier one of the same name, which the coming value then
    // overwrites.
    member_ = &(*open_.back())[std::move(name)];
    return true;
  }

  // The out_of_range case is a number such as 1e999, which is well-formed but has no finite
  // double.
  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception&) {
    // The library's message quotes the input; report only the position.
    if constexpr (std::is_same_v<Exception, nlohmann::json::out_of_range>)
      throw JsonReaderError("Invalid JSON text: a number is out of range.");
    throw JsonReaderError("Invalid JSON text at byte " + std::to_string(position) + ".");
  }

 private:
  // Puts a value where the parser now stands: at the root, at the end of the open array, or in the
  // member named by the last key. Open keeps the pointer returned. It stays good while that
  // container is open, because the parent array gets no further element, and so cannot reallocate,
  // before the child is closed.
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
    // The test comes before the push, so 128 open containers pass and the 129th is refused.
    if (open_.size() >= static_cast<std::size_t>(kMaxDepth))
      throw JsonReaderError("JSON text nests deeper than 128 levels.");
    open_.push_back(Add(type));
    return true;
  }

  nlohmann::json& root_;
  std::vector<nlohmann::json*> open_;
  nlohmann::json* member_ = nullptr;
};

}  // namespace

nlohmann::json Parse(std::string_view text) {
  nlohmann::json root;
  DepthLimitedBuilder builder(root);
  // The result can be ignored: the callbacks return true or throw.
  nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  return root;
}

namespace detail {

namespace {

using simdjson::internal::tape_ref;
using simdjson::internal::tape_type;

// Parsers keep their buffers between reads on one thread; one grown past this is let go.
constexpr std::size_t kKeptCapacity = 256 * 1024;

const simdjson::dom::document& DocumentOf(const Context& context) {
  return *static_cast<const simdjson::dom::document*>(context.document);
}

tape_ref At(const Context& context, Node value) {
  return tape_ref(&DocumentOf(context), value.index);
}

std::string_view TypeName(tape_type type) {
  switch (type) {
    case tape_type::NULL_VALUE:
      return "null";
    case tape_type::TRUE_VALUE:
    case tape_type::FALSE_VALUE:
      return "a boolean";
    case tape_type::STRING:
      return "a string";
    case tape_type::START_ARRAY:
      return "an array";
    case tape_type::START_OBJECT:
      return "an object";
    case tape_type::DOUBLE:
      return "a number with a fraction";
    case tape_type::INT64:
    case tape_type::UINT64:
      return "an integer";
    default:
      return "another value";
  }
}

[[noreturn]] void FailType(const Context& context, std::string_view expected, tape_type found) {
  std::string problem = "expected ";
  problem += expected;
  problem += ", found ";
  problem += TypeName(found);
  Fail(context, problem);
}

// Builds the tree of the value at index; gives the index after it. Integers without a sign are
// unsigned, as the tree parser makes them; duplicate member names keep the last.
std::size_t BuildTree(const simdjson::dom::document& document, std::size_t index,
                      nlohmann::json& out) {
  // The recursion goes as deep as the containers nest, which the maxDepth given to Load bounds.
  const tape_ref value(&document, index);
  switch (value.tape_ref_type()) {
    case tape_type::START_OBJECT: {
      out = nlohmann::json::object();
      std::size_t i = index + 1;
      while (tape_ref(&document, i).tape_ref_type() != tape_type::END_OBJECT) {
        nlohmann::json& member = out[std::string(tape_ref(&document, i).get_string_view())];
        member = nlohmann::json();
        // A key takes one tape entry, so its value starts at i + 1. The call gives the index of
        // the next key or of the end mark.
        i = BuildTree(document, i + 1, member);
      }
      return i + 1;
    }
    case tape_type::START_ARRAY: {
      out = nlohmann::json::array();
      std::size_t i = index + 1;
      while (tape_ref(&document, i).tape_ref_type() != tape_type::END_ARRAY)
        i = BuildTree(document, i, out.emplace_back());
      return i + 1;
    }
    case tape_type::STRING:
      out = std::string(value.get_string_view());
      break;
    case tape_type::INT64: {
      const auto v = value.next_tape_value<std::int64_t>();
      // simdjson tags an integer as INT64 whenever it fits, so 5 arrives signed and is stored
      // unsigned, while -5 stays signed.
      if (v >= 0)
        out = static_cast<std::uint64_t>(v);
      else
        out = v;
      break;
    }
    case tape_type::UINT64:
      out = value.next_tape_value<std::uint64_t>();
      break;
    case tape_type::DOUBLE:
      out = value.next_tape_value<double>();
      break;
    case tape_type::TRUE_VALUE:
      out = true;
      break;
    case tape_type::FALSE_VALUE:
      out = false;
      break;
    default:
      out = nullptr;
      break;
  }
  // Numbers fill two tape entries and the other scalars one; after_element allows for both.
  return value.after_element();
}

// Equal names, compared a word at a time: member names are short and mostly equal.
bool SameName(std::string_view name, std::string_view key) {
  const std::size_t n = name.size();
  if (n != key.size()) return false;
  const auto word = [](const char* p, auto width) {
    decltype(width) w;
    std::memcpy(&w, p, sizeof w);
    return w;
  };
  // The first and last eight bytes are compared and may overlap: for 11 characters they are bytes
  // 0-7 and 3-10. Up to 16 that covers the whole name; for 20, memcmp adds the middle bytes 8-11.
  // Names of 4 to 7 use the same trick with four bytes.
  if (n >= 8) {
    if (word(name.data(), std::uint64_t{}) != word(key.data(), std::uint64_t{}) ||
        word(name.data() + n - 8, std::uint64_t{}) != word(key.data() + n - 8, std::uint64_t{}))
      return false;
    return n <= 16 || std::memcmp(name.data() + 8, key.data() + 8, n - 16) == 0;
  }
  if (n >= 4)
    return word(name.data(), std::uint32_t{}) == word(key.data(), std::uint32_t{}) &&
           word(name.data() + n - 4, std::uint32_t{}) == word(key.data() + n - 4, std::uint32_t{});
  for (std::size_t i = 0; i < n; ++i)
    if (name[i] != key[i]) return false;
  return true;
}

// The element at index, or no value where the array ends there.
Node ElementAt(const simdjson::dom::document& document, std::size_t index) {
  if (tape_ref(&document, index).tape_ref_type() == tape_type::END_ARRAY) return Node{};
  return Node{index};
}

}  // namespace

struct Document::Slot {
  simdjson::dom::parser parser;
  bool busy = false;
};

namespace {

thread_local std::unique_ptr<Document::Slot> keptSlot;

simdjson::error_code Load(simdjson::dom::parser& parser, std::string_view text,
                          std::size_t maxDepth) {
  // Asking for the larger capacity keeps a change of depth from shrinking the buffers. Such a
  // change follows the fallback in Document, which leaves the parser one level deeper than the
  // next read wants.
  if (parser.max_depth() != maxDepth || parser.capacity() < text.size()) {
    if (const auto error = parser.allocate(std::max(text.size(), parser.capacity()), maxDepth))
      return error;
  }
  // The last argument lets simdjson copy a text that lacks the padding its parser needs after the
  // end.
  return parser.parse(text.data(), text.size(), true).error();
}

// Gives back the parser of a read: the kept one stays for the next read unless it grew large.
void Release(Document::Slot* slot) {
  slot->busy = false;
  // keptSlot is the current thread's, so a Document has to be destroyed on the thread that made
  // it; the comparison means nothing on another one.
  if (slot != keptSlot.get()) {
    delete slot;
  } else if (slot->parser.capacity() > kKeptCapacity) {
    slot->parser = simdjson::dom::parser();
  }
}

}  // namespace

Document::Document(std::string_view text) {
  // The kept slot serves one Document at a time. A second one made while the first lives gets a
  // slot of its own, which Release deletes. The first slot made on a thread becomes the kept one.
  if (keptSlot && !keptSlot->busy) {
    slot_ = keptSlot.get();
  } else {
    slot_ = new Slot;
    if (!keptSlot) keptSlot.reset(slot_);
  }
  slot_->busy = true;
  try {
    simdjson::dom::parser& parser = slot_->parser;
    // The tree parser skips a leading byte order mark; so does this one.
    const std::string_view json = text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text;
    auto error = Load(parser, json, kMaxDepth);
    if (error) {
      if (error == simdjson::MEMALLOC) throw std::bad_alloc();
      // The tree parser gives the message for text that is not JSON. Text it takes after all (an
      // integer beyond 64 bits, nesting of exactly 128) is read from the tree's own text, which
      // this parser takes.
      const std::string written = Parse(text).dump();
      error = Load(parser, written, kMaxDepth + 1);
      if (error == simdjson::MEMALLOC) throw std::bad_alloc();
      if (error) throw JsonReaderError("Invalid JSON text at byte 0.");
    }
    handle_ = &parser.doc;
  } catch (...) {
    // The destructor does not run when the constructor throws, so the slot is given back here.
    Release(slot_);
    throw;
  }
}

Document::~Document() { Release(slot_); }

void Fail(const Context& context, std::string_view problem) {
  std::string message = "Cannot read JSON value";
  if (context.depth > 0) {
    std::string path;
    // Names are joined by dots and indexes put in brackets: the steps items, 3, id give
    // "items[3].id". At the root there are no steps and the message has no path.
    for (std::size_t i = 0; i < context.depth; ++i) {
      const PathStep& step = context.steps[i];
      if (step.index == kNoIndex) {
        if (!path.empty()) path += '.';
        path += step.name;
      } else {
        path += '[';
        path += std::to_string(step.index);
        path += ']';
      }
    }
    message += " at '" + path + "'";
  }
  message += ": ";
  message += problem;
  message += '.';
  throw JsonReaderError(message);
}

bool IsNull(const Context& context, Node value) { return At(context, value).is_null_on_tape(); }

void ReadBool(const Context& context, Node value, bool& out) {
  const tape_ref ref = At(context, value);
  const tape_type type = ref.tape_ref_type();
  if (type == tape_type::TRUE_VALUE)
    out = true;
  else if (type == tape_type::FALSE_VALUE)
    out = false;
  else
    FailType(context, "true or false", type);
}

void ReadString(const Context& context, Node value, std::string& out) {
  const tape_ref ref = At(context, value);
  if (ref.tape_ref_type() != tape_type::STRING) FailType(context, "a string", ref.tape_ref_type());
  out.assign(ref.get_c_str(), ref.get_string_length());
}

// The kind tells which of the three values is set. The integer 5 comes as Signed; Unsigned is left
// for those above 9223372036854775807, and 5.0 is Float. The caller's expected text is used only
// in the error.
Number ReadNumber(const Context& context, Node value, std::string_view expected) {
  const tape_ref ref = At(context, value);
  switch (ref.tape_ref_type()) {
    case tape_type::INT64:
      return {Number::Kind::Signed, ref.next_tape_value<std::int64_t>()};
    case tape_type::UINT64:
      return {Number::Kind::Unsigned, 0, ref.next_tape_value<std::uint64_t>()};
    case tape_type::DOUBLE:
      return {Number::Kind::Float, 0, 0, ref.next_tape_value<double>()};
    default:
      FailType(context, expected, ref.tape_ref_type());
  }
}

void ReadTree(const Context& context, Node value, nlohmann::json& out) {
  BuildTree(DocumentOf(context), value.index, out);
}

Node FirstElement(const Context& context, Node value, std::size_t& sizeHint) {
  const tape_ref ref = At(context, value);
  if (ref.tape_ref_type() != tape_type::START_ARRAY)
    FailType(context, "an array", ref.tape_ref_type());
  // simdjson's count stops at 16777215, so it serves to reserve space, not to end a loop; the end
  // mark does that.
  sizeHint = ref.scope_count();
  return ElementAt(DocumentOf(context), value.index + 1);
}

Node NextElement(const Context& context, Node element) {
  // after_element steps over a nested container as a whole, by the end index stored at its start.
  return ElementAt(DocumentOf(context), At(context, element).after_element());
}

// Sets found[f] to the value of the member called names[f], or to an empty Node when that member
// is absent or null. Members that match no name are skipped, whatever they contain.
void FindMembers(const Context& context, Node value, const std::string_view* names,
                 std::size_t count, Node* found) {
  const simdjson::dom::document& document = DocumentOf(context);
  const tape_ref object(&document, value.index);
  if (object.tape_ref_type() != tape_type::START_OBJECT)
    FailType(context, "an object", object.tape_ref_type());
  std::fill(found, found + count, Node{});
  // Members mostly come in field order: try the field after the last one matched first.
  std::size_t expected = 0;
  std::size_t i = value.index + 1;
  while (tape_ref(&document, i).tape_ref_type() != tape_type::END_OBJECT) {
    const std::string_view key = tape_ref(&document, i).get_string_view();
    std::size_t field = count;
    // With names id, name, size and members id, size, name: id matches at once, size misses the
    // guess "name" and is found by the scan, and name is scanned for too, because expected has
    // then reached count.
    if (expected < count && SameName(names[expected], key)) {
      field = expected;
    } else {
      for (std::size_t f = 0; f < count; ++f) {
        if (SameName(names[f], key)) {
          field = f;
          break;
        }
      }
    }
    if (field < count) {
      // A repeated name overwrites the earlier Node, so the last one counts, as in the tree.
      found[field] = Node{i + 1};
      expected = field + 1;
    }
    i = tape_ref(&document, i + 1).after_element();
  }
  if (context.options.matchNamesIgnoringCase &&
      std::any_of(found, found + count, [](Node n) { return !n; })) {
    // A field with no exact member takes the case-folded one whose name sorts first (the last
    // of equal names).
    std::vector<std::string_view> chosen(count);
    // Kept apart from found, so that a filled found[f] still means an exact match throughout this
    // pass.
    std::vector<Node> folded(count);
    for (i = value.index + 1; tape_ref(&document, i).tape_ref_type() != tape_type::END_OBJECT;
         i = tape_ref(&document, i + 1).after_element()) {
      const std::string_view key = tape_ref(&document, i).get_string_view();
      for (std::size_t f = 0; f < count; ++f) {
        if (found[f] || !Text::EqualsIgnoreCase(key, names[f])) continue;
        // For the field "name", the members "Name" and "NAME" give "NAME" in either order, as 'A'
        // sorts before 'a'.
        if (!folded[f] || key <= chosen[f]) {
          folded[f] = Node{i + 1};
          chosen[f] = key;
        }
      }
    }
    for (std::size_t f = 0; f < count; ++f)
      if (!found[f]) found[f] = folded[f];
  }
  // Nulls are cleared last, so an exact member that is null still keeps a case-folded one from
  // taking its place.
  for (std::size_t f = 0; f < count; ++f)
    if (found[f] && tape_ref(&document, found[f].index).is_null_on_tape()) found[f] = Node{};
}

// Appends raw as a quoted JSON string. Text that is not valid UTF-8 is converted first, so the
// output does not carry broken sequences over from the input.
void WriteString(std::string& out, std::string_view raw) {
  static constexpr char kHex[] = "0123456789abcdef";
  const std::string text = Text::IsValidUtf8(raw) ? std::string(raw) : Text::FromUtf8Bytes(raw);
  out += '"';
  for (const char ch : text) {
    // Bytes of a multi-byte character are 0x80 and up. As a signed char they would be negative and
    // pass the test for control characters below.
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
  // JSON has no way to write NaN or infinity.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[40];
  // Without a precision, to_chars writes the shortest text that reads back as the same F, which is
  // why float has its own instance: 0.1f gives 0.1, but widened to double it would give
  // 0.10000000149011612. A double needs at most 24 characters, so the buffer has room. A whole
  // value such as 1.0 comes out as 1.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void WriteFloat(std::string& out, float value) { WriteFloating(out, value); }
void WriteDouble(std::string& out, double value) { WriteFloating(out, value); }

}  // namespace detail
}  // namespace platform::Json
