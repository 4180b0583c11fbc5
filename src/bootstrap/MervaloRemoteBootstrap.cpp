/*
 * Drives the app's start from the update check to the opened lobby. A task asks the update gate
 * and then starts the boot routine, which plays the splash, loads the configuration and runs the
 * two loaders, falling back once to the last-known-good manifest. The steps share member flags:
 * bootstrapBlocked_ stops later steps, retryStep_ and bootEnded_ tell Retry where and whether to
 * begin, and pendingLastKnownGoodPromotion_ waits for the service's "Ready". Awake must run first,
 * since it makes the loaders that the routine dereferences without a check.
 */
#include "bootstrap/MervaloRemoteBootstrap.h"

#include <exception>
#include <utility>

#include "backend/MervaloApiClient.h"
#include "backend/ServerConfig.h"
#include "base/log.h"
#include "base/text.h"
#include "bootstrap/MervaloRemoteManifestCache.h"
#include "bootstrap/MervaloRemoteManifestState.h"
#include "engine/component_registry.h"
#include "engine/game_object.h"

namespace Mervalo::Client::RemoteContent {

namespace {

// Registration is a side effect of initializing this constant, so no explicit call is needed. The
// key's own fields are described as well because signedManifestPublicKey below is a record of that
// type.
const bool registered = [] {
  engine::RecordFields<MervaloRemoteManifestPublicKey>::Get()
      .Field("xml", &MervaloRemoteManifestPublicKey::xml)
      .Field("modulusBase64", &MervaloRemoteManifestPublicKey::modulusBase64)
      .Field("exponentBase64", &MervaloRemoteManifestPublicKey::exponentBase64);
  using B = MervaloRemoteBootstrap;
  engine::ComponentRegistry::Global()
      .Register<B>(B::kTypeName)
      .Field("service", &B::service)
      .Field("loadingUi", &B::loadingUi)
      .Field("retryButton", &B::retryButton)
      .Field("checkForAppUpdate", &B::checkForAppUpdate)
      .Field("appUpdateGate", &B::appUpdateGate)
      .Field("editorBaseUrl", &B::editorBaseUrl)
      .Field("androidBaseUrl", &B::androidBaseUrl)
      .Field("playSplashVideo", &B::playSplashVideo)
      .Field("splashVideoFileName", &B::splashVideoFileName)
      .Field("allowSplashSkip", &B::allowSplashSkip)
      .Field("splashPrepareTimeoutSeconds", &B::splashPrepareTimeoutSeconds)
      .Field("splashMaxDurationSeconds", &B::splashMaxDurationSeconds)
      .Field("loadRemoteCatalogFromConfig", &B::loadRemoteCatalogFromConfig)
      .Field("unityContentConfigUrl", &B::unityContentConfigUrl)
      .Field("configRequestTimeoutSeconds", &B::configRequestTimeoutSeconds)
      .Field("loadSignedManifestFromConfig", &B::loadSignedManifestFromConfig)
      .Field("requireSignedManifest", &B::requireSignedManifest)
      .Field("signedManifestUrl", &B::signedManifestUrl)
      .Field("signedManifestPublicKey", &B::signedManifestPublicKey)
      .Field("bootstrapVersion", &B::bootstrapVersion)
      .Field("supportedManifestSchemaVersion", &B::supportedManifestSchemaVersion)
      .Field("supportedHotUpdateApiVersion", &B::supportedHotUpdateApiVersion);
  return true;
}();

constexpr const char* kPrefix = "[MervaloRemoteBootstrap] ";

// Values one run of a loader reports through its callback.
struct LoaderOutcome {
  // Tells a loader that ended without calling back from one that reported a failure. Silence must
  // not count as success.
  bool completed = false;
  bool success = false;
  std::string message;
};

}  // namespace

MervaloRemoteBootstrap::MervaloRemoteBootstrap()
    : editorBaseUrl(ServerConfig::ProductionBackendUrl),
      androidBaseUrl(ServerConfig::ProductionBackendUrl) {
  (void)registered;
}

void MervaloRemoteBootstrap::Awake() {
  if (!service) {
    service = gameObject().GetComponent<MervaloRemoteContentService>();
    if (!service) service = gameObject().AddComponent<MervaloRemoteContentService>();
  }
  if (!loadingUi) loadingUi = gameObject().GetComponentInChildren<MervaloRemoteLoadingUi>(true);
  // The service has to be settled by now, found or added, because the screen is handed it here.
  if (MervaloRemoteLoadingUi* ui = loadingUi.get()) ui->SetService(service.get());
  if (!appUpdateGate) appUpdateGate = gameObject().GetComponent<Auth::MervaloAppUpdateGate>();
  hasManifestCache_ = true;
  aotMetadataLoader_ = std::make_unique<MervaloAotMetadataLoader>(configRequestTimeoutSeconds);
  hotUpdateLoader_ = std::make_unique<MervaloHotUpdateLoader>(configRequestTimeoutSeconds);
}

void MervaloRemoteBootstrap::OnEnable() {
  OnDisable();  // removing first keeps exactly one subscription of each
  if (engine::ui::Button* button = retryButton.get()) {
    // The listener holds a Ref and asks it at each click, so it does not rely on a bare `this`.
    engine::Ref<MervaloRemoteBootstrap> self(this);
    retryListener_ = button->onClick.AddListener([self] {
      if (MervaloRemoteBootstrap* boot = self.get()) boot->Retry();
    });
    // Remembered apart from the public field, so OnDisable unsubscribes from the same button even
    // if retryButton has been given another value since. subscribedService_ does the same for the
    // service.
    subscribedButton_ = button;
  }
  if (MervaloRemoteContentService* content = service.get()) {
    content->StatusChanged.Add(this, &MervaloRemoteBootstrap::HandleRemoteContentStatusChanged);
    subscribedService_ = content;
  }
}

void MervaloRemoteBootstrap::OnDisable() {
  if (engine::ui::Button* button = subscribedButton_.get(); button && retryListener_)
    button->onClick.RemoveListener(*retryListener_);
  // Cleared even when the button is gone, which makes a second OnDisable, or the one at the start
  // of OnEnable, do nothing.
  retryListener_.reset();
  subscribedButton_.reset();
  if (MervaloRemoteContentService* content = subscribedService_.get())
    content->StatusChanged.Remove(this, &MervaloRemoteBootstrap::HandleRemoteContentStatusChanged);
  subscribedService_.reset();
}

void MervaloRemoteBootstrap::Start() {
  engine::Forget(StartWithUpdateCheckAsync(engine::Ref<MervaloRemoteBootstrap>(this)));
}

// Static and given a Ref because the component can go away while the gate is awaited. After that
// wait no member may be touched until `self` has been asked again.
engine::Task<void> MervaloRemoteBootstrap::StartWithUpdateCheckAsync(
    engine::Ref<MervaloRemoteBootstrap> self) {
  MervaloRemoteBootstrap* boot = self.get();
  if (!boot) co_return;
  if (boot->checkForAppUpdate && boot->appUpdateGate) {
    if (platform::Text::IsBlank(boot->androidBaseUrl)) {
      platform::Log::Warning(std::string(kPrefix) +
                             "App update base URL is empty. Skipping update check.");
    } else {
      // A client that cannot be built (a refused backend address) blocks like a failed boot step,
      // so the screen says why and Retry can try again.
      std::string refused;
      // Stays true when an exception cuts the check short, so `refused` has to be looked at before
      // it.
      bool goOn = true;
      try {
        // Lives in the coroutine's frame, so the pointer handed to the gate stays valid for the
        // whole await.
        Auth::MervaloApiClient client(boot->ResolveBaseUrl());
        goOn = co_await boot->appUpdateGate->CheckAndHandleAsync(&client);
      } catch (const std::exception& e) {
        refused = e.what();
      }
      boot = self.get();
      if (!boot) co_return;
      if (!refused.empty()) {
        boot->FailUpdateCheck(refused);
        co_return;
      }
      if (!goOn) co_return;
    }
  }
  boot->StartBootRoutine();
}

void MervaloRemoteBootstrap::FailUpdateCheck(const std::string& error) {
  platform::Log::Error(std::string(kPrefix) + "Boot step failed: " + error);
  BlockBootstrap("Runtime content unavailable: " + error);
  // Makes Retry go through the update check again instead of straight to the boot routine.
  retryStep_ = RetryStep::UpdateCheck;
  // Set by hand because the boot routine, which sets it at its own end, was not started.
  bootEnded_ = true;
}

void MervaloRemoteBootstrap::StartBootRoutine() {
  // The handle is what IsBooting() asks, so it is kept for each run, a retried one included.
  bootRoutine_ = engine::Component::StartRoutine(StartRoutine());
}

// Wraps the steps so that a normal end, an early return and a thrown error all reach the line that
// sets bootEnded_. An error also makes Retry start the boot again from the configuration.
engine::Routine MervaloRemoteBootstrap::StartRoutine() {
  // An error no step handles ends the boot here rather than leaving a silent loading screen.
  std::string unhandled;
  try {
    co_await BootStepsRoutine();
  } catch (const std::exception& e) {
    unhandled = e.what();
  } catch (...) {
    unhandled = "Unknown error.";
  }
  if (!unhandled.empty()) {
    platform::Log::Error(std::string(kPrefix) + "Boot step failed: " + unhandled);
    BlockBootstrap("Runtime content unavailable: " + unhandled);
    retryStep_ = RetryStep::Configuration;
  }
  bootEnded_ = true;
}

engine::Routine MervaloRemoteBootstrap::BootStepsRoutine() {
  bootstrapBlocked_ = false;
  // The starting assumption for each run: unless a step that fails names another place, Retry
  // opens the lobby.
  retryStep_ = RetryStep::Lobby;
  if (playSplashVideo && !splashPlayed_) {
    splashPlayed_ = true;  // once per start: a Retry that boots again goes straight on
    co_await PlaySplashVideoRoutine();
  }
  if (loadRemoteCatalogFromConfig) co_await LoadRemoteCatalogConfigRoutine();
  // A block raised by the configuration step has already put its message on the screen; going on
  // could overwrite it or open the lobby.
  if (bootstrapBlocked_) co_return;

  // Owned by the callback too, and shared by both attempts. If no last-known-good manifest is
  // applied, it still holds the first failure, which then becomes the blocking message.
  auto outcome = std::make_shared<LoaderOutcome>();
  // Named callbacks: GCC 12 mishandles capturing temporaries inside a co_await expression.
  PrerequisitesCallback store = [outcome](bool success, const std::string& message) {
    outcome->success = success;
    outcome->message = message;
  };
  co_await LoadRuntimePrerequisitesRoutine(store);
  if (!outcome->success) {
    platform::Log::Warning(std::string(kPrefix) +
                           "Boot candidate failed. Trying last-known-good manifest. " +
                           outcome->message);
    // Dropped before the fallback, so that a later "Ready" does not promote the manifest that has
    // just failed.
    pendingLastKnownGoodPromotion_ = false;
    SignedManifestLoadState state;
    TryApplyLastKnownGoodManifest(&state);
    if (state.Applied) co_await LoadRuntimePrerequisitesRoutine(store);
  }
  if (outcome->success)
    OpenLobby();
  else
    BlockBootstrap("Runtime content unavailable: " + outcome->message);
}

// Runs the metadata loader and then the module loader, stopping at the first failure, and reports
// through onCompleted once on each path that ends without an exception. No payload counts as
// success, so a boot without a signed manifest still reaches the lobby.
engine::Routine MervaloRemoteBootstrap::LoadRuntimePrerequisitesRoutine(
    PrerequisitesCallback onCompleted) {
  const MervaloRemoteManifestPayload* payload = MervaloRemoteManifestState::CurrentPayload();
  if (!payload) {
    onCompleted(true, "No signed manifest payload.");
    co_return;
  }
  auto outcome = std::make_shared<LoaderOutcome>();
  MervaloAotMetadataLoader::Completion record = [outcome](bool success,
                                                          const std::string& message) {
    outcome->success = success;
    outcome->message = message;
    outcome->completed = true;
  };
  co_await aotMetadataLoader_->LoadFromManifestRoutine(payload, record);
  // An outcome with a blank message gets a fixed text, so the blocking status says which of the
  // two steps failed.
  if (!outcome->completed || !outcome->success) {
    onCompleted(false, platform::Text::IsBlank(outcome->message)
                           ? std::string("AOT metadata load did not complete.")
                           : outcome->message);
    co_return;
  }
  platform::Log::Info(kPrefix + outcome->message);

  *outcome = LoaderOutcome{};
  // The metadata step may have taken frames; read the current payload again.
  payload = MervaloRemoteManifestState::CurrentPayload();
  // The same callback fills the record again. Without the reset above, a module loader that ended
  // without reporting would pass on the metadata step's success.
  co_await hotUpdateLoader_->LoadFromManifestRoutine(payload, record);
  if (outcome->completed && outcome->success) {
    platform::Log::Info(kPrefix + outcome->message);
    onCompleted(true, outcome->message);
  } else {
    onCompleted(false, platform::Text::IsBlank(outcome->message)
                           ? std::string("HotUpdate load did not complete.")
                           : outcome->message);
  }
}

// Only records and shows the block: the caller has to end its own routine, and retryStep_ is left
// for it to choose.
void MervaloRemoteBootstrap::BlockBootstrap(const std::string& message) {
  bootstrapBlocked_ = true;
  pendingLastKnownGoodPromotion_ = false;
  if (MervaloRemoteContentService* content = service.get()) content->ShowBlockingStatus(message);
  if (MervaloRemoteLoadingUi* ui = loadingUi.get()) ui->SetVisible(true);
  platform::Log::Warning(kPrefix + message);
}

void MervaloRemoteBootstrap::Retry() {
  // Until the boot has blocked or ended, the lobby would open before any manifest is applied.
  if (IsBooting() || (!bootstrapBlocked_ && !bootEnded_)) return;
  if (retryStep_ == RetryStep::Lobby) return OpenLobby();
  MervaloRemoteContentService* content = service.get();
  // Returns before any state changes, so a click while the service is busy keeps the failed step
  // for the next click.
  if (!content || content->IsBusy()) return;
  if (MervaloRemoteLoadingUi* ui = loadingUi.get()) ui->SetVisible(true);
  // Takes the step and puts the default back in one go. With both flags lowered below, a second
  // click during the update check is ignored by the first guard, although IsBooting() is still
  // false then.
  const RetryStep from = std::exchange(retryStep_, RetryStep::Lobby);
  bootstrapBlocked_ = false;
  bootEnded_ = false;
  // The step may take a while (a slow backend): the failure text goes at once.
  content->ShowStatus("Preparing content...");
  if (from == RetryStep::UpdateCheck)
    engine::Forget(StartWithUpdateCheckAsync(engine::Ref<MervaloRemoteBootstrap>(this)));
  else
    StartBootRoutine();
}

void MervaloRemoteBootstrap::OpenLobby() {
  MervaloRemoteContentService* content = service.get();
  // A busy service makes this a no-op; nothing is queued for later.
  if (!content || content->IsBusy()) return;
  if (MervaloRemoteLoadingUi* ui = loadingUi.get()) ui->SetVisible(true);
  content->OpenLobby();
}

void MervaloRemoteBootstrap::HandleRemoteContentStatusChanged(const std::string& message) {
  // Other status texts leave the promotion pending, so "Preparing content..." passes by and the
  // first exact "Ready" uses it up.
  if (!pendingLastKnownGoodPromotion_ || message != "Ready") return;
  pendingLastKnownGoodPromotion_ = false;  // before the copy: a failed copy is not tried again
  if (!hasManifestCache_) return;
  std::string error;
  if (!MervaloRemoteManifestCache::PromoteActiveToLastKnownGood(error))
    platform::Log::Warning(std::string(kPrefix) +
                           "Active manifest could not be promoted to last-known-good: " + error);
}

}  // namespace Mervalo::Client::RemoteContent
