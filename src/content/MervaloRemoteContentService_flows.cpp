// The scene flows: open (set-up, close the open game scene, download, load, one clear-and-retry),
// open-prepared (load first, download only after a failed load) and prepare (download only),
// with the built-in fallback and the scene handles the service keeps.

#include <algorithm>
#include <utility>

#include "base/log.h"
#include "base/text.h"
#include "content/MervaloRemoteContentService.h"
#include "content/MervaloRemoteContentServiceDetail.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace Mervalo::Client::RemoteContent {

engine::Routine MervaloRemoteContentService::OpenSceneRoutine(std::string sceneName, bool remember,
                                                              std::uint64_t token) {
  OperationGuard guard(this, token);
  CommonStart("Preparing content...", remember);
  co_await InitializeContentRoutine();
  if (lastOperationFailed_) {
    co_await TryBuiltInSceneAfterContentFailureRoutine(sceneName, "content setup failed");
    if (!lastOperationFailed_) SetDownloadProgressVisible(false);
    EndOperation(token);
    co_return;
  }
  if (!IsLobbyScene(sceneName)) co_await UnloadPreviousRemoteSceneRoutine(sceneName);
  const std::vector<std::string> labels = ResolveDownloadLabels(sceneName);
  if (!labels.empty()) {
    co_await DownloadLabelsRoutine(labels, true, false);
    if (lastOperationFailed_) {
      co_await TryBuiltInSceneAfterContentFailureRoutine(sceneName, "content download failed");
      if (!lastOperationFailed_) SetDownloadProgressVisible(false);
      EndOperation(token);
      co_return;
    }
  }
  co_await LoadRemoteSceneRoutine(sceneName);
  if (!lastOperationFailed_) {
    SetDownloadProgressVisible(false);
    EndOperation(token);
    co_return;
  }
  if (!labels.empty()) {
    platform::Log::Warning(
        std::string(kLogPrefix) +
        "Scene load failed after content download. Clearing cached bundles and retrying once: " +
        sceneName);
    lastOperationFailed_ = false;
    co_await ClearDependencyCachesRoutine(labels, "Repairing downloaded content...");
    co_await DownloadLabelsRoutine(labels, true, true);
    if (!lastOperationFailed_) {
      co_await LoadRemoteSceneRoutine(sceneName);
      if (!lastOperationFailed_) SetDownloadProgressVisible(false);
    }
  }
  EndOperation(token);
}

engine::Routine MervaloRemoteContentService::OpenPreparedSceneRoutine(std::string sceneName,
                                                                      bool remember,
                                                                      std::uint64_t token) {
  OperationGuard guard(this, token);
  CommonStart("Loading " + sceneName + "...", remember);
  if (!initialized_) {
    co_await InitializeContentRoutine();
    if (lastOperationFailed_) {
      EndOperation(token);
      co_return;
    }
  }
  if (!IsLobbyScene(sceneName)) co_await UnloadPreviousRemoteSceneRoutine(sceneName);
  co_await LoadRemoteSceneRoutine(sceneName);
  if (!lastOperationFailed_) {
    SetDownloadProgressVisible(false);
    EndOperation(token);
    co_return;
  }
  lastOperationFailed_ = false;
  const std::vector<std::string> labels = ResolveDownloadLabels(sceneName);
  if (!labels.empty()) {
    co_await DownloadLabelsRoutine(labels, true, false);
    if (lastOperationFailed_) {
      EndOperation(token);
      co_return;
    }
  }
  co_await LoadRemoteSceneRoutine(sceneName);
  if (!lastOperationFailed_) SetDownloadProgressVisible(false);
  EndOperation(token);
}

engine::Routine MervaloRemoteContentService::PrepareSceneContentRoutine(std::string sceneName,
                                                                        bool remember,
                                                                        std::uint64_t token) {
  OperationGuard guard(this, token);
  CommonStart("Preparing content...", remember);
  co_await InitializeContentRoutine();
  if (!lastOperationFailed_) {
    const std::vector<std::string> labels = ResolveDownloadLabels(sceneName);
    if (!labels.empty()) co_await DownloadLabelsRoutine(labels, false, false);
  }
  // Empty when a blocking status ended this flow and answered the caller already.
  std::function<void(bool)> callback =
      token == activeToken_ ? std::exchange(prepareCallback_, nullptr) : nullptr;
  if (lastOperationFailed_) {
    // The callback runs while the service is still busy.
    if (callback) callback(false);
    EndOperation(token);
    co_return;
  }
  ReportProgress(1);
  ReportStatus("Ready");
  SetDownloadProgressVisible(false);
  EndOperation(token);
  if (callback) callback(true);
}

