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
// default T (read std::optional<T> to tell it apart). ReadOptions::matchNamesIgnoringCase lets a
// field take a member whose name differs only in letter case when no exact member exists.
// Parse gives the tree itself (same limits and errors); FromTree maps an already parsed tree.
//
// Writing (Write): one compact UTF-8 object per record, members in field order; std::nullopt is
// written as null; floats in their shortest round-trip form; a non-finite number as null; invalid
// UTF-8 in a string as U+FFFD.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "platform/errors.h"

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

struct Context {
  const ReadOptions& options;
  std::string path;
};

[[noreturn]] void Fail(const Context& context, std::string_view problem);
const nlohmann::json* FindMember(const nlohmann::json& object, std::string_view name,
                                 const ReadOptions& options);
void WriteString(std::string& out, std::string_view text);
void WriteFloat(std::string& out, float value);
void WriteDouble(std::string& out, double value);
std::string_view TypeName(const nlohmann::json& value);

template <class I>
void ReadInteger(const nlohmann::json& value, I& out, const Context& context) {
  using Limits = std::numeric_limits<I>;
  if (value.is_number_unsigned()) {
    const auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(Limits::max())) Fail(context, "integer out of range");
    out = static_cast<I>(v);
  } else if (value.is_number_integer()) {
    const auto v = value.get<std::int64_t>();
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
  } else if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || d != std::trunc(d))
      Fail(context, "number with a fraction for an integer");
    // A 64-bit minimum arrives here only from text that overflowed and rounded onto it.
    const double low = static_cast<double>(Limits::min());
    bool lowOk = d >= low;
    if constexpr (std::is_signed_v<I> && sizeof(I) >= 8) lowOk = d > low;
    if (!lowOk || !(d < static_cast<double>(Limits::max()) + 1.0))
      Fail(context, "integer out of range");
    out = static_cast<I>(d);
  } else {
    Fail(context, std::string("expected an integer, found ") + std::string(TypeName(value)));
  }
}

template <class T>
void ReadValue(const nlohmann::json& value, T& out, Context& context);

template <class T>
void ReadRecord(const nlohmann::json& value, T& out, Context& context) {
  if (!value.is_object())
    Fail(context, std::string("expected an object, found ") + std::string(TypeName(value)));
  std::apply(
      [&](const auto&... field) {
        (
            [&] {
              const nlohmann::json* member = FindMember(value, field.name, context.options);
              if (member == nullptr || member->is_null()) return;
              const std::size_t mark = context.path.size();
              if (!context.path.empty()) context.path += '.';
              context.path += field.name;
              ReadValue(*member, out.*(field.member), context);
              context.path.resize(mark);
            }(),
            ...);
      },
      MervaloJsonFields(static_cast<const T*>(nullptr)));
}

template <class T>
void ReadValue(const nlohmann::json& value, T& out, Context& context) {
  if constexpr (IsOptional<T>::value) {
    if (value.is_null()) return;
    typename T::value_type inner{};
    ReadValue(value, inner, context);
    out = std::move(inner);
  } else if constexpr (std::is_same_v<T, nlohmann::json>) {
    out = value;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean())
      Fail(context, std::string("expected true or false, found ") + std::string(TypeName(value)));
    out = value.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string())
      Fail(context, std::string("expected a string, found ") + std::string(TypeName(value)));
    out = value.get_ref<const std::string&>();
  } else if constexpr (std::is_integral_v<T>) {
    ReadInteger(value, out, context);
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!value.is_number())
      Fail(context, std::string("expected a number, found ") + std::string(TypeName(value)));
    const double d = value.get<double>();
    if constexpr (std::is_same_v<T, float>) {
      if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail(context, "number out of range for a float");
    }
    out = static_cast<T>(d);
  } else if constexpr (IsVector<T>::value) {
    if (!value.is_array())
      Fail(context, std::string("expected an array, found ") + std::string(TypeName(value)));
    T items;
    items.reserve(value.size());
    const std::size_t mark = context.path.size();
    for (std::size_t i = 0; i < value.size(); ++i) {
      typename T::value_type item{};
      if (!value[i].is_null()) {
        context.path += '[';
        context.path += std::to_string(i);
        context.path += ']';
        ReadValue(value[i], item, context);
        context.path.resize(mark);
      }
      items.push_back(std::move(item));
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

// Maps an already parsed tree onto a new T.
template <class T>
T FromTree(const nlohmann::json& tree, ReadOptions options = {}) {
  T result{};
  if (tree.is_null()) return result;
  detail::Context context{options, {}};
  detail::ReadValue(tree, result, context);
  return result;
}

template <class T>
T Read(std::string_view text, ReadOptions options = {}) {
  return FromTree<T>(Parse(text), options);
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
