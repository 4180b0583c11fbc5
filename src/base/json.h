#pragma once
// Record mapping between plain structs and JSON text.
//
// A record lists its fields once, in declaration order, with the JSON member name of each:
//
//   struct AuthTokensDto {
//     std::optional<std::string> accessToken;
//     std::optional<std::string> refreshToken;
//     std::int32_t expiresIn = 0;
//   };
//   MERVALO_JSON_FIELDS(AuthTokensDto, accessToken, refreshToken, expiresIn)
//
// The macro goes at namespace scope in the record's namespace, right after the struct; member
// names are the field names letter for letter. Inside a struct (for private nested records) use
// MERVALO_JSON_MEMBERS(Type, fields...). A derived record lists its base's fields first with
// MERVALO_JSON_FIELDS_DERIVED(Type, Base, own fields...); a derived record with no fields of its
// own maps as its base without any declaration. Where a member name cannot be a C++ name, write
// the function the macro writes by hand, in the record's namespace:
//   constexpr auto MervaloJsonFields(const T*) {
//     return std::tuple{platform::Json::Field("x", &T::y)};
//   }
//
// Field types: bool, std::int32_t, std::int64_t (and other integers), float, double, std::string,
// nested records, std::vector<X>, std::optional<X> of any of these, and nlohmann::json (kept as
// is). std::optional is "null": absent texts, records and arrays are std::nullopt, distinct from
// empty.
//
// Reading (Read<T>): members the record lacks are ignored; missing members and JSON null keep the
// field's default (an optional stays empty); a null array element becomes the element's default.
// A value of another JSON type, an integer given a fraction or a number outside its range, and a
// float given a finite number outside the float range fail with platform::JsonReaderError. A float
// field accepts integers. Text that is not JSON, or nests deeper than 128 arrays and objects,
// fails too. Error messages name the field path, never the input text. A root JSON null gives the
// default T (read std::optional<T> to tell it apart). Of members with the same name the last
// counts. ReadOptions::matchNamesIgnoringCase lets a field take a member whose name differs only
// in letter case when no exact member exists (of several, the name that sorts first). Fields
// are read in declaration order, so an error names the first declared field that fails. Read
// walks a parse of the text (simdjson) once, with no tree of its own; it takes and refuses what
// Parse does, with the same messages. Parse gives the tree itself (same limits and errors);
// FromTree maps an already parsed tree by the same rules.
//
// Writing (Write): one compact UTF-8 object per record, members in field order; std::nullopt is
// written as null; floats in their shortest round-trip form; a non-finite number as null; invalid
// UTF-8 in a string as U+FFFD.

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/errors.h"

namespace platform::Json {

template <class Owner, class Member>
struct FieldDescriptor {
  std::string_view name;
  Member Owner::*member;
};

template <class Owner, class Member>
constexpr FieldDescriptor<Owner, Member> Field(std::string_view name, Member Owner::*member) {
  return {name, member};
}

struct ReadOptions {
  // When no member has a field's exact name, take one whose name differs only in letter case.
  bool matchNamesIgnoringCase = false;
};

inline constexpr int kMaxDepth = 128;

// Parses JSON text into a tree (depth limit kMaxDepth). Throws JsonReaderError.
nlohmann::json Parse(std::string_view text);

namespace detail {

template <class T>
concept Record = requires {
  MervaloJsonFields(static_cast<const T*>(nullptr));
};

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// A value of the document being read (its place in the parse); index 0 is no value.
struct Node {
  std::size_t index = 0;
  explicit operator bool() const { return index != 0; }
};

// One parse of a text, valid while this object lives. Throws JsonReaderError for text that is
// not JSON or nests too deep, with the same messages as Parse.
class Document {
 public:
  explicit Document(std::string_view text);
  ~Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  const void* handle() const { return handle_; }
  Node Root() const { return Node{1}; }

  struct Slot;  // the parser and its buffers, reused on one thread

