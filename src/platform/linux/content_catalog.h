#pragma once
// One parsed content catalog (format in platform/content_system.h) and the lookup built from it.
//
// Parse() reads catalog bytes fetched from `address` (a web address or a local path). It refuses,
// with ContentCatalogError, text that is not a JSON object of the catalog's shape, a negative
// size, a digest that is not 64 lower-case hex digits, and a bundle location that could lead
// outside its place: a location is an http(s) URL, a path relative to the catalog's folder, or
// kRuntimePathPlaceholder followed by a path inside the packed content folder; "." and ".." are
// resolved and may not climb out; absolute paths and other schemes are refused. Errors name the
// bundle. Collect() runs in time linear in the entries, labels and bundles it looks at.

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/content_system.h"

namespace platform {

struct ContentCatalogError {
  std::string message;
};

struct ContentBundleInfo {
  ResourceLocation location;  // internalId resolved: a web address, a local path or a packed path
  std::int64_t size = 0;
  std::string sha256;
  std::string folder;  // the local folder a local location must stay in (empty for packed paths)
};

struct ContentCatalogEntry {
  std::string key;
  bool scene = false;
  std::vector<std::string> bundles;
  std::vector<std::string> labels;
};

// Sums of listed sizes: never past the largest 64-bit value.
inline std::int64_t AddSizes(std::int64_t a, std::int64_t b) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  return b > 0 && a > kMax - b ? kMax : a + b;
}

// Whether a location is an http or https address (scheme in any letter case).
bool IsWebLocation(std::string_view id);

// `relative` resolved under `folder` ("/"-separated; empty, "." and ".." segments resolved, also
// when written %2e); nothing when it climbs above the folder, names the folder itself, or holds a
// backslash, a NUL, or an escaped slash or backslash (%2f, %5c).
std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view relative);

class ContentCatalog final : public ResourceLocator {
 public:
  // The largest catalog taken, from the network or from disk.
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;

  static std::shared_ptr<ContentCatalog> Parse(const std::string& body, const std::string& address);

  const std::string& LocatorId() const override { return id; }
  bool Locate(std::string_view key, std::vector<ResourceLocation>& out) const override;
  // Appends the bundles `key` stands for whose names `seen` does not hold yet, and notes their
  // names there (they live as long as this catalog); false when the key names no entry here.
  bool Collect(std::string_view key, std::vector<const ContentBundleInfo*>& out,
               std::unordered_set<std::string_view>& seen) const;

  std::string id;
  std::string updateUrl;
  std::string bodyHash;
  std::map<std::string, ContentBundleInfo, std::less<>>
      bundles;  // by name; a repeat keeps the last
  std::vector<ContentCatalogEntry> entries;
};

}  // namespace platform
