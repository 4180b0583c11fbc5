#pragma once
// The start scene's boot component: update gate, splash video, content configuration, signed
// manifest (verified, checked against this app's runtime contract, cached, applied), runtime
// prerequisites (supplementary metadata, then the code module) and finally the lobby, opened
// through the content service.
//
// Wake: takes the content service set in the scene, else the one on its own object (adding one);
// the loading screen set, else the first below its object (inactive ones too), given the service;
// the update gate set, else the one on its object; then makes the two loaders with
// configRequestTimeoutSeconds. Enable/disable keep exactly one retry-click and one status
// subscription while enabled. Start runs the update check (skipped with a warning for a blank
// androidBaseUrl) and then the boot routine; a required update ends the start there.
//
// Failures: a manifest that cannot be fetched, verified or passes only a non-blocking rule gives
// way to the last-known-good copy; a blocking rule, a required manifest that is missing, or
// prerequisites that fail twice block the boot: the message becomes the service's status and the
// loading screen stays. Any other error of a boot step ends the routine at its boundary, is logged
// as an error and blocks with "Runtime content unavailable: " + its message (an error of the
// update check's set-up, such as a refused backend address, blocks the same way). A configuration
// that cannot be had gives way to the last-known-good manifest, as a failed fresh manifest does.
// Retry (the button) acts once the boot has blocked or ended; while the update check or the boot
// runs it does nothing. After a step that failed (the update check's set-up, the configuration, or
// a manifest that was named but could not be had or used) it runs the boot again from that step,
// without the splash; otherwise it opens the lobby with the catalog held. When the service reports
// "Ready" after a run whose fresh manifest was cached, applied and loaded at the first attempt, the
// active manifest is copied to last-known-good. The manifest key is a setting; the code holds none.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backend/MervaloRemoteManifestPayload.h"
#include "base/json_tree.h"
#include "bootstrap/MervaloAotMetadataLoader.h"
#include "bootstrap/MervaloAppUpdateGate.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/MervaloRemoteManifestPublicKey.h"
#include "bootstrap/MervaloVerifiedRemoteManifest.h"
#include "content/MervaloRemoteContentService.h"
#include "content/MervaloRemoteLoadingUi.h"
#include "engine/component.h"
#include "engine/event.h"
#include "engine/ref.h"
#include "engine/routine.h"
#include "engine/task.h"
#include "engine/ui/selectable.h"
#include "platform/video.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteBootstrap final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.RemoteContent.MervaloRemoteBootstrap";

  MervaloRemoteBootstrap();
  std::string_view TypeName() const override { return kTypeName; }

  engine::Ref<MervaloRemoteContentService> service;
  engine::Ref<MervaloRemoteLoadingUi> loadingUi;
  engine::Ref<engine::ui::Button> retryButton;
  // App Update
  bool checkForAppUpdate = true;
  engine::Ref<Auth::MervaloAppUpdateGate> appUpdateGate;
  std::string editorBaseUrl;   // not read; the production base URL by default
  std::string androidBaseUrl;  // base URL of the update check's client; production by default
  bool playSplashVideo = true;
  std::string splashVideoFileName = "splash.y4m";
  bool allowSplashSkip = false;
  float splashPrepareTimeoutSeconds = 5;
  float splashMaxDurationSeconds = 10;  // 0 or less: no limit
  // Remote Config
  bool loadRemoteCatalogFromConfig = true;
  std::optional<std::string> unityContentConfigUrl;  // not read
  float configRequestTimeoutSeconds = 8;
  // Signed Manifest
  bool loadSignedManifestFromConfig = true;
  bool requireSignedManifest = false;
  std::optional<std::string> signedManifestUrl;  // not read
  MervaloRemoteManifestPublicKey signedManifestPublicKey;
  std::int32_t bootstrapVersion = 1;
  std::int32_t supportedManifestSchemaVersion = 1;
  std::int32_t supportedHotUpdateApiVersion = 1;

  // Bound to the retry button: once the boot has blocked or ended, runs the failed step again, or
  // opens the lobby when no step failed.
  void Retry();

  // The runtime URL rules a manifest's endpoints must pass: false with the rule's text.
  static bool TryValidateApiBaseUrl(const std::optional<std::string>& value, std::string& error);
  static bool TryValidateSocketBaseUrl(const std::optional<std::string>& value, std::string& error);
  static bool IsLocalRuntimeHost(const std::string& host);

  // The parsed content configuration's members and inline manifest (public for tests and the
  // fuzz target). MapUnityContentConfig throws std::invalid_argument for a member of the wrong
  // type; the manifest text is "" when the configuration holds none.
  struct UnityContentConfigDto {
    std::optional<std::string> catalogUrl;
    std::optional<std::string> hashUrl;
    std::optional<std::string> manifestUrl;
    std::optional<std::string> signedManifestUrl;
    bool requireSignedManifest = false;
  };
  static UnityContentConfigDto MapUnityContentConfig(platform::JsonToken root);
  static std::string ResolveInlineSignedManifestJson(platform::JsonToken configRoot);
  static bool LooksLikeManifestEnvelope(platform::JsonToken token);

  // Observers for tests and the shell's log.
  bool bootstrapBlocked() const { return bootstrapBlocked_; }
  bool pendingLastKnownGoodPromotion() const { return pendingLastKnownGoodPromotion_; }
  bool splashFailed() const { return splashFailed_; }
  bool splashSkipRequested() const { return splashSkipRequested_; }
  // The boot routine, from its start call until it ends.
  bool IsBooting() const { return bootRoutine_.IsRunning(); }
  // Where the next Retry starts: the lobby, the boot from the configuration step, or the start
  // with the update check.
  enum class RetryStep { Lobby, Configuration, UpdateCheck };
  RetryStep retryStep() const { return retryStep_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  struct SignedManifestLoadState {
    bool HasSource = false;
    bool Applied = false;
    bool Blocked = false;
  };
  using PrerequisitesCallback = std::function<void(bool success, const std::string& message)>;
  struct SplashOverlay;

  static engine::Task<void> StartWithUpdateCheckAsync(engine::Ref<MervaloRemoteBootstrap> self);
  void StartBootRoutine();
  void FailUpdateCheck(const std::string& error);
  engine::Routine StartRoutine();
  engine::Routine BootStepsRoutine();
  engine::Routine LoadRuntimePrerequisitesRoutine(PrerequisitesCallback onCompleted);
  void BlockBootstrap(const std::string& message);
  // Opens the lobby through the service unless it is busy (the end of a good boot, and Retry).
  void OpenLobby();
  void HandleRemoteContentStatusChanged(const std::string& message);
  std::string ResolveBaseUrl() const { return androidBaseUrl; }

  // Splash video.
  engine::Routine PlaySplashVideoRoutine();
  std::string GetSplashVideoPath() const;
  void HandleSplashVideoError(platform::VideoPlayer& player, const std::string& message);
  static bool WasSplashSkipPressed();

  // Content configuration and signed manifest.
  engine::Routine LoadRemoteCatalogConfigRoutine();
  engine::Routine LoadSignedManifestRoutine(platform::JsonToken configRoot,
                                            UnityContentConfigDto config,
                                            std::shared_ptr<SignedManifestLoadState> state);
  engine::Routine LoadRemoteCatalogHashRoutine(std::string hashUrl,
                                               std::function<void(std::string)> onLoaded);
  bool TryApplyManifestJson(const std::string& manifestJson, const std::string& source,
                            bool persist, bool& blocked, std::string& error);
  void TryApplyLastKnownGoodManifest(SignedManifestLoadState* state);
  void UseLastKnownGoodWithoutConfiguration(bool deviceClock = false);
  bool ValidateManifestRuntimeContract(const MervaloRemoteManifestPayload* payload, bool& blocked,
                                       std::string& error) const;
  void ApplyVerifiedManifest(std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest,
                             const std::string& source);
  static bool TryValidateRuntimeUrl(const std::optional<std::string>& value,
                                    const std::string& label, bool apiUrl, std::string& error);
  std::string ResolveUnityContentConfigUrl() const;
  static std::string ResolveSignedManifestUrl(const UnityContentConfigDto& config);
  bool ShouldRequireSignedManifest(const UnityContentConfigDto& config) const;
  static bool ShouldUseSerializedRemoteUrls() { return false; }

  bool splashSkipRequested_ = false;
  bool splashFailed_ = false;
  bool bootstrapBlocked_ = false;
  bool bootEnded_ = false;
  bool splashPlayed_ = false;
  RetryStep retryStep_ = RetryStep::Lobby;
  bool pendingLastKnownGoodPromotion_ = false;
  std::unique_ptr<MervaloAotMetadataLoader> aotMetadataLoader_;
  std::unique_ptr<MervaloHotUpdateLoader> hotUpdateLoader_;
  bool hasManifestCache_ = false;
  engine::Ref<engine::ui::Button> subscribedButton_;
  std::optional<engine::Event<>::Id> retryListener_;
  engine::Ref<MervaloRemoteContentService> subscribedService_;
  engine::RoutineHandle bootRoutine_;
};

}  // namespace Mervalo::Client::RemoteContent
