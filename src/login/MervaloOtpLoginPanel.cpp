/*
 * Runs phone login in two steps: a mobile number is exchanged for a one-time code, then the code
 * for a login that is handed to the login flow. Button handlers check that the panel is active and
 * start detached coroutines, which share isBusy_ so that sending and verifying cannot overlap. The
 * send step stores the pending number, the referral permission and the resend time, and the
 * verification card and the verify step read them. After each wait on a request the coroutines
 * fetch the panel again through its reference, since it may be gone by then. Failures end up as
 * status text, except a failed referral bind, which is logged.
 */
#include "login/MervaloOtpLoginPanel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <re2/re2.h>

#include "backend/MervaloSignInGate.h"
#include "backend/ServerConfig.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/event_system.h"
#include "login/MervaloLoginSessionStore.h"
#include "login/MervaloPanelSupport.h"

namespace Mervalo::Client::Auth {

using engine::GameObject;
namespace Text = platform::Text;

namespace {

constexpr std::string_view kLogPrefix = "[MervaloOtpLoginPanel] ";

// Depth-first search that includes the root itself and hidden objects are not filtered out; the
// first match wins. The root must not be null.
GameObject* FindByNameIgnoreCase(GameObject* root, std::string_view name) {
  if (Text::EqualsIgnoreCase(root->name(), name)) return root;
  for (GameObject* child : root->children())
    if (GameObject* found = FindByNameIgnoreCase(child, name)) return found;
  return nullptr;
}

// The code points of a text, each as its UTF-8 bytes.
std::vector<std::string_view> CodePoints(std::string_view text) {
  // The views point into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Text::DecodeUtf8At(text, i).length;
    out.push_back(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace

// The production address is the default; a configured value replaces it, and Awake may set either
// aside in local server mode.
MervaloOtpLoginPanel::MervaloOtpLoginPanel() : androidBaseUrl(ServerConfig::ProductionBackendUrl) {}

// Returns an empty string for anything that is not a usable number, so callers need a single test.
// "+1 555 0100" becomes "+15550100"; "555-0100" is refused, because spaces are the sole separator
// removed.
std::string MervaloOtpLoginPanel::NormalizeMobileNumber(const std::optional<std::string>& text) {
  if (!text) return "";
  std::string number = Text::Trim(*text);
  std::erase(number, ' ');
  // An optional plus and 6 to 20 ASCII digits. The pattern is static so that it is compiled once.
  static const RE2 pattern("^\\+?[0-9]{6,20}$");
  return RE2::FullMatch(number, pattern) ? number : "";
}

// Keeps the start and the last two characters. "+15550100" has 9 characters: 3 are kept in front
// and 2 at the end, giving "+15xxxx00". "5550100" keeps 2 and 2, giving "55xxx00". Counting code
// points instead of bytes keeps a multi-byte character whole.
std::string MervaloOtpLoginPanel::MaskMobileNumber(const std::string& text) {
  const auto chars = CodePoints(text);
  const std::size_t length = chars.size();
  if (Text::IsBlank(text) || length < 5) return text;
  const std::size_t head =
      std::min<std::size_t>(text.starts_with('+') ? 3 : 2, std::max<std::size_t>(length - 2, 1));
  const std::size_t tail = std::min<std::size_t>(length - head, 2);
  std::string out;
  for (std::size_t i = 0; i < head; ++i) out += chars[i];
  out.append(length - head - tail, 'x');
  for (std::size_t i = length - tail; i < length; ++i) out += chars[i];
  return out;
}

void MervaloOtpLoginPanel::Awake() {
  try {
    // Local server mode overrides even a configured address; otherwise the address is resolved
    // just when none is configured.
    const bool resolve = ServerConfig::IsLocalServerModeEnabled() || Text::IsBlank(androidBaseUrl);
    apiClient_.emplace(resolve ? ServerConfig::ResolveBackendUrl() : androidBaseUrl);
  } catch (const platform::InvalidOperationError& e) {
    // The panel stays usable: each request reports this refusal.
    apiRefusal_ = e.what();
    platform::Log::Error(std::string(kLogPrefix) + "Backend URL refused: " + apiRefusal_);
  }

  // An assigned card is left alone. The search starts at the parent of a known card, so that
  // siblings of that card are found too; a card without a parent ends the search.
  if (!registeredNumbersCard) {
    GameObject* searchRoot = &gameObject();
    if (registrationCard) {
      searchRoot = registrationCard->parent();
    } else if (verificationCard) {
      searchRoot = verificationCard->parent();
    }
    if (searchRoot) registeredNumbersCard = FindByNameIgnoreCase(searchRoot, "RegisteredNumbers");
  }

  // A fallback for an unassigned field: the first input whose name contains "refer" in any case is
  // taken, such as "ReferralCodeInput". Its own object then becomes the part that is shown and
  // hidden.
  if (autoWireReferralInputByName && !referralCodeInput && verificationCard) {
    for (auto* input : verificationCard->GetComponentsInChildren<engine::ui::InputField>(true)) {
      const std::string& name = input->gameObject().name();
      if (!Text::IsBlank(name) && Text::ContainsIgnoreCase(name, "refer")) {
        referralCodeInput = input;
        referralCodeInputRoot = &input->gameObject();
        break;
      }
    }
  }

  PanelSupport::BindClick(sendOtpButton, this, &MervaloOtpLoginPanel::HandleSendOtp);
  PanelSupport::BindClick(verifyOtpButton, this, &MervaloOtpLoginPanel::HandleVerifyOtp);
  PanelSupport::BindClick(resendOtpButton, this, &MervaloOtpLoginPanel::HandleResendOtp);
  PanelSupport::BindClick(backToMobileButton, this, &MervaloOtpLoginPanel::HandleBackToMobile);

  // Hidden until an answer to an OTP request allows a referral code.
  SetReferralInputVisible(false);
}

void MervaloOtpLoginPanel::OnEnable() {
  if (openRegistrationCardOnEnable) ShowRegistrationCard();
}

// Guards each button handler, because a countdown or request should not be started from a panel
// that is switched off.
bool MervaloOtpLoginPanel::InputAllowed() const {
  if (isActiveAndEnabled() && gameObject().activeInHierarchy()) return true;
  platform::Log::Warning(std::string(kLogPrefix) +
                         "Ignored login input because the login manager is inactive.");
  return false;
}

void MervaloOtpLoginPanel::HandleSendOtp() {
  // Detached, so nobody waits for the result; the coroutine catches request failures itself and
  // shows them.
  if (InputAllowed()) SendOtpAsync(this, false).Detach();
}

void MervaloOtpLoginPanel::HandleResendOtp() {
  // The countdown is tested here as well as through the button's state, so the cooldown does not
  // depend on the button being assigned.
  if (!InputAllowed() || CountingDown()) return;
  SendOtpAsync(this, true).Detach();
}

void MervaloOtpLoginPanel::HandleVerifyOtp() {
  if (InputAllowed()) VerifyOtpAsync(this).Detach();
}

void MervaloOtpLoginPanel::HandleBackToMobile() {
  if (!InputAllowed()) return;
  // Stopped before the card changes, or the countdown's next update would write its seconds over
  // the reset resend label.
  StopResendCountdown();
  ShowRegistrationCard();
}

void MervaloOtpLoginPanel::ShowRegistrationCard() {
  if (!gameObject().activeSelf()) gameObject().SetActive(true);
  if (registrationCard) registrationCard->SetActive(true);
  if (verificationCard) verificationCard->SetActive(false);
  if (registeredNumbersCard) registeredNumbersCard->SetActive(false);
  if (otpInput) otpInput->SetTextWithoutNotify("");
  // The permission belongs to a single OTP request and ends with it; the next answer decides
  // again.
  canEnterReferralCodeForPendingOtp_ = false;
  SetReferralInputVisible(false);
  SetStatus("Enter your mobile number to get an OTP.");
  Write(otpDebugLabel.get(), lastOtpDebugText_, "");
  UpdateResendState(false);
}

// Shows what the request has stored, so the pending number, the resend time and the referral
// permission must be set before this call.
void MervaloOtpLoginPanel::ShowVerificationCard() {
  if (!gameObject().activeSelf()) gameObject().SetActive(true);
  if (registrationCard) registrationCard->SetActive(false);
  if (verificationCard) verificationCard->SetActive(true);
  if (registeredNumbersCard) registeredNumbersCard->SetActive(false);
  UpdateSendToLabel();
  UpdateResendState(CountingDown());
  SetReferralInputVisible(canEnterReferralCodeForPendingOtp_);
}

void MervaloOtpLoginPanel::SetReferralInputVisible(bool visible) {
  // Falls back to the input's own object when no separate container is assigned.
  GameObject* root = referralCodeInputRoot
                         ? referralCodeInputRoot.get()
                         : (referralCodeInput ? &referralCodeInput->gameObject() : nullptr);
  if (root) root->SetActive(visible);
  // Hiding also empties the field, so a code typed for one number is not carried over to the next.
  if (!visible && referralCodeInput) referralCodeInput->SetTextWithoutNotify("");
}

void MervaloOtpLoginPanel::UpdateSendToLabel() {
  Write(sendToMobileLabel.get(), lastSendToMobileText_,
        Text::IsBlank(pendingMobileNumber_) ? "Send to --"
                                            : "Send to " + MaskMobileNumber(pendingMobileNumber_));
}

void MervaloOtpLoginPanel::Write(engine::ui::TextGraphic* label, std::string& last,
                                 const std::string& text) {
  // The remembered text changes together with the label, so without a label nothing is recorded.
  // Repeated calls with the same text cost no label update, which suits the countdown.
  if (!label || text == last) return;
  label->text = text;
  last = text;
}

void MervaloOtpLoginPanel::SetStatus(const std::string& text) {
  platform::Log::Info(std::string(kLogPrefix) + text);
  Write(statusLabel.get(), lastStatusText_, text);
}

// resendAvailableAt_ is set and compared with this one clock; mixing in another would make the
// remaining time meaningless.
double MervaloOtpLoginPanel::Now() const { return engine::Engine::Current().unscaledTime(); }

long long MervaloOtpLoginPanel::SecondsLeft() const {
  // (now + 60) - now may come out a hair above 60; that must still read 60, not 61.
  constexpr double kRounding = 1e-6;
  // Rounds up, so 0.3 seconds left reads 1 and 59.2 reads 60; a time already past gives 0, not a
  // negative number.
  return static_cast<long long>(std::max(0.0, std::ceil(resendAvailableAt_ - Now() - kRounding)));
}

void MervaloOtpLoginPanel::UpdateResendState(bool countingDown) {
  Write(resendOtpLabel.get(), lastResendLabelText_, "Resend OTP");
  std::string value;
  if (countingDown) {
    value = "in(" + std::to_string(SecondsLeft()) + "s)";
  }
  Write(resendOtpValueLabel.get(), lastResendValueText_, value);
  // The resend button needs both an idle panel and an expired cooldown. The end of a request alone
  // does not enable it, nor does the end of the countdown during a request.
  const bool interactable = !isBusy_ && !countingDown;
  if (resendOtpButton && lastResendButtonInteractable_ != interactable) {
    resendOtpButton->interactable = interactable;
    lastResendButtonInteractable_ = interactable;
  }
}

void MervaloOtpLoginPanel::SetButtonsInteractable(bool value) {
  // The resend button is left out on purpose of this list: UpdateResendState derives its state
  // from isBusy_. Callers must therefore change isBusy_ before calling this method.
  for (auto* button : {sendOtpButton.get(), verifyOtpButton.get(), backToMobileButton.get()})
    if (button) button->interactable = value;
  UpdateResendState(CountingDown());
}

// Replaces a running countdown so that two never write to the same label. resendAvailableAt_ must
// already hold the new time.
void MervaloOtpLoginPanel::StartResendCountdown() {
  StopResendCountdown();
  if (isActiveAndEnabled() && gameObject().activeInHierarchy())
    countdown_ = StartRoutine(RunResendCountdown());
}

void MervaloOtpLoginPanel::StopResendCountdown() {
  if (countdown_) StopRoutine(countdown_);
  countdown_ = {};
}

engine::Routine MervaloOtpLoginPanel::RunResendCountdown() {
  // SecondsLeft is never negative, so -1 makes the first pass write the label.
  long long last = -1;
  while (Now() < resendAvailableAt_) {
    const long long seconds = SecondsLeft();
    if (seconds != last) {
      last = seconds;
      UpdateResendState(true);
    }
    // Polls five times a second so that the shown second changes promptly, while the comparison
    // above limits label updates to one per second.
    co_await engine::WaitSeconds(0.2);
  }
  UpdateResendState(false);
  // A finished routine leaves no handle behind, so StopResendCountdown has nothing stale to stop.
  countdown_ = {};
}

MervaloOtpLoginHost* MervaloOtpLoginPanel::Host() const {
  // Null both when the field is unset and when the assigned component does not implement the
  // interface; callers must handle that.
  return dynamic_cast<MervaloOtpLoginHost*>(loginFlow.get());
}

const MervaloApiClient& MervaloOtpLoginPanel::Api() const {
  // Reports the refusal kept by Awake. Each caller sits inside a try block, so it surfaces like
  // any failed request.
  if (!apiClient_) throw platform::InvalidOperationError(apiRefusal_);
  return *apiClient_;
}

// The identity is stored on first use, so the OTP request and the later login send the same one.
// With a host it is the install identity, without one the session's.
std::string MervaloOtpLoginPanel::DeviceId() const {
  if (auto* host = Host()) return host->GetOrCreateLoginDeviceId();
  return MervaloLoginSessionStore::GetOrCreateDeviceId();  // "mervalo.device-id"
}

engine::Task<void> MervaloOtpLoginPanel::SendOtpAsync(engine::Ref<MervaloOtpLoginPanel> self,
                                                      bool resend) {
  MervaloOtpLoginPanel* p = self.get();
  if (!p || p->isBusy_) co_return;
  // A resend reads the input too. That works because a successful request writes the pending
  // number back into it.
  const std::string number = NormalizeMobileNumber(
      p->mobileNumberInput ? std::optional(p->mobileNumberInput->text()) : std::nullopt);
  if (number.empty()) {
    p->SetStatus("Enter a valid mobile number first.");
    co_return;
  }
  // Set before the buttons are updated, because the resend button's state is computed from it.
  p->isBusy_ = true;
  p->SetButtonsInteractable(false);
  std::exception_ptr failure;
  try {
    p->SetStatus(resend ? "Resending OTP..." : "Requesting OTP...");
    auto request = p->Api().RequestPhoneLoginOtpAsync(number, p->DeviceId());
    const auto answer = co_await request;
    p = self.get();
    if (!p) co_return;
    // An answer without content is treated as a sent OTP; the number then stays as the user
    // entered it.
    const RequestPhoneLoginOtpResponseDto otp = answer.value_or(RequestPhoneLoginOtpResponseDto{});
    // The number returned by the server is preferred, as the later login must name the number the
    // code was issued for.
    p->pendingMobileNumber_ = Text::IsBlank(otp.phoneNumber) ? number : *otp.phoneNumber;
    // Both flags are required: a known account gets no referral field even if codes are otherwise
    // allowed.
    p->canEnterReferralCodeForPendingOtp_ = otp.isNewUserCandidate && otp.canEnterReferralCode;
    if (p->mobileNumberInput) p->mobileNumberInput->SetTextWithoutNotify(p->pendingMobileNumber_);
    if (p->otpInput) p->otpInput->SetTextWithoutNotify("");
    if (!p->canEnterReferralCodeForPendingOtp_ && p->referralCodeInput)
      p->referralCodeInput->SetTextWithoutNotify("");
    // Set before the card is shown, which reads it for the resend label. The cooldown is at least
    // one second: a setting of 0 gives 1, and 30 stays 30.
    p->resendAvailableAt_ = p->Now() + std::max(1.0f, p->resendCooldownSeconds);
    p->ShowVerificationCard();
    // Focused once its card is showing: an input on a hidden card cannot take the focus.
    if (p->otpInput) {
      p->otpInput->Select();
      p->otpInput->ActivateInputField();
    }
    p->StartResendCountdown();
    p->SetStatus("OTP sent. Enter it below to login.");
    p->Write(p->otpDebugLabel.get(), p->lastOtpDebugText_, "");
  } catch (...) {
    // The failure is kept and handled below, so success and failure share the same check of the
    // panel and the same release of the buttons.
    failure = std::current_exception();
  }
  p = self.get();
  if (!p) co_return;
  if (failure)
    p->SetStatus((resend ? "Resend OTP failed: " : "OTP request failed: ") +
                 PanelSupport::FailureMessage(failure));
  p->isBusy_ = false;
  p->SetButtonsInteractable(true);
}

engine::Task<void> MervaloOtpLoginPanel::VerifyOtpAsync(engine::Ref<MervaloOtpLoginPanel> self) {
  MervaloOtpLoginPanel* p = self.get();
  if (!p || p->isBusy_) co_return;
  // The pending number wins over the input, since the code was sent to that number and the field
  // may have been edited since.
  const std::string number =
      !Text::IsBlank(p->pendingMobileNumber_)
          ? p->pendingMobileNumber_
          : NormalizeMobileNumber(p->mobileNumberInput ? std::optional(p->mobileNumberInput->text())
                                                       : std::nullopt);
  const std::string code = p->otpInput ? Text::Trim(p->otpInput->text()) : "";
  if (Text::IsBlank(number) || Text::IsBlank(code)) {
    p->SetStatus("Enter both mobile number and OTP.");
    co_return;
  }
  // One sign-in at a time: checked before the code is spent, held until the flow takes over.
  MervaloSignInGate::Hold signIn;
  if (p->Host()) {
    signIn = MervaloSignInGate::TryAcquire(*p);
    if (!signIn) {
      p->SetStatus("OTP verification failed: " + std::string(MervaloSignInGate::BusyMessage));
      co_return;
    }
  }
  p->isBusy_ = true;
  p->SetButtonsInteractable(false);
  std::exception_ptr failure;
  try {
    p->SetStatus("Verifying OTP and logging in...");
    // Kept in a local so that the login request and the session saved by the flow carry the same
    // identity.
    const std::string deviceId = p->DeviceId();
    auto request = p->Api().LoginWithPhoneOtpAsync(deviceId, number, code);
    const auto answer = co_await request;
    // An empty answer is no login: reporting it as one would sign nobody in.
    if (!answer) throw platform::InvalidOperationError("Login response was empty.");
    const LoginResponseDto login = *answer;
    // Awaited before the flow takes over and the panel is hidden, while the referral input still
    // holds its text. A refused code does not stop the login.
    co_await BindReferralCodeIfNeededAsync(self, login);
    p = self.get();
    if (!p) co_return;
    if (auto* host = p->Host()) {
      signIn.Release();  // the flow takes the gate within this call
      co_await host->CompleteExternalLoginAsync(login, deviceId);
      p = self.get();
      if (!p) co_return;
    }
    p->SetStatus(login.isNewUser ? "New phone account logged in."
                                 : "Phone account logged in successfully.");
    p->Write(p->otpDebugLabel.get(), p->lastOtpDebugText_, "");
    // The panel is restored to its idle state before it hides itself, so it is usable when shown
    // again.
    p->isBusy_ = false;
    p->SetButtonsInteractable(true);
    p->gameObject().SetActive(false);
    co_return;
  } catch (...) {
    failure = std::current_exception();
  }
  p = self.get();
  if (!p) co_return;
  if (failure) p->SetStatus("OTP verification failed: " + PanelSupport::FailureMessage(failure));
  p->isBusy_ = false;
  p->SetButtonsInteractable(true);
}

// The login is taken by value, so the coroutine keeps its own copy while suspended.
engine::Task<void> MervaloOtpLoginPanel::BindReferralCodeIfNeededAsync(
    engine::Ref<MervaloOtpLoginPanel> self, LoginResponseDto login) {
  MervaloOtpLoginPanel* p = self.get();
  // Binding needs a new account and the permission from the OTP answer; the token just obtained
  // authorizes the request.
  if (!p || !login.isNewUser || !p->canEnterReferralCodeForPendingOtp_) co_return;
  const auto token = login.tokens ? login.tokens->accessToken : std::nullopt;
  if (Text::IsBlank(token)) co_return;
  // Trimmed and upper-cased, so " ab12 " is sent as "AB12".
  const std::string code =
      p->referralCodeInput ? Text::ToUpperInvariant(Text::Trim(p->referralCodeInput->text())) : "";
  std::exception_ptr failure;
  try {
    auto bind = p->Api().BindReferralAsync(token, code);
    co_await bind;
  } catch (...) {
    failure = std::current_exception();
  }
  // Logged and not rethrown, because the account is signed in already and a referral problem must
  // not turn that into a failure. The panel is not touched after the wait, so it needs no second
  // check.
  if (failure)
    platform::Log::Info(std::string(kLogPrefix) +
                        "Referral code bind failed: " + PanelSupport::FailureMessage(failure));
}

namespace {
// The lambda runs during static initialization, which registers the component without an explicit
// call; the bool exists just to trigger it.
[[maybe_unused]] const bool kRegistered = [] {
  using P = MervaloOtpLoginPanel;
  // The field names are plain strings, separate from the members they point to: renaming a member
  // does not rename its field, and a new configurable member needs its own entry here.
  engine::ComponentRegistry::Global()
      .Register<P>(std::string(P::kTypeName))
      .Field("androidBaseUrl", &P::androidBaseUrl)
      .Field("loginFlow", &P::loginFlow)
      .Field("registrationCard", &P::registrationCard)
      .Field("verificationCard", &P::verificationCard)
      .Field("registeredNumbersCard", &P::registeredNumbersCard)
      .Field("mobileNumberInput", &P::mobileNumberInput)
      .Field("otpInput", &P::otpInput)
      .Field("referralCodeInput", &P::referralCodeInput)
      .Field("referralCodeInputRoot", &P::referralCodeInputRoot)
      .Field("autoWireReferralInputByName", &P::autoWireReferralInputByName)
      .Field("sendToMobileLabel", &P::sendToMobileLabel)
      .Field("resendOtpLabel", &P::resendOtpLabel)
      .Field("resendOtpValueLabel", &P::resendOtpValueLabel)
      .Field("statusLabel", &P::statusLabel)
      .Field("otpDebugLabel", &P::otpDebugLabel)
      .Field("sendOtpButton", &P::sendOtpButton)
      .Field("verifyOtpButton", &P::verifyOtpButton)
      .Field("resendOtpButton", &P::resendOtpButton)
      .Field("backToMobileButton", &P::backToMobileButton)
      .Field("resendCooldownSeconds", &P::resendCooldownSeconds)
      .Field("openRegistrationCardOnEnable", &P::openRegistrationCardOnEnable);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::Auth
