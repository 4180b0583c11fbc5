#pragma once
// The one reader of request input for the REST routes. A body is read as one JSON object by the
// strict token tree: standard JSON only, valid UTF-8, no member named twice, nothing but white
// space after the object, in time linear in its size. Members are read by typed getters: an
// absent member or null gives the getter's empty value, a member of another type is refused.
// Query values must decode to valid UTF-8 and each name may be given once. Every refusal throws
// BadRequest with a message that never quotes the input; BackendState's routes answer it as
// 400 {"message": ...}.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/json_tree.h"
#include "devserver/server.h"

namespace devserver {

class BadRequest : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class JsonInput {
 public:
  // The request body as an object. Refused: text that is not one JSON object ("Request body
  // must be a JSON object") and a member named twice in any object of it.
  static JsonInput Body(const Request& request);
  // The same for any text from outside (a socket message, ...).
  static JsonInput Parse(std::string_view text);

  bool Has(std::string_view name) const;
  // A string member; "" when absent or null.
  std::string Text(std::string_view name) const;
  // An object member; an input with no members when absent or null.
  JsonInput Object(std::string_view name) const;
  // An integer member within [min, max]; nullopt when absent, null, of another type (a fraction
  // or an exponent included) or out of range, so that the route names its range. Never wraps.
  std::optional<std::int64_t> WholeNumber(std::string_view name, std::int64_t min,
                                          std::int64_t max) const;

 private:
  JsonInput(std::shared_ptr<const platform::JsonTree> tree, platform::JsonToken object)
      : tree_(std::move(tree)), object_(object) {}
  platform::JsonToken Member(std::string_view name) const;  // absent for null

  std::shared_ptr<const platform::JsonTree> tree_;
  platform::JsonToken object_;
};

// A query parameter, decoded ('+' as space, %xx); nullopt when absent. Refused: a value that is
// not valid UTF-8 once decoded, and a name given more than once.
std::optional<std::string> QueryText(const Request& request, std::string_view name);

}  // namespace devserver
