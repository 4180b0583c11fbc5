// Fuzzes record mapping with arbitrary text onto a few records of each kind: the lobby answer,
// the login answer and realtime game events. Nothing may crash; a failure is a JsonReaderError;
// a record that maps writes text that maps back to the same text (a fixed point); and the reader
// takes exactly the texts the tree parser takes, reading them as the same tree.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backend/dto/AuthDtos.h"
#include "backend/dto/LobbyDtos.h"
#include "base/errors.h"
#include "base/json.h"
#include "game_services/models/QuindleClientModels.h"

namespace {

template <class T>
void MapAndWriteBack(const std::string& text) {
  try {
    const std::string written = platform::Json::Write(platform::Json::Read<T>(text));
    if (platform::Json::Write(platform::Json::Read<T>(written)) != written) std::abort();
  } catch (const platform::JsonReaderError&) {
  }
}

// The record reader and the tree parser agree on every text: both refuse it with the same
// message, or both take it as the same tree.
void ReaderMatchesTreeParser(const std::string& text) {
  std::string readError, parseError;
  nlohmann::json read, parsed;
  try {
    read = platform::Json::Read<nlohmann::json>(text);
  } catch (const platform::JsonReaderError& error) {
    readError = error.what();
  }
  try {
    parsed = platform::Json::Parse(text);
  } catch (const platform::JsonReaderError& error) {
    parseError = error.what();
  }
  if (readError != parseError || read != parsed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ReaderMatchesTreeParser(text);
  MapAndWriteBack<Mervalo::Client::Auth::LobbyResponseDto>(text);
  MapAndWriteBack<Mervalo::Client::Auth::LoginResponseDto>(text);
  MapAndWriteBack<QuindleClient::Models::GameState>(text);
  MapAndWriteBack<QuindleClient::Models::GameResult>(text);
  return 0;
}
