#pragma once
// The app's single owner of remote content: a long-lived component that survives scene loads.
// It sets up the content system (platform::ContentSystem::Current()) and its catalog, downloads
// and caches the one label a scene needs (markers in the preference store), and opens lobby and
// game scenes by name with an optional built-in fallback and one clear-and-retry. Everything it
// does is published through StatusChanged, ProgressChanged (0..1, never falling within one
// operation) and DownloadProgressVisibilityChanged, raised synchronously on the main thread.
// "Ready" is raised exactly when a scene load or a preparation finished well, right after
// progress 1. Public operations never throw: a rejected call raises its status text; a failed
// step raises a status, logs "[MervaloRemoteContentService] ..." and sets the failure flag.
// Only one operation runs at a time; each holds a token, and only the operation still recorded
// frees the service when it ends (on every exit path). A failed operation leaves the download
// panel shown so its "... Tap Retry." status is on screen. ShowBlockingStatus ends the running
// operation (a preparation's callback hears false): whatever that operation would still learn
// changes nothing of one started after the block.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/event.h"
#include "platform/content_system.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteContentService final : public engine::Component {
 public:
  static constexpr const char* kTypeName =
      "Mervalo.Client.RemoteContent.MervaloRemoteContentService";
  static constexpr const char* PreviousSceneKey = "mervalo.previous-scene";
  static constexpr const char* CacheTimestampPrefix = "mervalo.addressables.cache.";
  static constexpr const char* DownloadedLabelPrefix = "mervalo.addressables.downloaded.";
  static constexpr const char* DownloadedLabelVersionSeparator = "|";
  static constexpr const char* BuiltInCatalogVersion = "built-in";
  static constexpr float DownloadProgressStart = 0.06f;
  static constexpr float DownloadProgressBytesCompleteWithSceneLoad = 0.82f;
  static constexpr float DownloadProgressFinishingWithSceneLoad = 0.88f;
  static constexpr float DownloadProgressBytesCompleteOnly = 0.90f;
  static constexpr float DownloadProgressFinishingOnly = 0.98f;
  static constexpr float DownloadFinishingFillSeconds = 4;
  static constexpr float SceneLoadProgressStart = 0.88f;
  static constexpr float SceneLoadProgressReady = 0.98f;
  // The environment variable naming the build; the app version stands in when it is blank.
  static constexpr const char* BuildIdentifierVariable = "MERVALO_BUILD_ID";

  MervaloRemoteContentService();
  std::string_view TypeName() const override { return kTypeName; }

  // Settings (scene data).
  std::string lobbySceneName = "MainScene";
  std::string quindleSceneName = "quindle";
  std::string colorWheelSceneName = "ColorWheel";
  std::string mervaloSceneName = "MervaloGame";
  std::string wingoLotterySceneName = "wingolottery";
  std::string aviatorSceneName = "Aviator";
  std::string chickenRoadSceneName = "chickenRoad";
  std::optional<std::string> remoteCatalogUrl;
  std::optional<std::string> remoteCatalogIdentity;
  bool checkCatalogUpdates = true;
  bool downloadAllGameContentOnFirstGameOpen = false;  // no effect: content loads per scene
  double cacheLifetimeSeconds = 0;
  bool fallbackToBuiltInSceneInPlayer = false;

  engine::Event<const std::string&> StatusChanged;
  engine::Event<float> ProgressChanged;
  engine::Event<bool> DownloadProgressVisibilityChanged;

  // The live instance, created on a new surviving object when there is none.
  static MervaloRemoteContentService* Instance() { return EnsureInstance(); }
  static MervaloRemoteContentService* EnsureInstance();
  // The live instance or nullptr, without creating one.
  static MervaloRemoteContentService* LiveInstance();

  bool IsBusy() const { return busy_; }
  bool IsDownloadProgressVisible() const { return downloadProgressVisible_; }
  bool IsInitialized() const { return initialized_; }
  bool LastOperationFailed() const { return lastOperationFailed_; }
  std::string RemoteCatalogUrl() const { return remoteCatalogUrl.value_or(""); }
  float ReportedProgress() const { return reportedProgress_; }
  // The handles the service keeps (for tests and diagnostics).
  const std::optional<platform::ContentSceneHandle>& LoadedGameSceneHandle() const {
    return loadedGameSceneHandle_;
  }
  const std::vector<platform::ContentSceneHandle>& RetainedSceneHandles() const {
    return retainedSceneHandles_;
  }

  void OpenScene(const std::optional<std::string>& sceneName, bool rememberCurrentScene);
  void OpenPreparedScene(const std::optional<std::string>& sceneName, bool rememberCurrentScene);
  bool PrepareSceneContent(const std::optional<std::string>& sceneName, bool rememberCurrentScene,
                           std::function<void(bool)> onScenePrepared);
  static void LoadSceneByName(const std::optional<std::string>& sceneName,
                              bool rememberCurrentScene);
  static void LoadPreparedSceneByName(const std::optional<std::string>& sceneName,
                                      bool rememberCurrentScene);
  static bool PrepareSceneByName(const std::optional<std::string>& sceneName,
                                 bool rememberCurrentScene,
                                 std::function<void(bool)> onScenePrepared);
  void OpenLobby();
  void SetRemoteCatalogInfo(const std::optional<std::string>& catalogUrl,
                            const std::optional<std::string>& catalogIdentity);
  void SetRemoteCatalogUrl(const std::optional<std::string>& catalogUrl);
  void ShowBlockingStatus(const std::string& message);
  // Raises a status for the boot's own steps, which run before any flow of this service (a Retry
  // that asks for the configuration again replaces the failure text with "Preparing content...").
  void ShowStatus(const std::string& message) { ReportStatus(message); }

  // Scene classes and labels.
  std::vector<std::string> ResolveDownloadLabels(const std::string& sceneName) const;
  bool IsLobbyScene(const std::string& sceneName) const;
  bool IsGameScene(const std::string& sceneName) const;
  bool IsQuindleScene(const std::string& sceneName) const;
  bool IsColorWheelScene(const std::string& sceneName) const;
  bool IsWingoLotteryScene(const std::string& sceneName) const;
  bool IsAviatorScene(const std::string& sceneName) const;
  bool IsChickenRoadScene(const std::string& sceneName) const;

  // Content markers.
  static std::string GetCacheTimestampKey(const std::string& label);
  static std::string GetDownloadedLabelKey(const std::string& label);
  std::string GetDownloadedLabelVersion() const;
  void MarkLabelsDownloaded(const std::vector<std::string>& labels);
  static void ForgetLabelDownload(const std::string& label);
  bool IsLabelCacheExpired(const std::string& label) const;
  bool AreLabelsAlreadyDownloaded(const std::vector<std::string>& labels);

  // The location-mapping rule and its helpers.
  std::string TransformRemoteBundleInternalId(const platform::ResourceLocation* location) const;
  std::string ResolveRemoteCatalogBaseUrl() const;
  static bool IsWebUrl(const std::string& text);
  static bool LooksLikeLocalBundlePath(const std::string& text);
  bool ShouldCheckCatalogUpdates() const;

  static std::string FormatOperationError(const std::optional<platform::ContentError>& error);
  // The status of a failed step: what the player can do about a full disk or a wrong device clock,
  // else `otherwise` (the step's own "... Tap Retry.").
  static constexpr const char* StorageFullStatus =
      "Not enough free storage on this device. Tap Retry.";
  static constexpr const char* DeviceClockStatus =
      "Check the date and time of this device. Tap Retry.";
  static std::string FailureStatus(const std::optional<platform::ContentError>& error,
                                   const std::string& otherwise);
  // Raw download fraction of a download handle, 0..1.
  static float ResolveDownloadProgress(const platform::ContentOperation& download);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Reporting.
  void ReportStatus(const std::string& message);
  void ReportProgress(float progress, bool allowDecrease = false);
  void SetDownloadProgressVisible(bool visible);

  // Steps (per-frame routines).
  engine::Routine InitializeContentRoutine();
  engine::Routine UpdateCatalogsRoutine();
  void InstallRemoteBundleInternalIdTransform();
  void RemovePreRemoteCatalogLocators(const std::vector<platform::ResourceLocatorPtr>& snapshot,
                                      const platform::ResourceLocatorPtr& keep);
  engine::Routine ClearExpiredDependencyCachesRoutine(std::vector<std::string> labels);
  engine::Routine ClearDependencyCachesRoutine(std::vector<std::string> labels, std::string status);
  engine::Routine ClearDependencyCacheRoutine(std::string label, std::string status);
  engine::Routine DownloadLabelsRoutine(std::vector<std::string> labels,
                                        bool reserveSceneLoadProgress, bool forceDownload);

  // Flows.
  engine::Routine OpenSceneRoutine(std::string sceneName, bool remember, std::uint64_t token);
  engine::Routine OpenPreparedSceneRoutine(std::string sceneName, bool remember,
                                           std::uint64_t token);
  engine::Routine PrepareSceneContentRoutine(std::string sceneName, bool remember,
                                             std::uint64_t token);
  engine::Routine LoadRemoteSceneRoutine(std::string sceneName);
  engine::Routine LoadBuiltInSceneRoutine(std::string sceneName);
  engine::Routine TryBuiltInSceneAfterContentFailureRoutine(std::string sceneName,
                                                            std::string reason);
  engine::Routine UnloadPreviousRemoteSceneRoutine(std::string nextSceneName);
  bool CanLoadBuiltInScene(const std::string& sceneName) const;
  bool ShouldRetainSceneHandle(const std::string& sceneName) const {
    return IsLobbyScene(sceneName);
  }
  void ReleaseLoadedGameSceneHandleWithoutUnload();
  void ReleaseRetainedSceneHandles();

  bool TryBegin(std::optional<std::string> sceneName, std::string& trimmed);
  // Records a new operation token, and starts a flow as the recorded operation.
  std::uint64_t NewToken();
  void Launch(engine::Routine flow);
  void CommonStart(const std::string& startStatus, bool remember);
  // Frees the service when `token` is still the recorded operation; a failed end shows the panel.
  void EndOperation(std::uint64_t token);
  friend struct OperationGuard;

  bool initialized_ = false;
  bool busy_ = false;
  bool lastOperationFailed_ = false;
  engine::RoutineHandle activeRoutine_;
  std::uint64_t activeToken_ = 0;
  std::uint64_t nextToken_ = 0;
  std::function<void(bool)> prepareCallback_;  // of the running preparation
  std::optional<platform::ContentSceneHandle> loadedGameSceneHandle_;
  std::vector<platform::ContentSceneHandle> retainedSceneHandles_;
  platform::InternalIdTransform previousInternalIdTransform_;
  bool installedInternalIdTransform_ = false;
  float reportedProgress_ = 0;
  bool downloadProgressVisible_ = false;
};

}  // namespace Mervalo::Client::RemoteContent
