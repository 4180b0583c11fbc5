// Fuzzes the reader of supplementary metadata images (downloaded or shipped files) with arbitrary
// bytes. Nothing may crash, and what it reads must build back into an image it reads the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/code_module.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  platform::MetadataImage image;
  if (platform::ParseMetadataImage(bytes, image) != platform::MetadataLoadResult::Ok) return 0;
  if (image.libraryName.empty()) std::abort();
  platform::MetadataImage again;
  const std::string rebuilt = platform::BuildMetadataImage(image.libraryName, image.description);
  if (platform::ParseMetadataImage(rebuilt, again) != platform::MetadataLoadResult::Ok ||
      again.libraryName != image.libraryName || again.description != image.description)
    std::abort();
  return 0;
}
