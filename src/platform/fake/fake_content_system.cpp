/*
 * Answers content requests from scripted fields: an operation logs itself in `calls`, takes its
 * outcome from those fields and hands back a handle whose shared state is completed later by a
 * task posted to the main thread. Simple operations go through Finish; catalogs, downloads and
 * scenes build their state by hand because they can be invalidated, held or completed early. Scene
 * loads and unloads also drive the engine's SceneManager, so an Engine must be current when their
 * work runs.
 */
#include "platform/fake/fake_content_system.h"

#include <utility>

#include "engine/dispatcher.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "engine/unhandled_error.h"

namespace platform {
namespace {

// Carries nothing but an id: Locate finds no resource for any key, so tests can tell locators
// apart but cannot resolve content through them.
class NamedLocator final : public ResourceLocator {
 public:
  explicit NamedLocator(std::string id) : id_(std::move(id)) {}
  const std::string& LocatorId() const override { return id_; }
  bool Locate(std::string_view, std::vector<ResourceLocation>&) const override { return false; }

 private:
  std::string id_;
};

std::string Join(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

// Error and result are copied into the posted task, so changing the scripted fields after the call
// does not alter an operation already under way. When an error is set the result is never stored.
template <class T>
ContentHandle<T> Finish(std::optional<ContentError> error, T result = T{}) {
  auto state = std::make_shared<ContentResultState<T>>();
  engine::PostToMainThread([state, error, result] {
    if (error) return state->Fail(error->typeName, error->message, error->cause);
    state->result = result;
    state->Succeed();
  });
  return ContentHandle<T>(state);
}

}  // namespace

// The list starts with one locator, so ResourceLocators() is not empty even before a catalog has
// loaded.
FakeContentSystem::FakeContentSystem() { locators_.push_back(MakeLocator("BuiltIn")); }

ResourceLocatorPtr FakeContentSystem::MakeLocator(std::string id) {
  return std::make_shared<NamedLocator>(std::move(id));
}

ContentOperation FakeContentSystem::Initialize() {
  calls.push_back("Initialize");
  return Finish<bool>(initializeError, true);
}

void FakeContentSystem::RemoveResourceLocator(const ResourceLocatorPtr& locator) {
  // Compares pointers, not ids: of two locators both named "BuiltIn" only the very object passed
  // in goes, and one that is not listed changes nothing.
  std::erase(locators_, locator);
}

ContentLocatorHandle FakeContentSystem::LoadContentCatalog(const std::string& address) {
  calls.push_back("LoadContentCatalog " + address);
  auto state = std::make_shared<ContentResultState<ResourceLocatorPtr>>();
  std::optional<ContentError> error;
  if (auto it = catalogErrors.find(address); it != catalogErrors.end()) error = it->second;
  const bool invalidate = invalidateCatalogHandles;
  // The task uses `this` to extend locators_, so the fake must still exist when it runs. The new
  // locator becomes visible only then, not when the call returns.
  engine::PostToMainThread([this, state, error, address, invalidate] {
    if (invalidate) {
      // Invalidation wins over a scripted error. The state is marked done without Succeed or Fail,
      // so it carries neither a result nor an error.
      state->valid = false;
      state->done = true;
      return;
    }
    if (error) return state->Fail(error->typeName, error->message, error->cause);
    state->result = MakeLocator(address);
    locators_.push_back(state->result);
    state->Succeed();
  });
  return ContentLocatorHandle(state);
}

ContentListHandle FakeContentSystem::CheckForCatalogUpdates() {
  calls.push_back("CheckForCatalogUpdates");
  return Finish<std::vector<std::string>>(checkUpdatesError, catalogsWithUpdates);
}

ContentOperation FakeContentSystem::UpdateCatalogs(const std::vector<std::string>& catalogIds) {
  calls.push_back("UpdateCatalogs " + Join(catalogIds));
  return Finish<bool>(updateCatalogsError, true);
}

ContentSizeHandle FakeContentSystem::GetDownloadSize(const std::vector<std::string>& keys) {
  calls.push_back("GetDownloadSize " + Join(keys));
  std::int64_t total = 0;
  // A key listed twice counts twice. With sizes a=10 and b=5, the keys a, b, c give 15 and a, a
  // give 20.
  for (const auto& k : keys)
    if (auto it = downloadSizes.find(k); it != downloadSizes.end()) total += it->second;
  return Finish<std::int64_t>(downloadSizeError, total);
}

ContentOperation FakeContentSystem::DownloadDependencies(const std::vector<std::string>& keys) {
  calls.push_back("DownloadDependencies " + Join(keys));
  auto state = std::make_shared<ContentResultState<bool>>();
  // The total is known as soon as the handle is returned, while downloadedBytes is not touched
  // until success, so a held download can show progress set by the test.
  for (const auto& k : keys)
    if (auto it = downloadSizes.find(k); it != downloadSizes.end())
      state->download.totalBytes += it->second;
  ContentOperation handle(state);
  downloads.push_back(handle);
  auto finish = [state, error = downloadError] {
    if (error) return state->Fail(error->typeName, error->message, error->cause);
    state->download.downloadedBytes = state->download.totalBytes;
    state->result = true;
    state->Succeed();
  };
  // finishDownloadsAtOnce is tested first and so overrides holdDownloads; the handle is then
  // already complete when the caller receives it.
  if (finishDownloadsAtOnce)
    finish();
  else if (!holdDownloads)
    engine::PostToMainThread(finish);
  return handle;
}

ContentOperation FakeContentSystem::ClearDependencyCache(const std::string& key) {
  calls.push_back("ClearDependencyCache " + key);
  return Finish<bool>(clearCacheError, true);
}

ContentSceneHandle FakeContentSystem::LoadScene(const std::string& key) {
  calls.push_back("LoadScene " + key);
  auto state = std::make_shared<ContentResultState<engine::Scene>>();
  ContentSceneHandle handle(state);
  // The state's address is the only link from a handle back to its key; FinishSceneLoad needs this
  // entry to find the description and to name the scene in errors.
  sceneKeys_[state.get()] = key;
  sceneLoads.push_back(handle);
  if (!holdSceneLoads) {
    bool fail = false;
    // The outcome is settled at call time and a failure is used up here: a count of 2 fails two
    // loads, reaches 0 and lets the third succeed, while -1 is never lowered. Held loads skip this
    // and leave the count alone.
    if (auto it = sceneLoadFailures.find(key); it != sceneLoadFailures.end() && it->second != 0) {
      fail = true;
      if (it->second > 0) --it->second;
    }
    engine::PostToMainThread([this, handle, fail] { FinishSceneLoad(handle, !fail); });
  }
  return handle;
}

void FakeContentSystem::FinishSceneLoad(const ContentSceneHandle& handle, bool succeed) {
  const auto& state = handle.state();
  // A load finishes once; a second call for the same handle is ignored and builds no second scene.
  if (state->done) return;
  const std::string key = sceneKeys_[state.get()];
  if (!succeed) return state->Fail("InvalidKeyException", "Scene " + key + " failed to load");
  auto it = sceneDescriptions.find(key);
  try {
    // Building may throw, for instance on a bad description. The exception is turned into a failed
    // handle so that it does not escape into the dispatcher or the test.
    state->result = engine::Engine::Current().sceneManager().LoadSceneFromDescription(
        key, it != sceneDescriptions.end() ? it->second : R"({"objects":[]})");
  } catch (...) {
    return state->Fail("InvalidDataException",
                       "Scene " + key + " cannot be built: " + engine::CurrentExceptionMessage());
  }
  state->Succeed();
}

ContentOperation FakeContentSystem::UnloadScene(const ContentSceneHandle& scene) {
  calls.push_back("UnloadScene " + scene.Result().name());
  auto state = std::make_shared<ContentResultState<bool>>();
  ContentOperation handle(state);
  unloads.push_back(handle);
  // The scene is copied now because the unloading happens in a later step, when the caller's
  // handle may be gone.
  engine::Scene target = scene.Result();
  engine::PostToMainThread([state, target, error = unloadError] {
    if (error) return state->Fail(error->typeName, error->message, error->cause);
    // A scene that something else unloaded in the meantime is skipped and the operation still
    // succeeds. With unloadError set this point is not reached and the scene stays loaded.
    if (target.isLoaded()) engine::Engine::Current().sceneManager().UnloadScene(target);
    state->result = true;
    state->Succeed();
  });
  return handle;
}

}  // namespace platform
