#include "devserver/json_input.h"

#include <charconv>

#include "base/errors.h"
#include "base/text.h"

namespace devserver {

JsonInput JsonInput::Body(const Request& request) { return Parse(request.body); }

JsonInput JsonInput::Parse(std::string_view text) {
  auto tree = std::make_shared<platform::JsonTree>();
  try {
    *tree = platform::ParseFirstValue(text);
  } catch (const platform::JsonReaderError& e) {
    // The reader's message is fixed text and an offset; only its kind is told.
    if (std::string_view(e.what()).find("duplicate member name") != std::string_view::npos)
      throw BadRequest("Request body names a member more than once");
    throw BadRequest("Request body must be a JSON object");
  }
  const std::string_view rest = text.substr(tree->ReadLength());
  if (!tree->Root().IsObject() || rest.find_first_not_of(" \t\r\n") != std::string_view::npos)
    throw BadRequest("Request body must be a JSON object");
  platform::JsonToken root = tree->Root();
  return JsonInput(std::move(tree), root);
}

platform::JsonToken JsonInput::Member(std::string_view name) const {
  platform::JsonToken value = object_.Find(name);
  return value && value.kind() == platform::JsonToken::Kind::Null ? platform::JsonToken() : value;
}

bool JsonInput::Has(std::string_view name) const { return static_cast<bool>(Member(name)); }

std::string JsonInput::Text(std::string_view name) const {
  platform::JsonToken value = Member(name);
  if (!value) return {};
  if (value.kind() != platform::JsonToken::Kind::String)
    throw BadRequest(std::string(name) + " must be a string");
  return std::string(value.text());
}

JsonInput JsonInput::Object(std::string_view name) const {
  platform::JsonToken value = Member(name);
  if (value && !value.IsObject()) throw BadRequest(std::string(name) + " must be an object");
  return JsonInput(tree_, value);
}

std::optional<std::int64_t> JsonInput::WholeNumber(std::string_view name, std::int64_t min,
                                                   std::int64_t max) const {
  platform::JsonToken value = Member(name);
  if (!value || value.kind() != platform::JsonToken::Kind::Integer) return std::nullopt;
  const std::string_view digits = value.text();
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  if (number < min || number > max) return std::nullopt;
  return number;
}

std::optional<std::string> QueryText(const Request& request, std::string_view name) {
  std::optional<std::string> found;
  std::string_view rest = request.query;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    const std::size_t eq = pair.find('=');
    if (DecodeUrl(pair.substr(0, eq), true) != name) continue;
    if (found)
      throw BadRequest("Query parameter " + std::string(name) + " is given more than once");
    found = eq == std::string_view::npos ? std::string() : DecodeUrl(pair.substr(eq + 1), true);
    if (!platform::Text::IsValidUtf8(*found))
      throw BadRequest("Query parameter " + std::string(name) + " must be UTF-8 text");
  }
  return found;
}

}  // namespace devserver
