// Fuzzes record mapping with arbitrary text onto a few records of each kind: the lobby answer,
// the login answer and realtime game events. Nothing may crash; a failure is a JsonReaderError;
// and a record that maps writes text that maps back to the same text (a fixed point).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/dto/AuthDtos.h"
#include "backend/dto/LobbyDtos.h"
#include "game_services/models/QuindleClientModels.h"
#include "platform/errors.h"
#include "platform/json.h"

namespace {

template <class T>
void MapAndWriteBack(const std::string& text) {
  try {
    const std::string written = platform::Json::Write(platform::Json::Read<T>(text));
    if (platform::Json::Write(platform::Json::Read<T>(written)) != written) std::abort();
  } catch (const platform::JsonReaderError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  MapAndWriteBack<Mervalo::Client::Auth::LobbyResponseDto>(text);
  MapAndWriteBack<Mervalo::Client::Auth::LoginResponseDto>(text);
  MapAndWriteBack<QuindleClient::Models::GameState>(text);
  MapAndWriteBack<QuindleClient::Models::GameResult>(text);
  return 0;
}
