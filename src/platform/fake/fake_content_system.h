#pragma once
// A scriptable ContentSystem for tests. Every call is written to `calls` in order ("Initialize",
// "LoadContentCatalog <address>", "CheckForCatalogUpdates", "UpdateCatalogs <ids>",
// "GetDownloadSize <keys>", "DownloadDependencies <keys>", "ClearDependencyCache <key>",
// "LoadScene <key>", "UnloadScene <scene>"; several keys joined with ","). Operations finish in
// the dispatcher step of the next frame as scripted below (success unless an error is set);
// held downloads and scene loads stay pending until the test finishes them through the handle's
// state(). A successful scene load builds the scene from `sceneDescriptions` (an empty scene
// when none is given) through the engine's SceneManager.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/content_system.h"

namespace platform {

class FakeContentSystem final : public ContentSystem {
 public:
  FakeContentSystem();

  bool networkReachable = true;
  std::optional<ContentError> initializeError;
  std::map<std::string, ContentError> catalogErrors;  // by address
  bool invalidateCatalogHandles = false;              // the catalog handle turns invalid
  std::optional<ContentError> checkUpdatesError;
  std::vector<std::string> catalogsWithUpdates;
  std::optional<ContentError> updateCatalogsError;
  std::map<std::string, std::int64_t> downloadSizes;  // by key; missing keys weigh 0
  std::optional<ContentError> downloadSizeError;
  std::optional<ContentError> downloadError;
  bool holdDownloads = false;
  bool finishDownloadsAtOnce = false;  // done inside DownloadDependencies
  std::optional<ContentError> clearCacheError;
  std::map<std::string, int> sceneLoadFailures;  // by key: failures left (-1: always)
  std::map<std::string, std::string> sceneDescriptions;
  bool holdSceneLoads = false;
  std::optional<ContentError> unloadError;

  std::vector<std::string> calls;
  std::vector<ContentOperation> downloads;
  std::vector<ContentSceneHandle> sceneLoads;
  std::vector<ContentOperation> unloads;

  // Finishes a held scene load: builds the scene or fails it.
  void FinishSceneLoad(const ContentSceneHandle& handle, bool succeed);

  std::string Name() const override { return "FakeContent"; }
  bool IsNetworkReachable() const override { return networkReachable; }
  ContentOperation Initialize() override;
  std::vector<ResourceLocatorPtr> ResourceLocators() const override { return locators_; }
  void RemoveResourceLocator(const ResourceLocatorPtr& locator) override;
  ContentLocatorHandle LoadContentCatalog(const std::string& address) override;
  InternalIdTransform GetInternalIdTransform() const override { return transform_; }
  void SetInternalIdTransform(InternalIdTransform transform) override {
    transform_ = std::move(transform);
  }
  ContentListHandle CheckForCatalogUpdates() override;
  ContentOperation UpdateCatalogs(const std::vector<std::string>& catalogIds) override;
  ContentSizeHandle GetDownloadSize(const std::vector<std::string>& keys) override;
  ContentOperation DownloadDependencies(const std::vector<std::string>& keys) override;
  ContentOperation ClearDependencyCache(const std::string& key) override;
  ContentSceneHandle LoadScene(const std::string& key) override;
  ContentOperation UnloadScene(const ContentSceneHandle& scene) override;

  // A locator named `id`, as a catalog load makes one.
  static ResourceLocatorPtr MakeLocator(std::string id);

 private:
  std::vector<ResourceLocatorPtr> locators_;
  InternalIdTransform transform_;
  std::map<const void*, std::string> sceneKeys_;
};

}  // namespace platform
