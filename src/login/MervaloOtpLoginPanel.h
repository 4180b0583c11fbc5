#pragma once
// Phone sign-in by one-time code. The registration card takes a mobile number (trimmed, inner
// spaces dropped, then "+" optional and 6 to 20 digits) and requests a code; the verification card
// takes the code, an optional referral code (only for a new-account candidate the backend allows
// one), and offers a resend once a countdown on the unscaled clock (resendCooldownSeconds, at
// least 1) has run out, refreshed every 0.2 s. A verified login is bound to the referral code when
// allowed (a bind failure is only logged), handed to the login flow (MervaloOtpLoginHost), and the
// panel's object is switched off. Without a login flow nothing is saved and no lobby opens.
// With one, a verification is one of the app's sign-ins (MervaloSignInGate): while another runs
// it fails with "Another sign-in is in progress." before the code is sent.
// Every status line is shown and logged as "[MervaloOtpLoginPanel] <status>"; one-time codes and
// tokens never are. A refused backend address at wake is logged as an error and every request
// then fails with that refusal. Every reference is optional. Main thread only.

#include <optional>
#include <string>

#include "backend/MervaloApiClient.h"
#include "engine/component.h"
#include "engine/task.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/MervaloOtpLoginHost.h"

namespace Mervalo::Client::Auth {

class MervaloOtpLoginPanel final : public engine::Component {
 public:
  static constexpr std::string_view kTypeName = "Mervalo.Client.Auth.MervaloOtpLoginPanel";
  std::string_view TypeName() const override { return kTypeName; }
  static constexpr std::string_view DeviceIdKey = "mervalo.device-id";

  std::string androidBaseUrl;                // the production backend URL unless the scene sets one
  engine::Ref<engine::Component> loginFlow;  // a component implementing MervaloOtpLoginHost
  engine::Ref<engine::GameObject> registrationCard;
  engine::Ref<engine::GameObject> verificationCard;
  engine::Ref<engine::GameObject> registeredNumbersCard;
  engine::Ref<engine::ui::InputField> mobileNumberInput;
  engine::Ref<engine::ui::InputField> otpInput;
  engine::Ref<engine::ui::InputField> referralCodeInput;
  engine::Ref<engine::GameObject> referralCodeInputRoot;
  bool autoWireReferralInputByName = true;
  engine::Ref<engine::ui::TextGraphic> sendToMobileLabel;
  engine::Ref<engine::ui::TextGraphic> resendOtpLabel;
  engine::Ref<engine::ui::TextGraphic> resendOtpValueLabel;
  engine::Ref<engine::ui::TextGraphic> statusLabel;
  engine::Ref<engine::ui::TextGraphic> otpDebugLabel;
  engine::Ref<engine::ui::Button> sendOtpButton;
  engine::Ref<engine::ui::Button> verifyOtpButton;
  engine::Ref<engine::ui::Button> resendOtpButton;
  engine::Ref<engine::ui::Button> backToMobileButton;
  float resendCooldownSeconds = 60;
  bool openRegistrationCardOnEnable = true;

  MervaloOtpLoginPanel();

  void HandleSendOtp();
  void HandleResendOtp();
  void HandleVerifyOtp();
  void HandleBackToMobile();
  void ShowRegistrationCard();
  void ShowVerificationCard();

  static std::string NormalizeMobileNumber(const std::optional<std::string>& text);
  static std::string MaskMobileNumber(const std::string& text);

  bool isBusy() const { return isBusy_; }
  const std::string& pendingMobileNumber() const { return pendingMobileNumber_; }
  bool canEnterReferralCode() const { return canEnterReferralCodeForPendingOtp_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override { StopResendCountdown(); }

 private:
  static engine::Task<void> SendOtpAsync(engine::Ref<MervaloOtpLoginPanel> self, bool resend);
  static engine::Task<void> VerifyOtpAsync(engine::Ref<MervaloOtpLoginPanel> self);
  static engine::Task<void> BindReferralCodeIfNeededAsync(engine::Ref<MervaloOtpLoginPanel> self,
                                                          LoginResponseDto login);
  bool InputAllowed() const;
  MervaloOtpLoginHost* Host() const;
  const MervaloApiClient& Api() const;  // throws the wake-time refusal when there is no client
  std::string DeviceId() const;
  double Now() const;
  long long SecondsLeft() const;  // whole seconds until a resend, rounded up
  bool CountingDown() const { return Now() < resendAvailableAt_; }
  void SetStatus(const std::string& text);
  void Write(engine::ui::TextGraphic* label, std::string& last, const std::string& text);
  void SetReferralInputVisible(bool visible);
  void UpdateSendToLabel();
  void UpdateResendState(bool countingDown);
  void SetButtonsInteractable(bool value);
  void StartResendCountdown();
  void StopResendCountdown();
  engine::Routine RunResendCountdown();

  std::optional<MervaloApiClient> apiClient_;
  std::string apiRefusal_;
  engine::RoutineHandle countdown_;
  std::string pendingMobileNumber_;
  std::string lastSendToMobileText_, lastResendLabelText_, lastResendValueText_, lastStatusText_,
      lastOtpDebugText_;
  std::optional<bool> lastResendButtonInteractable_;
  bool canEnterReferralCodeForPendingOtp_ = false;
  bool isBusy_ = false;
  double resendAvailableAt_ = 0;
};

}  // namespace Mervalo::Client::Auth
