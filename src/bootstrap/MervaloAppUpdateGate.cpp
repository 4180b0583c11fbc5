/*
 * Asks the backend whether this build may go on, and holds the caller back with a popup when an
 * update is required. The task gives false only for an answer that is both enabled and required; a
 * skipped check or a request that fails with a std::exception gives true. Check stores the
 * download address and fills the labels before it shows the popup, and the button's handler later
 * reads that stored address.
 */
#include "bootstrap/MervaloAppUpdateGate.h"

#include <exception>
#include <optional>

#include "backend/ServerConfig.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "platform/browser.h"
#include "platform/device.h"

namespace Mervalo::Client::Auth {

namespace Text = platform::Text;

namespace {

constexpr int kMinimumSortingOrder = 100;

// The initializer runs for its side effect, registering the type and its fields by name during
// static initialization; the bool only gives it something to initialize.
const bool registered = [] {
  engine::ComponentRegistry::Global()
      .Register<MervaloAppUpdateGate>(MervaloAppUpdateGate::kTypeName)
      .Field("fallbackVersionCode", &MervaloAppUpdateGate::fallbackVersionCode)
      .Field("versionNameOverride", &MervaloAppUpdateGate::versionNameOverride)
      .Field("editorPlatform", &MervaloAppUpdateGate::editorPlatform)
      .Field("popupRoot", &MervaloAppUpdateGate::popupRoot)
      .Field("titleLabel", &MervaloAppUpdateGate::titleLabel)
      .Field("messageLabel", &MervaloAppUpdateGate::messageLabel)
      .Field("updateNowButton", &MervaloAppUpdateGate::updateNowButton);
  return true;
}();

void Info(const std::string& text) { platform::Log::Info("[MervaloAppUpdateGate] " + text); }
void Warn(const std::string& text) { platform::Log::Warning("[MervaloAppUpdateGate] " + text); }

const char* Flag(bool value) { return value ? "True" : "False"; }

bool IsWebAddress(const std::string& url) {
  const auto parts = Text::ParseAbsoluteUrl(url);
  // The parser gives the scheme in lower case, so "HTTPS" passes the plain comparison. An address
  // without "//" or without a host fails even under an http scheme.
  return parts && parts->hasAuthority && !parts->host.empty() &&
         (parts->scheme == "http" || parts->scheme == "https");
}

}  // namespace

// Names the flag so that it counts as used; the registration itself is done by the flag's
// initializer.
MervaloAppUpdateGate::MervaloAppUpdateGate() { (void)registered; }

void MervaloAppUpdateGate::Awake() {
  if (engine::ui::Button* button = updateNowButton.get()) {
    // Cleared first, so a click runs the handler once even if Awake runs again.
    button->onClick.RemoveAllListeners();
    // The listener keeps a Ref instead of `this`, and a click after the gate is gone finds null
    // and does nothing.
    engine::Ref<MervaloAppUpdateGate> self(this);
    button->onClick.AddListener([self] {
      if (MervaloAppUpdateGate* gate = self.get()) gate->HandleUpdateNow();
    });
  }
  HidePopup();
}

engine::Task<bool> MervaloAppUpdateGate::CheckAndHandleAsync(const MervaloApiClient* apiClient) {
  if (platform::Device::Current().IsEditor()) {
    Info("App update check skipped in the editor.");
    HidePopup();
    return engine::FromResult(true);
  }
  if (apiClient == nullptr) return engine::FromResult(true);
  // Plain http carries the device's details in the clear: only to this machine.
  if (platform::Text::StartsWithIgnoreCase(platform::Text::Trim(apiClient->BaseUrl()), "http://") &&
      !ServerConfig::IsLocalhostUrl(apiClient->BaseUrl())) {
    Warn("App update check skipped: the update address must use HTTPS outside this machine.");
    return engine::FromResult(true);
  }
  // Covers reading the device and starting the request. A failure that comes while waiting
  // surfaces at the co_await in Check, which has its own handler.
  try {
    const std::int32_t code = ResolveVersionCode();
    const std::string name = ResolveVersionName();
    return Check(engine::Ref<MervaloAppUpdateGate>(this),
                 apiClient->GetAppUpdateAsync(ResolvePlatform(), code, name));
  } catch (const std::exception& e) {
    Warn(std::string("App update check failed: ") + e.what());
    return engine::FromResult(true);
  }
}

// Static and given a Ref, so the coroutine can outlast the gate; the Ref is looked up only after
// the wait.
engine::Task<bool> MervaloAppUpdateGate::Check(engine::Ref<MervaloAppUpdateGate> self,
                                               ApiTask<AppUpdateCheckResponseDto> request) {
  std::optional<AppUpdateCheckResponseDto> response;
  try {
    response = co_await request;
  } catch (const std::exception& e) {
    Warn(std::string("App update check failed: ") + e.what());
    co_return true;
  }
  // Prints "n/a" when there was no answer, so that the log does not show a default number as if
  // the server had sent it.
  const auto number = [&](std::int32_t value) {
    return response ? std::to_string(value) : std::string("n/a");
  };
  const AppUpdateCheckResponseDto answer = response.value_or(AppUpdateCheckResponseDto{});
  Info(std::string("Policy response enabled=") + Flag(answer.enabled) +
       " needsUpdate=" + Flag(answer.needsUpdate) + " required=" + Flag(answer.required) +
       " current=" + number(answer.currentVersionCode) + " min=" +
       number(answer.minSupportedVersionCode) + " latest=" + number(answer.latestVersionCode));
  MervaloAppUpdateGate* gate = self.get();
  // A gate destroyed while the request ran can show nothing; the caller goes on.
  if (gate == nullptr) co_return true;
  // With needsUpdate but not required, the labels and address are filled, the popup's visibility
  // is left as it is, and the caller goes on. With enabled false the popup is hidden and the
  // caller goes on, whatever the other two flags say.
  if (response && answer.enabled && (answer.needsUpdate || answer.required)) {
    gate->pendingDownloadUrl_ = ResolveDownloadUrl(answer);
    gate->ApplyPopup(answer);
    if (answer.required) {
      gate->ShowPopup();
      co_return false;
    }
    co_return true;
  }
  gate->HidePopup();
  co_return true;
}

void MervaloAppUpdateGate::HandleUpdateNow() {
  if (Text::IsBlank(pendingDownloadUrl_)) {
    Warn("No download URL is configured for the update.");
    return;
  }
  // The address comes from the server's answer, so its scheme is checked before it reaches the
  // browser. Opening it does not hide the popup, and the button can be pressed again.
  if (!IsWebAddress(pendingDownloadUrl_)) {
    Warn("The update's download URL is not an http or https address; it is not opened.");
    return;
  }
  platform::Browser::Current().Open(pendingDownloadUrl_, "[MervaloAppUpdateGate] ");
}

void MervaloAppUpdateGate::ApplyPopup(const AppUpdateCheckResponseDto& response) {
  // Each label is optional: an unset one is skipped, and blank server text gives way to the
  // built-in default.
  if (engine::ui::TextGraphic* title = titleLabel.get())
    title->text = Text::IsBlank(response.title) ? std::string(DefaultTitle) : *response.title;
  if (engine::ui::TextGraphic* message = messageLabel.get())
    message->text =
        Text::IsBlank(response.message) ? std::string(DefaultMessage) : *response.message;
}

void MervaloAppUpdateGate::ShowPopup() {
  engine::GameObject* root = popupRoot.get();
  if (root == nullptr) return;
  // Activating the root alone would leave it hidden under an inactive ancestor, so the ancestors
  // are switched on as well.
  EnsurePopupHierarchyVisible();
  root->SetActive(true);
  root->SetAsLastSibling();
}

void MervaloAppUpdateGate::HidePopup() {
  if (engine::GameObject* root = popupRoot.get()) root->SetActive(false);
}

void MervaloAppUpdateGate::EnsurePopupHierarchyVisible() {
  engine::GameObject* root = popupRoot.get();
  if (root == nullptr) return;
  for (engine::GameObject* ancestor = root->parent(); ancestor; ancestor = ancestor->parent())
    if (!ancestor->activeSelf()) ancestor->SetActive(true);
  engine::ui::Canvas* canvas = root->GetComponentInParent<engine::ui::Canvas>(true);
  if (canvas == nullptr) return;
  canvas->SetEnabled(true);
  canvas->overrideSorting = true;
  // Raises the order but never lowers it: 20 becomes 100, while 250 stays 250.
  if (canvas->sortingOrder < kMinimumSortingOrder) canvas->sortingOrder = kMinimumSortingOrder;
}

std::string MervaloAppUpdateGate::ResolveDownloadUrl(const AppUpdateCheckResponseDto& response) {
  // The first address that is not blank wins, in this order, and comes back trimmed. When all
  // three are blank the result is "", which HandleUpdateNow reports instead of opening.
  for (const auto* candidate : {&response.downloadUrl, &response.storeUrl, &response.apkUrl})
    if (!Text::IsBlank(*candidate)) return Text::Trim(*candidate);
  return "";
}

std::int32_t MervaloAppUpdateGate::ResolveVersionCode() const {
  try {
    const platform::Device& device = platform::Device::Current();
    std::int32_t code = 0;
    // Android has the long version code from API level 28 on. Its low 32 bits are the ordinary
    // version code and the high bits a separate major number, so 4294967338 (2^32 + 42) gives 42.
    if (device.SystemApiLevel() < 28)
      code = device.PackageVersionCode();
    else
      code = static_cast<std::int32_t>(
          static_cast<std::uint32_t>(device.PackageLongVersionCode() & 0xFFFFFFFF));
    // A low half of 2^31 or more turns negative in the cast and is sent as 0.
    return code < 0 ? 0 : code;
  } catch (const std::exception& e) {
    Warn(std::string("Could not read Android version code: ") + e.what());
    // Used only when reading the device throws, and held to the same minimum of 0.
    return fallbackVersionCode < 0 ? 0 : fallbackVersionCode;
  }
}

std::string MervaloAppUpdateGate::ResolveVersionName() const {
  if (!Text::IsBlank(versionNameOverride)) return Text::Trim(versionNameOverride);
  // Not guarded here: an exception from the device reaches the handler in CheckAndHandleAsync,
  // which logs it and lets the caller go on.
  const std::string own = platform::Device::Current().VersionName();
  if (!Text::IsBlank(own)) return Text::Trim(own);
  return "0.0.0";
}

}  // namespace Mervalo::Client::Auth