engine::Routine MervaloRemoteContentService::LoadRemoteSceneRoutine(std::string sceneName) {
  ReportStatus("Loading " + sceneName + "...");
  ReportProgress(SceneLoadProgressStart);
  auto& content = platform::ContentSystem::Current();
  platform::ContentSceneHandle load = content.LoadScene(sceneName);
  while (!load.IsDone() && load.IsValid()) {
    const float p = ClampFraction(load.PercentComplete());
    ReportProgress(SceneLoadProgressStart + (SceneLoadProgressReady - SceneLoadProgressStart) * p);
    co_await engine::NextFrame();
  }
  if (load.IsValid() && load.Succeeded()) {
    if (ShouldRetainSceneHandle(sceneName)) {
      ReleaseLoadedGameSceneHandleWithoutUnload();
      ReleaseRetainedSceneHandles();
      retainedSceneHandles_.push_back(load);
    } else {
      // The replaced handle of the same game is released, never unloaded.
      if (loadedGameSceneHandle_ && !(*loadedGameSceneHandle_ == load))
        loadedGameSceneHandle_->Release();
      loadedGameSceneHandle_ = load;
    }
    ReportProgress(1);
    ReportStatus("Ready");
    co_return;
  }
  platform::Log::Error(std::string(kLogPrefix) + content.Name() + " scene load failed: " +
                       sceneName + " " + FormatOperationError(load.Error()));
  const std::string failed = FailureStatus(load.IsValid() ? load.Error() : std::nullopt,
                                           "Unable to load scene: " + sceneName);
  if (load.IsValid()) load.Release();
  if (fallbackToBuiltInSceneInPlayer) {
    platform::Log::Warning(std::string(kLogPrefix) +
                           "Falling back to built-in scene in player for: " + sceneName);
    co_await LoadBuiltInSceneRoutine(sceneName);
    if (!lastOperationFailed_) co_return;
  }
  ReportStatus(failed);
  lastOperationFailed_ = true;
}

bool MervaloRemoteContentService::CanLoadBuiltInScene(const std::string& sceneName) const {
  if (platform::Text::IsBlank(sceneName)) return false;
  return engine::Engine::Current().sceneManager().HasBuiltInScene(sceneName);
}

engine::Routine MervaloRemoteContentService::LoadBuiltInSceneRoutine(std::string sceneName) {
  lastOperationFailed_ = false;
  ReportStatus("Loading local " + sceneName + "...");
  ReportProgress(0.9f);
  if (!CanLoadBuiltInScene(sceneName)) {
    platform::Log::Error(std::string(kLogPrefix) +
                         "Built-in scene not available in this build: " + sceneName);
    lastOperationFailed_ = true;
    co_return;
  }
  engine::AsyncOperationPtr load = engine::Engine::Current().sceneManager().LoadSceneAsync(
      sceneName, engine::LoadSceneMode::Single);
  if (!load) {
    platform::Log::Error(std::string(kLogPrefix) + "Built-in scene load failed: " + sceneName);
    lastOperationFailed_ = true;
    co_return;
  }
  while (!load->isDone()) {
    ReportProgress(0.9f + 0.1f * std::clamp(load->progress(), 0.0f, 1.0f));
    co_await engine::NextFrame();
  }
  if (!load->succeeded()) {
    platform::Log::Error(std::string(kLogPrefix) + "Built-in scene load failed: " + sceneName);
    lastOperationFailed_ = true;
    co_return;
  }
  ReportProgress(1);
  ReportStatus("Ready");
}

engine::Routine MervaloRemoteContentService::TryBuiltInSceneAfterContentFailureRoutine(
    std::string sceneName, std::string reason) {
  if (!fallbackToBuiltInSceneInPlayer) co_return;
  platform::Log::Warning(std::string(kLogPrefix) + "Falling back to built-in scene after " +
                         reason + ": " + sceneName);
  co_await LoadBuiltInSceneRoutine(sceneName);
  if (lastOperationFailed_) ReportStatus("Unable to load scene: " + sceneName);
}

engine::Routine MervaloRemoteContentService::UnloadPreviousRemoteSceneRoutine(
    std::string nextSceneName) {
  if (!loadedGameSceneHandle_) co_return;
  if (!loadedGameSceneHandle_->IsValid()) {
    loadedGameSceneHandle_.reset();
    co_return;
  }
  const engine::Scene open = loadedGameSceneHandle_->Result();
  if (platform::Text::EqualsIgnoreCase(open.name(), nextSceneName)) co_return;
  ReportStatus("Closing current scene...");
  auto& content = platform::ContentSystem::Current();
  platform::ContentOperation unload = content.UnloadScene(*loadedGameSceneHandle_);
  loadedGameSceneHandle_.reset();
  co_await unload.Wait();
  if (!unload.Succeeded())
    platform::Log::Warning(std::string(kLogPrefix) + "Previous scene unload failed. " +
                           FormatOperationError(unload.Error()));
  unload.Release();
  engine::AsyncOperationPtr unused = engine::Engine::Current().sceneManager().UnloadUnusedAssets();
  if (unused) co_await *unused;
  // No collector to force here: freed scenes release their memory at the end of the frame.
}

void MervaloRemoteContentService::ReleaseLoadedGameSceneHandleWithoutUnload() {
  if (loadedGameSceneHandle_ && loadedGameSceneHandle_->IsValid())
    loadedGameSceneHandle_->Release();
  loadedGameSceneHandle_.reset();
}

void MervaloRemoteContentService::ReleaseRetainedSceneHandles() {
  for (auto& handle : retainedSceneHandles_)
    if (handle.IsValid()) handle.Release();
  retainedSceneHandles_.clear();
}

}  // namespace Mervalo::Client::RemoteContent
