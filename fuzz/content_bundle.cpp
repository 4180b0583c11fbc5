// Fuzzes the bundle reader with arbitrary bytes: finding a scene description in a bundle must
// never crash, and a description it gives must be JSON text the reader takes again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/errors.h"
#include "base/json.h"
#include "platform/linux/content_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"MainScene", "quindle", ""}) {
    auto description = platform::ContentBundle::SceneDescription(bytes, key);
    if (!description) continue;
    try {
      (void)platform::Json::Parse(*description);
    } catch (const platform::JsonReaderError&) {
      std::abort();
    }
  }
  return 0;
}