 private:
  Slot* slot_;
  const void* handle_;
};

// Where the reader is: the field names and array indexes from the root, kept as steps and
// written out only for an error.
struct PathStep {
  std::string_view name;
  std::size_t index;  // for an array element; kNoIndex for a member
};
inline constexpr std::size_t kNoIndex = static_cast<std::size_t>(-1);

struct Context {
  // The path steps are written before they are read, so they start unset.
  Context(const ReadOptions& readOptions, const void* parsed)
      : options(readOptions), document(parsed) {}

  const ReadOptions& options;
  const void* document;
  PathStep steps[kMaxDepth + 2];
  std::size_t depth = 0;

  void Enter(std::string_view name) { steps[depth++] = {name, kNoIndex}; }
  void Enter(std::size_t index) { steps[depth++] = {{}, index}; }
  void Leave() { --depth; }
};

struct Number {
  enum class Kind { Signed, Unsigned, Float } kind;
  std::int64_t i = 0;
  std::uint64_t u = 0;
  double d = 0;
};

[[noreturn]] void Fail(const Context& context, std::string_view problem);
bool IsNull(const Context& context, Node value);
void ReadBool(const Context& context, Node value, bool& out);
void ReadString(const Context& context, Node value, std::string& out);
// The number at value; another JSON type fails with "expected {expected}, found ...".
Number ReadNumber(const Context& context, Node value, std::string_view expected);
void ReadTree(const Context& context, Node value, nlohmann::json& out);
// The first element of the array at value (no value when empty), and the element after one.
Node FirstElement(const Context& context, Node value, std::size_t& sizeHint);
Node NextElement(const Context& context, Node element);
// Finds the member for each of count names in one pass over the object at value: the last
// member of that exact name, else (with matchNamesIgnoringCase) the case-folded one that sorts
// first. A null member counts as none.
void FindMembers(const Context& context, Node value, const std::string_view* names,
                 std::size_t count, Node* found);
void WriteString(std::string& out, std::string_view text);
void WriteFloat(std::string& out, float value);
void WriteDouble(std::string& out, double value);

template <class I>
void ReadInteger(Node value, I& out, const Context& context) {
  using Limits = std::numeric_limits<I>;
  const Number n = ReadNumber(context, value, "an integer");
  if (n.kind == Number::Kind::Unsigned) {
    if (n.u > static_cast<std::uint64_t>(Limits::max())) Fail(context, "integer out of range");
    out = static_cast<I>(n.u);
  } else if (n.kind == Number::Kind::Signed) {
    const std::int64_t v = n.i;
    if constexpr (std::is_unsigned_v<I>) {
      if (v < 0) Fail(context, "integer out of range");
      if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max()))
        Fail(context, "integer out of range");
    } else {
      if (v < static_cast<std::int64_t>(Limits::min()) ||
          v > static_cast<std::int64_t>(Limits::max()))
        Fail(context, "integer out of range");
    }
    out = static_cast<I>(v);
  } else {
    const double d = n.d;
    if (!std::isfinite(d) || d != std::trunc(d))
      Fail(context, "number with a fraction for an integer");
    // A 64-bit minimum arrives here only from text that overflowed and rounded onto it.
    const double low = static_cast<double>(Limits::min());
    bool lowOk = d >= low;
    if constexpr (std::is_signed_v<I> && sizeof(I) >= 8) lowOk = d > low;
    if (!lowOk || !(d < static_cast<double>(Limits::max()) + 1.0))
      Fail(context, "integer out of range");
    out = static_cast<I>(d);
  }
}

template <std::size_t N>
constexpr bool DistinctNames(const std::array<std::string_view, N>& names) {
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = i + 1; j < N; ++j)
      if (names[i] == names[j]) return false;
  return true;
}

// Reads a value that is not null (records, arrays and Read leave out null members, elements
// and roots before they get here).
template <class T>
void ReadValue(Node value, T& out, Context& context);

