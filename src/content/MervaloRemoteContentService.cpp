// The service itself: the single instance, the public operations with their guards, and the
// reporting every step goes through. Set-up, label download and the flows live in the
// MervaloRemoteContentService_*.cpp files.

#include "content/MervaloRemoteContentService.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "content/MervaloRemoteContentServiceDetail.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/game_object.h"

namespace Mervalo::Client::RemoteContent {
namespace {

engine::Ref<MervaloRemoteContentService>& InstanceRef() {
  static engine::Ref<MervaloRemoteContentService> instance;
  return instance;
}

[[maybe_unused]] const bool kRegistered = [] {
  using S = MervaloRemoteContentService;
  engine::ComponentRegistry::Global()
      .Register<S>(S::kTypeName)
      .Field("lobbySceneName", &S::lobbySceneName)
      .Field("quindleSceneName", &S::quindleSceneName)
      .Field("colorWheelSceneName", &S::colorWheelSceneName)
      .Field("mervaloSceneName", &S::mervaloSceneName)
      .Field("wingoLotterySceneName", &S::wingoLotterySceneName)
      .Field("aviatorSceneName", &S::aviatorSceneName)
      .Field("chickenRoadSceneName", &S::chickenRoadSceneName)
      .Field("remoteCatalogUrl", &S::remoteCatalogUrl)
      .Field("remoteCatalogIdentity", &S::remoteCatalogIdentity)
      .Field("checkCatalogUpdates", &S::checkCatalogUpdates)
      .Field("downloadAllGameContentOnFirstGameOpen", &S::downloadAllGameContentOnFirstGameOpen)
      .Field("cacheLifetimeSeconds", &S::cacheLifetimeSeconds)
      .Field("fallbackToBuiltInSceneInPlayer", &S::fallbackToBuiltInSceneInPlayer);
  return true;
}();

}  // namespace

MervaloRemoteContentService::MervaloRemoteContentService() { (void)kRegistered; }

MervaloRemoteContentService* MervaloRemoteContentService::LiveInstance() {
  return InstanceRef().get();
}

MervaloRemoteContentService* MervaloRemoteContentService::EnsureInstance() {
  if (auto* live = InstanceRef().get()) return live;
  engine::GameObject* object = engine::GameObject::Create("MervaloRemoteContentService");
  auto* service = object->AddComponent<MervaloRemoteContentService>();
  InstanceRef() = service;
  engine::DontDestroyOnLoad(object);
  return service;
}

void MervaloRemoteContentService::Awake() {
  auto* live = InstanceRef().get();
  if (live != nullptr && live != this) {
    engine::Destroy(&gameObject());
    return;
  }
  InstanceRef() = this;
  engine::DontDestroyOnLoad(&gameObject());
}

void MervaloRemoteContentService::OnDestroy() {
  if (InstanceRef().get() == this || !InstanceRef()) InstanceRef().reset();
  ReleaseRetainedSceneHandles();
}

// Guards.

bool MervaloRemoteContentService::TryBegin(std::optional<std::string> sceneName,
                                           std::string& trimmed) {
  trimmed = platform::Text::Trim(sceneName);
  if (trimmed.empty()) {
    ReportStatus("Scene name is empty.");
    return false;
  }
  if (busy_ || (activeRoutine_ && activeRoutine_.IsRunning())) {
    ReportStatus("Please wait for the current load to finish.");
    return false;
  }
  return true;
}

std::uint64_t MervaloRemoteContentService::NewToken() { return activeToken_ = ++nextToken_; }

void MervaloRemoteContentService::Launch(engine::Routine flow) {
  // The handle is recorded before the body runs, so a flow that ends inside the start clears it.
  activeRoutine_ = flow.Handle();
  StartRoutine(std::move(flow));
}

void MervaloRemoteContentService::OpenScene(const std::optional<std::string>& sceneName,
                                            bool rememberCurrentScene) {
  std::string name;
  if (!TryBegin(sceneName, name)) return;
  Launch(OpenSceneRoutine(name, rememberCurrentScene, NewToken()));
}

void MervaloRemoteContentService::OpenPreparedScene(const std::optional<std::string>& sceneName,
                                                    bool rememberCurrentScene) {
  std::string name;
  if (!TryBegin(sceneName, name)) return;
  Launch(OpenPreparedSceneRoutine(name, rememberCurrentScene, NewToken()));
}

bool MervaloRemoteContentService::PrepareSceneContent(const std::optional<std::string>& sceneName,
                                                      bool rememberCurrentScene,
                                                      std::function<void(bool)> onScenePrepared) {
  std::string name;
  if (!TryBegin(sceneName, name)) {
    if (onScenePrepared) onScenePrepared(false);
    return false;
  }
  // Held by the service, so that a blocking status that ends the flow can still answer it.
  prepareCallback_ = std::move(onScenePrepared);
  Launch(PrepareSceneContentRoutine(name, rememberCurrentScene, NewToken()));
  return true;
}

void MervaloRemoteContentService::LoadSceneByName(const std::optional<std::string>& sceneName,
                                                  bool rememberCurrentScene) {
  EnsureInstance()->OpenScene(sceneName, rememberCurrentScene);
}

void MervaloRemoteContentService::LoadPreparedSceneByName(
    const std::optional<std::string>& sceneName, bool rememberCurrentScene) {
  EnsureInstance()->OpenPreparedScene(sceneName, rememberCurrentScene);
}

bool MervaloRemoteContentService::PrepareSceneByName(const std::optional<std::string>& sceneName,
                                                     bool rememberCurrentScene,
                                                     std::function<void(bool)> onScenePrepared) {
  return EnsureInstance()->PrepareSceneContent(sceneName, rememberCurrentScene,
                                               std::move(onScenePrepared));
}

void MervaloRemoteContentService::OpenLobby() { OpenScene(lobbySceneName, false); }

void MervaloRemoteContentService::SetRemoteCatalogInfo(
    const std::optional<std::string>& catalogUrl,
    const std::optional<std::string>& catalogIdentity) {
  std::string url = platform::Text::Trim(catalogUrl);
  std::string identity = platform::Text::Trim(catalogIdentity);
  if (url == remoteCatalogUrl.value_or("") && identity == remoteCatalogIdentity.value_or(""))
    return;
  remoteCatalogUrl = std::move(url);
  remoteCatalogIdentity = std::move(identity);
  initialized_ = false;
}

void MervaloRemoteContentService::SetRemoteCatalogUrl(const std::optional<std::string>& url) {
  SetRemoteCatalogInfo(url, std::string());
}

void MervaloRemoteContentService::ShowBlockingStatus(const std::string& message) {
  // The running operation, if any, ends here: nothing it would still learn may reach the state,
  // the events or the failure flag of an operation started after the block.
  const engine::RoutineHandle ended = std::exchange(activeRoutine_, {});
  std::function<void(bool)> endedPreparation = std::exchange(prepareCallback_, nullptr);
  activeToken_ = 0;
  busy_ = false;
  SetDownloadProgressVisible(true);
  reportedProgress_ = 0;
  ProgressChanged.Invoke(0.0f);
  StatusChanged.Invoke(message);
  if (ended) StopRoutine(ended);
  if (endedPreparation) endedPreparation(false);  // it did not finish
}

// Operation ends.

void MervaloRemoteContentService::CommonStart(const std::string& startStatus, bool remember) {
  busy_ = true;
  SetDownloadProgressVisible(false);
  ReportStatus(startStatus);
  ReportProgress(0, true);
  if (remember) {
    auto& prefs = platform::Prefs::Current();
    engine::Scene active = engine::Engine::Current().sceneManager().GetActiveScene();
    prefs.SetString(PreviousSceneKey, active.name());
    prefs.Save();
  }
  lastOperationFailed_ = false;
}

void MervaloRemoteContentService::EndOperation(std::uint64_t token) {
  if (token == 0 || token != activeToken_) return;
  if (lastOperationFailed_) SetDownloadProgressVisible(true);
  activeToken_ = 0;
  activeRoutine_ = {};
  busy_ = false;
}

OperationGuard::~OperationGuard() {
  auto* s = service.get();
  if (s == nullptr || s->activeToken_ != token) return;
  // Only an abnormal exit (an error escaping the flow, or the flow being stopped) gets here.
  s->lastOperationFailed_ = true;
  s->EndOperation(token);
}

// Reporting.

void MervaloRemoteContentService::ReportStatus(const std::string& message) {
  StatusChanged.Invoke(message);
}

void MervaloRemoteContentService::ReportProgress(float progress, bool allowDecrease) {
  float value = std::clamp(progress, 0.0f, 1.0f);
  if (!allowDecrease && value < reportedProgress_) value = reportedProgress_;
  reportedProgress_ = value;
  ProgressChanged.Invoke(value);
}

void MervaloRemoteContentService::SetDownloadProgressVisible(bool visible) {
  if (downloadProgressVisible_ == visible) return;
  downloadProgressVisible_ = visible;
  DownloadProgressVisibilityChanged.Invoke(visible);
}

std::string MervaloRemoteContentService::FormatOperationError(
    const std::optional<platform::ContentError>& error) {
  if (!error) return {};
  std::string type = error->typeName;
  if (auto dot = type.find_last_of('.'); dot != std::string::npos) type = type.substr(dot + 1);
  return type + ": " + error->message;
}

std::string MervaloRemoteContentService::FailureStatus(
    const std::optional<platform::ContentError>& error, const std::string& otherwise) {
  if (error && error->cause == platform::ContentFailureCause::StorageFull) return StorageFullStatus;
  if (error && error->cause == platform::ContentFailureCause::DeviceClock) return DeviceClockStatus;
  return otherwise;
}

}  // namespace Mervalo::Client::RemoteContent
