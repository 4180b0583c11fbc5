// Fuzzes the session socket's reading of one server message: bytes to text, the JSON tree, and
// the envelope record, as the receive loop does. Nothing may crash, a failure is a
// JsonReaderError, and the mapped envelope's texts are valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "base/json.h"
#include "base/text.h"
#include "login/SessionSocketDtos.h"

namespace {

void CheckText(const std::optional<std::string>& text) {
  if (text && !platform::Text::IsValidUtf8(*text)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text =
      platform::Text::FromUtf8Bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  try {
    const nlohmann::json tree = platform::Json::Parse(text);
    if (!tree.is_object()) return 0;
    const auto envelope =
        platform::Json::FromTree<Mervalo::Client::Auth::SessionSocketEnvelopeDto>(tree);
    CheckText(envelope.type);
    CheckText(envelope.messageId);
    CheckText(envelope.payload.code);
    CheckText(envelope.payload.message);
  } catch (const platform::JsonReaderError&) {
  }
  return 0;
}