template <class T>
void ReadRecord(Node value, T& out, Context& context) {
  static constexpr auto kFields = MervaloJsonFields(static_cast<const T*>(nullptr));
  static constexpr std::size_t kCount = std::tuple_size_v<std::remove_const_t<decltype(kFields)>>;
  static constexpr auto kNames = std::apply(
      [](const auto&... field) { return std::array<std::string_view, kCount>{field.name...}; },
      kFields);
  static_assert(DistinctNames(kNames), "two fields of the record have the same member name");
  Node found[kCount > 0 ? kCount : 1];
  FindMembers(context, value, kNames.data(), kCount, found);
  std::size_t i = 0;
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              const Node member = found[i++];
              if (!member) return;
              context.Enter(field.name);
              ReadValue(member, out.*(field.member), context);
              context.Leave();
            }(),
            ...);
      },
      kFields);
}

template <class T>
void ReadValue(Node value, T& out, Context& context) {
  if constexpr (IsOptional<T>::value) {
    ReadValue(value, out.emplace(), context);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    ReadTree(context, value, out);
  } else if constexpr (std::is_same_v<T, bool>) {
    ReadBool(context, value, out);
  } else if constexpr (std::is_same_v<T, std::string>) {
    ReadString(context, value, out);
  } else if constexpr (std::is_integral_v<T>) {
    ReadInteger(value, out, context);
  } else if constexpr (std::is_floating_point_v<T>) {
    const Number n = ReadNumber(context, value, "a number");
    const double d = n.kind == Number::Kind::Float      ? n.d
                     : n.kind == Number::Kind::Unsigned ? static_cast<double>(n.u)
                                                        : static_cast<double>(n.i);
    if constexpr (std::is_same_v<T, float>) {
      if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail(context, "number out of range for a float");
    }
    out = static_cast<T>(d);
  } else if constexpr (IsVector<T>::value) {
    std::size_t sizeHint = 0;
    Node element = FirstElement(context, value, sizeHint);
    T items;
    items.reserve(sizeHint);
    for (std::size_t i = 0; element; ++i, element = NextElement(context, element)) {
      if constexpr (std::is_same_v<typename T::value_type, bool>) {
        bool item = false;
        if (!IsNull(context, element)) {
          context.Enter(i);
          ReadValue(element, item, context);
          context.Leave();
        }
        items.push_back(item);
      } else {
        typename T::value_type& item = items.emplace_back();
        if (IsNull(context, element)) continue;
        context.Enter(i);
        ReadValue(element, item, context);
        context.Leave();
      }
    }
    out = std::move(items);
  } else if constexpr (Record<T>) {
    ReadRecord(value, out, context);
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON mapping: declare its fields");
  }
}

template <class T>
void WriteValue(std::string& out, const T& value) {
  if constexpr (IsOptional<T>::value) {
    if (!value)
      out += "null";
    else
      WriteValue(out, *value);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } else if constexpr (std::is_same_v<T, bool>) {
    out += value ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    WriteString(out, value);
  } else if constexpr (std::is_integral_v<T>) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
  } else if constexpr (std::is_same_v<T, float>) {
    WriteFloat(out, value);
  } else if constexpr (std::is_floating_point_v<T>) {
    WriteDouble(out, static_cast<double>(value));
  } else if constexpr (IsVector<T>::value) {
    out += '[';
    bool first = true;
    for (const typename T::value_type& item : value) {
      if (!first) out += ',';
      first = false;
      WriteValue<typename T::value_type>(out, item);
    }
    out += ']';
  } else if constexpr (Record<T>) {
    out += '{';
    bool first = true;
    std::apply(
        [&](const auto&... field) {
          (
              [&] {
                if (!first) out += ',';
                first = false;
                WriteString(out, field.name);
                out += ':';
                WriteValue(out, value.*(field.member));
              }(),
              ...);
        },
        MervaloJsonFields(static_cast<const T*>(nullptr)));
    out += '}';
  } else {
    static_assert(sizeof(T) == 0, "type has no JSON mapping: declare its fields");
  }
}

}  // namespace detail

