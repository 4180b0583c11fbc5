#pragma once
// The content system of the Linux shell (contract in platform/content_system.h): catalogs and
// bundles fetched through the current HttpClient, bundles cached under the persistent data folder
// and verified by size and SHA-256, scenes built through the engine's SceneManager. Operations
// finish from HTTP completions (pumped per frame) or through the engine's dispatcher.
//
// Every HTTP exchange must connect within connectTimeoutSeconds and fails after
// stallTimeoutSeconds without data; and every one ends: a catalog within catalogTimeoutSeconds,
// a bundle within bundleTimeoutSeconds plus one second per bundleBytesPerSecond of its listed
// size (BundleDeadlineSeconds), so a server that trickles bytes cannot hold a load forever.
//
// A verified bundle that cannot be cached (the data folder is read-only or full) is held in memory
// for the run, up to memoryBundleBytes, and counts as present until the process ends. A failure
// the player can act on names its cause (ContentError::cause): a full disk, or a server
// certificate refused for its dates (the device clock). A bundle is hashed and written as it
// arrives, to a temporary of the writer's own ("<sha>.XXXXXX.bundle.tmp"), and named "<sha>.bundle"
// once verified, so processes sharing one cache never share a temporary. Initialize deletes the
// "*.bundle.tmp" files of the cache folder that are older than an hour (left by a process that died
// while caching).

#include <cstdint>
#include <memory>
#include <string>

#include "platform/content_system.h"

namespace platform {

struct LinuxContentSettings {
  std::string cacheFolder;         // empty: <persistent data folder>/content-cache
  std::string builtInCatalogPath;  // empty: <read-only data folder>/aa/catalog.json
  double connectTimeoutSeconds = 15;
  double stallTimeoutSeconds = 30;
  double catalogTimeoutSeconds = 60;
  double bundleTimeoutSeconds = 30;
  double bundleBytesPerSecond = 256 * 1024;
  // The most bytes of verified bundles held in memory for the run when the cache folder cannot
  // take them (read-only or full); past it such a bundle fails with the cache's error.
  std::uint64_t memoryBundleBytes = std::uint64_t{256} << 20;
};

// The whole-exchange deadline of a bundle of `listedSize` bytes under these settings.
double BundleDeadlineSeconds(const LinuxContentSettings& settings, std::int64_t listedSize);

class LinuxContentSystem final : public ContentSystem {
 public:
  explicit LinuxContentSystem(LinuxContentSettings settings = {});
  ~LinuxContentSystem() override;
  LinuxContentSystem(const LinuxContentSystem&) = delete;
  LinuxContentSystem& operator=(const LinuxContentSystem&) = delete;

  std::string Name() const override { return "MervaloContent"; }
  bool IsNetworkReachable() const override { return true; }

  ContentOperation Initialize() override;
  std::vector<ResourceLocatorPtr> ResourceLocators() const override;
  void RemoveResourceLocator(const ResourceLocatorPtr& locator) override;
  ContentLocatorHandle LoadContentCatalog(const std::string& address) override;
  InternalIdTransform GetInternalIdTransform() const override;
  void SetInternalIdTransform(InternalIdTransform transform) override;
  ContentListHandle CheckForCatalogUpdates() override;
  ContentOperation UpdateCatalogs(const std::vector<std::string>& catalogIds) override;
  ContentSizeHandle GetDownloadSize(const std::vector<std::string>& keys) override;
  ContentOperation DownloadDependencies(const std::vector<std::string>& keys) override;
  ContentOperation ClearDependencyCache(const std::string& key) override;
  ContentSceneHandle LoadScene(const std::string& key) override;
  ContentOperation UnloadScene(const ContentSceneHandle& scene) override;

  // The cache file of a bundle with that digest, and whether it holds exactly those bytes.
  std::string CachePath(const std::string& sha256) const;
  bool IsCached(const std::string& sha256, std::int64_t size) const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace platform
