#pragma once
// The referral code panel: a new account enters the code of the player who invited it, or skips,
// and sees its own code. Each time it is shown it asks the backend for the referral status and
// shows an open slot (editable, prefilled with a pending deep-link code) or a locked one
// (read-only with the code entered; closes the panel unless hidePanelWhenReferralLocked is off).
// Submit binds the typed code (trimmed, upper case); skip binds an empty code, which locks the
// slot without a referrer (or, with lockReferralSlotWhenSkipping off, only closes). A successful
// bind clears the pending code and closes the panel. Submit and skip do nothing while a bind runs,
// and a status answer that arrives after a bind started is ignored, so it never undoes the bind.
// An answer that arrives after the stored access token changed (a logout, another account)
// shows nothing of the account it was asked for.
// The access token is read from the credential store ("mervalo.access-token") for each request
// and never logged. Status lines are shown and logged as "[MervaloReferralCodePanel] <status>".
// CreateRuntimePanel builds a complete panel when the scene has none. The message "OpenPanel"
// (a button's scene listener) opens it. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "backend/MervaloApiClient.h"
#include "engine/component.h"
#include "engine/task.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::UI {

class MervaloReferralCodePanel final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Mervalo.Client.UI.MervaloReferralCodePanel";
  std::string_view TypeName() const override { return kTypeName; }
  static constexpr std::string_view AccessTokenKey = "mervalo.access-token";

  std::string androidBaseUrl;  // the production backend URL unless the scene sets one
  engine::Ref<engine::GameObject> panelRoot;
  engine::Ref<engine::ui::InputField> referralCodeInput;
  engine::Ref<engine::ui::TextGraphic> statusLabel;
  engine::Ref<engine::ui::TextGraphic> ownReferralCodeLabel;
  engine::Ref<engine::ui::Button> submitButton;
  engine::Ref<engine::ui::Button> skipButton;
  engine::Ref<engine::ui::Button> closeButton;
  bool lockReferralSlotWhenSkipping = true;
  bool hidePanelWhenReferralLocked = true;

  MervaloReferralCodePanel();

  // Opens the first referral panel of the loaded scenes (inactive ones included); false: none.
  static bool TryOpenFirstAvailable();
  // Builds a complete panel, inactive, under `parent` (none: the first root canvas, else any
  // canvas, else a new overlay canvas "__MervaloRuntimeCanvas__"); the caller opens it.
  static MervaloReferralCodePanel* CreateRuntimePanel(engine::GameObject* parent);

  void OpenPanel();
  void ClosePanel();
  void SubmitReferralCode();
  void SkipReferralCode();
  void BindButtons();

  bool isBusy() const { return isBusy_; }
  bool isRefreshing() const { return isRefreshing_; }
  const std::optional<Mervalo::Client::Auth::ReferralStatusResponseDto>& referralStatus() const {
    return referralStatus_;
  }

 protected:
  void Awake() override;
  void OnEnable() override;

 private:
  static engine::Task<void> RefreshReferralPanelAsync(engine::Ref<MervaloReferralCodePanel> self);
  static engine::Task<void> BindReferralAsync(engine::Ref<MervaloReferralCodePanel> self,
                                              std::string referralCode, std::string busyMessage);
  static std::string ReadAccessToken();
  const Mervalo::Client::Auth::MervaloApiClient& Api() const;
  void ApplyReferralStatus(const Mervalo::Client::Auth::ReferralStatusResponseDto& status);
  void SetButtonsInteractable(bool interactable);
  std::string ReadReferralCode() const;
  void SetStatus(const std::string& message);
  engine::GameObject* Root() { return panelRoot ? panelRoot.get() : &gameObject(); }

  std::optional<Mervalo::Client::Auth::MervaloApiClient> apiClient_;
  std::string apiRefusal_;
  bool isBusy_ = false;
  bool isRefreshing_ = false;
  std::uint64_t bindsStarted_ = 0;
  std::optional<Mervalo::Client::Auth::ReferralStatusResponseDto> referralStatus_;
};

}  // namespace Mervalo::Client::UI
