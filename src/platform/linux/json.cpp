#include "platform/json.h"

#include "platform/text.h"

namespace platform::Json {

nlohmann::json Parse(std::string_view text) {
  const nlohmann::json::parser_callback_t limitDepth =
      [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::object_start ||
             event == nlohmann::json::parse_event_t::array_start) &&
            depth >= kMaxDepth) {
          throw JsonReaderError("JSON text nests deeper than 128 levels.");
        }
        return true;
      };
  try {
    return nlohmann::json::parse(text.begin(), text.end(), limitDepth);
  } catch (const JsonReaderError&) {
    throw;
  } catch (const nlohmann::json::parse_error& error) {
    // The library's message quotes the input; report only the position.
    throw JsonReaderError("Invalid JSON text at byte " + std::to_string(error.byte) + ".");
  } catch (const nlohmann::json::exception&) {
    throw JsonReaderError("Invalid JSON text: a number is out of range.");
  }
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
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void WriteFloat(std::string& out, float value) { WriteFloating(out, value); }
void WriteDouble(std::string& out, double value) { WriteFloating(out, value); }

}  // namespace detail
}  // namespace platform::Json
