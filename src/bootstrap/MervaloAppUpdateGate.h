#pragma once
// The forced-update gate: asks the backend whether this app version must be updated and, when
// the update is required, shows a blocking popup whose one button opens the download address.
//
// CheckAndHandleAsync (client) answers false only when a required update was found and its popup
// is showing; every other outcome answers true, so an unreachable update service never locks
// players out: no client (nothing sent, nothing logged), the editor (info line, popup hidden),
// no update due (popup hidden), an optional update (texts and address prepared, nothing shown),
// and any error of the check (warning "[MervaloAppUpdateGate] App update check failed: " and the
// message, popup unchanged). The request is GET /api/config/app-update with platform "android",
// the version code (read through the device bridge, falling back to fallbackVersionCode; never
// negative) and the version name (versionNameOverride, else the app's, else "0.0.0", trimmed).
//
// The address is the first non-blank of downloadUrl, storeUrl, apkUrl, trimmed. The button opens
// it in the system browser only when it is an absolute http or https URL; anything else is
// refused with a warning. Showing the popup activates its inactive ancestors, enables the
// nearest canvas, makes it sort on its own (apart from any canvas it is nested in), raises its
// sorting order to at least 100 and moves the popup last among its siblings. Nothing in the
// system hides a shown popup. Main thread only.

#include <cstdint>
#include <string>

#include "backend/MervaloApiClient.h"
#include "engine/component.h"
#include "engine/task.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::Auth {

class MervaloAppUpdateGate final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.Auth.MervaloAppUpdateGate";
  static constexpr const char* DefaultTitle = "New update available";
  static constexpr const char* DefaultMessage = "Please update the app to continue.";

  MervaloAppUpdateGate();
  std::string_view TypeName() const override { return kTypeName; }

  // Version
  std::int32_t fallbackVersionCode = 0;
  std::string versionNameOverride;
  std::string editorPlatform = "android";  // not read
  // Popup
  engine::Ref<engine::GameObject> popupRoot;
  engine::Ref<engine::ui::TextGraphic> titleLabel;
  engine::Ref<engine::ui::TextGraphic> messageLabel;
  engine::Ref<engine::ui::Button> updateNowButton;

  // `apiClient` may be nullptr. The client must outlive the first suspension only.
  engine::Task<bool> CheckAndHandleAsync(const MervaloApiClient* apiClient);

  const std::string& pendingDownloadUrl() const { return pendingDownloadUrl_; }

 protected:
  void Awake() override;

 private:
  static engine::Task<bool> Check(engine::Ref<MervaloAppUpdateGate> self,
                                  ApiTask<AppUpdateCheckResponseDto> request);
  void HandleUpdateNow();
  void ApplyPopup(const AppUpdateCheckResponseDto& response);
  void ShowPopup();
  void HidePopup();
  void EnsurePopupHierarchyVisible();
  static std::string ResolveDownloadUrl(const AppUpdateCheckResponseDto& response);
  static std::string ResolvePlatform() { return "android"; }
  std::int32_t ResolveVersionCode() const;
  std::string ResolveVersionName() const;

  std::string pendingDownloadUrl_;
};

}  // namespace Mervalo::Client::Auth
