// Fuzzes the content catalog parser and the key lookup with arbitrary text, read as a catalog
// from a web folder and from a local one. Nothing may crash; the only failure is the catalog's
// own error; every location kept is a web address, a packed path or lies inside its folder.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/linux/content_catalog.h"

namespace {

using platform::ContentCatalog;

void Check(const std::string& text, const std::string& address, const std::string& folder) {
  std::shared_ptr<ContentCatalog> catalog;
  try {
    catalog = ContentCatalog::Parse(text, address);
  } catch (const platform::ContentCatalogError&) {
    return;
  }
  for (const auto& [name, bundle] : catalog->bundles) {
    if (bundle.size < 0) std::abort();
    const std::string& id = bundle.location.internalId;
    if (id.find("/../") != std::string::npos || id.ends_with("/..")) {
      // Only a location kept as written for the mapping function may still hold "..".
      if (!bundle.folder.empty() ||
          id.starts_with(platform::ContentSystem::kRuntimePathPlaceholder))
        std::abort();
    }
    if (!bundle.folder.empty() && !id.starts_with(folder + "/")) std::abort();
  }
  std::vector<const platform::ContentBundleInfo*> found;
  std::unordered_set<std::string_view> seen;
  for (const auto& entry : catalog->entries) {
    catalog->Collect(entry.key, found, seen);
    for (const auto& label : entry.labels) catalog->Collect(label, found, seen);
  }
  if (found.size() > catalog->bundles.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Check(text, "https://cdn.mervalo.example/content/catalog.json",
        "https://cdn.mervalo.example/content");
  Check(text, "/data/aa/catalog.json", "/data/aa");
  return 0;
}