// Maps text onto a new T.
template <class T>
T Read(std::string_view text, ReadOptions options = {}) {
  T result{};
  const detail::Document document(text);
  detail::Context context{options, document.handle()};
  if (detail::IsNull(context, document.Root())) return result;
  detail::ReadValue(document.Root(), result, context);
  return result;
}

// Maps an already parsed tree onto a new T, by the same rules as Read (it reads the tree's text).
template <class T>
T FromTree(const nlohmann::json& tree, ReadOptions options = {}) {
  if (tree.is_null()) return T{};
  return Read<T>(tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), options);
}

template <class T>
std::string Write(const T& value) {
  std::string out;
  detail::WriteValue(out, value);
  return out;
}

}  // namespace platform::Json

#define MERVALO_JSON_DETAIL_PARENS ()
#define MERVALO_JSON_DETAIL_EXPAND(...)                    \
  MERVALO_JSON_DETAIL_EXPAND4(MERVALO_JSON_DETAIL_EXPAND4( \
      MERVALO_JSON_DETAIL_EXPAND4(MERVALO_JSON_DETAIL_EXPAND4(__VA_ARGS__))))
#define MERVALO_JSON_DETAIL_EXPAND4(...)                   \
  MERVALO_JSON_DETAIL_EXPAND3(MERVALO_JSON_DETAIL_EXPAND3( \
      MERVALO_JSON_DETAIL_EXPAND3(MERVALO_JSON_DETAIL_EXPAND3(__VA_ARGS__))))
#define MERVALO_JSON_DETAIL_EXPAND3(...)                   \
  MERVALO_JSON_DETAIL_EXPAND2(MERVALO_JSON_DETAIL_EXPAND2( \
      MERVALO_JSON_DETAIL_EXPAND2(MERVALO_JSON_DETAIL_EXPAND2(__VA_ARGS__))))
#define MERVALO_JSON_DETAIL_EXPAND2(...)                   \
  MERVALO_JSON_DETAIL_EXPAND1(MERVALO_JSON_DETAIL_EXPAND1( \
      MERVALO_JSON_DETAIL_EXPAND1(MERVALO_JSON_DETAIL_EXPAND1(__VA_ARGS__))))
#define MERVALO_JSON_DETAIL_EXPAND1(...) __VA_ARGS__
#define MERVALO_JSON_DETAIL_FOR_EACH(Type, ...) \
  __VA_OPT__(MERVALO_JSON_DETAIL_EXPAND(MERVALO_JSON_DETAIL_FOR_EACH_HELPER(Type, __VA_ARGS__)))
#define MERVALO_JSON_DETAIL_FOR_EACH_HELPER(Type, field, ...) \
  ::platform::Json::Field(#field, &Type::field),              \
      __VA_OPT__(MERVALO_JSON_DETAIL_FOR_EACH_AGAIN MERVALO_JSON_DETAIL_PARENS(Type, __VA_ARGS__))
#define MERVALO_JSON_DETAIL_FOR_EACH_AGAIN() MERVALO_JSON_DETAIL_FOR_EACH_HELPER

#define MERVALO_JSON_FIELDS(Type, ...)                                  \
  inline constexpr auto MervaloJsonFields(const Type*) {                \
    return std::tuple{MERVALO_JSON_DETAIL_FOR_EACH(Type, __VA_ARGS__)}; \
  }

#define MERVALO_JSON_FIELDS_DERIVED(Type, Base, ...)                                    \
  inline constexpr auto MervaloJsonFields(const Type*) {                                \
    return std::tuple_cat(MervaloJsonFields(static_cast<const Base*>(nullptr)),         \
                          std::tuple{MERVALO_JSON_DETAIL_FOR_EACH(Type, __VA_ARGS__)}); \
  }

#define MERVALO_JSON_MEMBERS(Type, ...)                                 \
  friend constexpr auto MervaloJsonFields(const Type*) {                \
    return std::tuple{MERVALO_JSON_DETAIL_FOR_EACH(Type, __VA_ARGS__)}; \
  }
