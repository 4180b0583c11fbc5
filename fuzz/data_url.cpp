// Fuzzes the avatar data-URL reader (prefix, comma, strict Base64). Nothing may crash; a URL that
// decodes gives bytes whose Base64 is as long as the URL's data part, and nothing otherwise.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/crypto.h"
#include "game_services/MervaloAvatarUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Mervalo::Client::UI::MervaloAvatarUtility;
  const std::string_view reference(reinterpret_cast<const char*>(data), size);
  std::vector<std::uint8_t> bytes{1};
  if (MervaloAvatarUtility::TryDecodeDataUrl(reference, bytes)) {
    const std::size_t dataPart = reference.size() - reference.find(',') - 1;
    if (bytes.empty() || platform::EncodeBase64(bytes).size() != dataPart) std::abort();
  } else if (!bytes.empty()) {
    std::abort();
  }
  return 0;
}
