#include "bootstrap/MervaloJsonCanonicalizer.h"

#include <stdexcept>

#include "platform/errors.h"
#include "platform/text.h"

namespace Mervalo::Client::RemoteContent {

platform::JsonToken MervaloJsonCanonicalizer::ParseObject(std::string_view json) {
  if (platform::Text::IsBlank(json)) throw std::invalid_argument("JSON is empty.");
  platform::JsonToken root = platform::ParseFirstValue(json);
  if (!root.IsObject()) throw platform::InvalidOperationError("JSON root must be an object.");
  return root;
}

std::string MervaloJsonCanonicalizer::Canonicalize(const platform::JsonToken& token) {
  return platform::WriteCanonical(token);
}

std::string MervaloJsonCanonicalizer::Canonicalize(const platform::JsonToken* token) {
  if (token == nullptr) throw std::invalid_argument("Value cannot be null. (Parameter 'token')");
  return Canonicalize(*token);
}

platform::Bytes MervaloJsonCanonicalizer::CanonicalizeToUtf8(const platform::JsonToken& token) {
  std::string text = Canonicalize(token);  // already UTF-8, never with a byte-order mark
  return platform::Bytes(text.begin(), text.end());
}

}  // namespace Mervalo::Client::RemoteContent
