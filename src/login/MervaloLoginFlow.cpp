/*
 * Runs sign-in from app start to the lobby: an update check, then a saved session, a guest login
 * or a login completed elsewhere. These routes share one sign-in gate, save the session and then
 * meet in the same lobby entry, which loads the profile and lobby data, shows the lobby and
 * connects the realtime socket. The coroutines get the component as a checked reference and test
 * it after waiting, because it may be destroyed meanwhile. The stored tokens serve as the mark of
 * the current session: an answer that arrives after they changed is discarded. Socket messages are
 * handled in the frame update and can end the session.
 */
#include "login/MervaloLoginFlow.h"

#include <exception>
#include <utility>

#include "backend/MervaloSessionUtility.h"
#include "backend/MervaloSignInGate.h"
#include "backend/ServerConfig.h"
#include "base/credentials.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/prefs.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "login/MervaloReferralLinkState.h"

namespace Mervalo::Client::Auth {

namespace Text = platform::Text;

namespace {

const bool registered = [] {
  engine::ComponentRegistry::Global()
      .Register<MervaloLoginFlow>(MervaloLoginFlow::kTypeName)
      .Field("androidBaseUrl", &MervaloLoginFlow::androidBaseUrl)
      .Field("appUpdateGate", &MervaloLoginFlow::appUpdateGate)
      .Field("referralCodePanel", &MervaloLoginFlow::referralCodePanel)
      .Field("showReferralCodePanelForNewAccounts",
             &MervaloLoginFlow::showReferralCodePanelForNewAccounts)
      .Field("guestButton", &MervaloLoginFlow::guestButton)
      .Field("facebookButton", &MervaloLoginFlow::facebookButton)
      .Field("autoWireButtonsByLabel", &MervaloLoginFlow::autoWireButtonsByLabel)
      .Field("facebookMobileInput", &MervaloLoginFlow::facebookMobileInput)
      .Field("facebookEmailInput", &MervaloLoginFlow::facebookEmailInput)
      .Field("facebookFullNameInput", &MervaloLoginFlow::facebookFullNameInput)
      .Field("socketStatusLabel", &MervaloLoginFlow::socketStatusLabel)
      .Field("loginRoot", &MervaloLoginFlow::loginRoot)
      .Field("lobbyRoot", &MervaloLoginFlow::lobbyRoot)
      .Field("lobbySummaryLabel", &MervaloLoginFlow::lobbySummaryLabel)
      .Field("playerNameLabel", &MervaloLoginFlow::playerNameLabel)
      .Field("playerIdLabel", &MervaloLoginFlow::playerIdLabel);
  return true;
}();

void Info(const std::string& text) { platform::Log::Info("[MervaloLoginFlow] " + text); }
void Warn(const std::string& text) { platform::Log::Warning("[MervaloLoginFlow] " + text); }

// Rethrowing is the way to reach the object behind an exception_ptr. Anything not derived from
// std::exception gets the fixed text.
std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error.";
  }
}

// Missing tokens and a missing access token both read as empty text, which the socket and referral
// steps take as nothing to do.
std::string AccessTokenOf(const LoginResponseDto& login) {
  return login.tokens ? login.tokens->accessToken.value_or("") : "";
}

std::string ProviderOf(const LoginResponseDto& login) {
  return login.session ? login.session->provider.value_or("") : "";
}

// The label a person reads on a button: rich text first (when not blank), then plain text, then
// the object's name.
std::string ReadButtonLabel(const engine::ui::Button& button) {
  const engine::GameObject& object = button.gameObject();
  if (auto* rich = object.GetComponentInChildren<engine::ui::RichText>(true))
    if (!Text::IsBlank(rich->text)) return rich->text;
  if (auto* plain = object.GetComponentInChildren<engine::ui::Text>(true)) return plain->text;
  return object.name();
}

}  // namespace

// Naming the constant here ties the registration to the class and marks it as used.
MervaloLoginFlow::MervaloLoginFlow() { (void)registered; }

// --- Wake, start, frame, destroy -----------------------------------------------------------------

void MervaloLoginFlow::Awake() {
  // Comes early because it also settles the backend address that a referral panel built later is
  // given. A refused address does not throw out of here, so the rest of the wake still runs.
  CreateApiClient();
  const auto& factory = SocketFactory();
  sessionWebSocket_ = factory ? factory() : MakeSessionWebSocket();
  if (!appUpdateGate) appUpdateGate = gameObject().GetComponent<MervaloAppUpdateGate>();
  platform::Device& device = platform::Device::Current();
  deepLinkDevice_ = &device;
  deepLinkSubscription_ =
      device.deepLinkActivated.Add(this, &MervaloLoginFlow::HandleDeepLinkActivated);
  // The launch link is read separately from the subscription above, which covers links that arrive
  // while the app is running.
  CaptureReferralCodeFromUrl(device.LaunchUrl());
  // Must be done before Start, where BindButtons attaches the click handlers to whatever buttons
  // are set by then.
  if (autoWireButtonsByLabel) AutoWireButtonsByLabel();
  HideFacebookHintInputs();
  (void)EnsureToastNotificationReady();
  ApplyInitialRootVisibility();
}

void MervaloLoginFlow::CreateApiClient() {
  try {
    // Local server mode wins over an address set on the component; outside it the component's own
    // address is used unless blank.
    const bool useResolved =
        ServerConfig::IsLocalServerModeEnabled() || Text::IsBlank(androidBaseUrl);
    backendAddress_ = useResolved ? ServerConfig::ResolveBackendUrl() : androidBaseUrl;
    apiClient_ = std::make_unique<MervaloApiClient>(backendAddress_);
    // Read back from the client so that the stored address is in the form the client itself uses.
    backendAddress_ = apiClient_->BaseUrl();
  } catch (const std::exception& e) {
    // The component stays usable; each request reports this refusal.
    apiClientRefusal_ = e.what();
    platform::Log::Error("[MervaloLoginFlow] Backend address refused: " + apiClientRefusal_);
  }
}

// Turns the refusal remembered at wake into an exception at the time of a request, so it goes
// through the same failure handling as a failed call and its reason reaches the status text.
const MervaloApiClient& MervaloLoginFlow::Client() const {
  if (!apiClient_) throw platform::InvalidOperationError(apiClientRefusal_);
  return *apiClient_;
}

// Nobody waits for this task, so it gets a reference that can be tested and not a bare pointer to
// a component that may go away.
void MervaloLoginFlow::Start() { StartAsync(engine::Ref<MervaloLoginFlow>(this)).Detach(); }

engine::Task<void> MervaloLoginFlow::StartAsync(engine::Ref<MervaloLoginFlow> self) {
  self->BindButtons();
  if (MervaloAppUpdateGate* gate = self->appUpdateGate.get()) {
    self->SetStatus("Checking for app updates...");
    // The client pointer is null when the backend address was refused at wake.
    const bool mayEnter = co_await gate->CheckAndHandleAsync(self->apiClient_.get());
    if (!self) co_return;
    // The flow ends here when the gate says no: the saved session is not tried.
    if (!mayEnter) {
      self->SetStatus("Update required before entering the app.");
      co_return;
    }
  }
  self->SetStatus("Checking for any saved session...");
  co_await TryRestoreSavedSessionAsync(self);
}

void MervaloLoginFlow::Update() {
  if (!sessionWebSocket_) return;
  // Keep the socket alive while handlers run: a revoke may start its disconnect.
  const std::shared_ptr<MervaloLoginFlowSocket> socket = sessionWebSocket_;
  SessionSocketEnvelopeDto envelope;
  // Empties the whole queue within one frame. The envelope is renewed after each message so that
  // no field of the last one can carry over into the next.
  while (socket->TryDequeueEnvelope(envelope)) {
    HandleSocketEnvelope(envelope);
    envelope = SessionSocketEnvelopeDto{};
  }
}

namespace {
engine::Task<void> DisconnectAndRelease(std::shared_ptr<MervaloLoginFlowSocket> socket) {
  co_await socket->DisconnectAsync();
}
}  // namespace

void MervaloLoginFlow::OnDestroy() {
  // Uses the device remembered at wake, not the current one, so the subscription is removed from
  // the object it was added to.
  if (deepLinkDevice_) deepLinkDevice_->deepLinkActivated.Remove(deepLinkSubscription_);
  deepLinkDevice_ = nullptr;
  if (transientStatusRoutine_) StopRoutine(transientStatusRoutine_);
  transientStatusRoutine_ = {};
  StopLobbyAnnouncementRefresh();
  // The disconnect outlives the component; the task holds the socket until it is closed.
  if (sessionWebSocket_) DisconnectAndRelease(std::move(sessionWebSocket_)).Detach();
}

// --- Buttons, links, inputs ----------------------------------------------------------------------

void MervaloLoginFlow::AutoWireButtonsByLabel() {
  // Buttons already assigned are kept, and the first match fills a free slot: a label "Play as
  // Guest" is lower-cased and taken for its "guest". A label with both words goes to the guest
  // slot while that is free.
  for (engine::ui::Button* button : engine::FindObjectsByType<engine::ui::Button>(true)) {
    const std::string label = Text::ToLowerInvariant(ReadButtonLabel(*button));
    if (!guestButton && label.find("guest") != std::string::npos) {
      guestButton = button;
    } else if (!facebookButton && label.find("facebook") != std::string::npos) {
      facebookButton = button;
    }
  }
}

void MervaloLoginFlow::BindButtons() {
  engine::Ref<MervaloLoginFlow> self(this);
  if (engine::ui::Button* button = guestButton.get()) {
    // Clearing first keeps one tap from starting two logins when buttons are bound again. It also
    // drops listeners added by other code.
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([self] {
      if (MervaloLoginFlow* flow = self.get()) flow->HandleGuestLoginAsync().Detach();
    });
    button->interactable = true;
    button->gameObject().SetActive(true);
  }
  if (engine::ui::Button* button = facebookButton.get()) {
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener([self] {
      if (MervaloLoginFlow* flow = self.get()) flow->HandleFacebookComingSoon();
    });
    button->interactable = true;
    button->gameObject().SetActive(true);
  }
}

void MervaloLoginFlow::SetGuestButtonBusy(bool busy) {
  if (engine::ui::Button* button = guestButton.get()) button->interactable = !busy;
}

void MervaloLoginFlow::HideFacebookHintInputs() {
  for (auto* input :
       {facebookMobileInput.get(), facebookEmailInput.get(), facebookFullNameInput.get()})
    if (input) input->SetActive(false);
}

void MervaloLoginFlow::HandleDeepLinkActivated(const std::string& url) {
  CaptureReferralCodeFromUrl(url);
}

void MervaloLoginFlow::CaptureReferralCodeFromUrl(const std::string& url) {
  if (MervaloReferralLinkState::CaptureReferralCodeFromUrl(url))
    Info("Captured referral code from shared link.");
}

// --- Saved session, guest login, external login --------------------------------------------------

engine::Task<void> MervaloLoginFlow::TryRestoreSavedSessionAsync(
    engine::Ref<MervaloLoginFlow> self) {
  const std::string deviceId =
      platform::Prefs::Current().GetString(MervaloLoginSessionStore::DeviceIdKey);
  const std::string refreshToken = StoredRefreshToken();
  // A refresh needs both values. With either missing no request is sent and the gate is not taken.
  if (Text::IsBlank(deviceId) || Text::IsBlank(refreshToken)) {
    self->ShowLogin();
    self->SetStatus("Use mobile or guest to sign in.");
    co_return;
  }
  MervaloSignInGate::Hold signIn;
  if (!self->TryBeginSignIn(signIn)) {
    self->ShowLogin();
    self->SetStatus(std::string(MervaloSignInGate::BusyMessage));
    co_return;
  }
  // The failure is carried out of the handler so that success and failure share one place where
  // the gate is released.
  std::exception_ptr failure;
  try {
    self->SetStatus("Restoring saved session...");
    auto request = self->Client().RefreshAsync(deviceId, refreshToken);
    std::optional<LoginResponseDto> login = co_await request;
    if (!self) co_return;
    // A logout meanwhile ended the session this refresh was asked for.
    if (StoredRefreshToken() != refreshToken)
      throw platform::InvalidOperationError(std::string(MervaloSignInGate::SessionChangedMessage));
    if (!login) throw platform::InvalidOperationError("The session refresh gave no answer.");
    // Saved before the lobby is entered, because EnterLobbyAsync reads the stored access token at
    // its start as the reference for noticing a changed session.
    MervaloLoginSessionStore::SaveSession(*login, deviceId);
    co_await EnterLobbyAsync(self, std::move(*login), true);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  self->EndSignIn(signIn);
  if (!failure) co_return;
  // Only a refusal of the token itself clears the saved session. After other failures, such as a
  // lost connection, it stays so that a later start can try again.
  const bool unauthorized = MervaloLoginSessionStore::IsUnauthorizedRefreshFailure(failure);
  // Only the session that was refused goes; one saved since then stays.
  if (unauthorized && StoredRefreshToken() == refreshToken)
    MervaloLoginSessionStore::ClearSession();
  self->ShowLogin();
  self->SetStatus(unauthorized
                      ? std::string("Saved session expired. Sign in again.")
                      : "Saved session could not be restored right now. Please try again: " +
                            MessageOf(failure));
}

// The gate is taken here, before the login coroutine is created, and handed over to it. A second
// tap meanwhile gets the busy message and an already completed task.
engine::Task<void> MervaloLoginFlow::HandleGuestLoginAsync() {
  MervaloSignInGate::Hold signIn;
  if (!TryBeginSignIn(signIn)) {
    ShowTemporaryStatus(std::string(MervaloSignInGate::BusyMessage), ToastDurationSeconds);
    return engine::CompletedTask();
  }
  return GuestLoginAsync(engine::Ref<MervaloLoginFlow>(this), std::move(signIn));
}

engine::Task<void> MervaloLoginFlow::GuestLoginAsync(engine::Ref<MervaloLoginFlow> self,
                                                     MervaloSignInGate::Hold signIn) {
  std::exception_ptr failure;
  try {
    // Fetched before the session is cleared and written back afterwards, so the guest keeps the
    // same device id whatever the clearing removes.
    const std::string deviceId = MervaloLoginSessionStore::GetOrCreateGuestDeviceId();
    // The earlier session goes before the request is sent, so a failed guest login does not leave
    // it to be restored at the next start.
    MervaloLoginSessionStore::ClearSession();
    platform::Prefs& prefs = platform::Prefs::Current();
    prefs.SetString(MervaloLoginSessionStore::DeviceIdKey, deviceId);
    prefs.Save();
    self->SetStatus("Signing in as guest...");
    auto request = self->Client().LoginAsGuestAsync(deviceId);
    std::optional<LoginResponseDto> login = co_await request;
    if (!self) co_return;
    if (!login) throw platform::InvalidOperationError("The guest login gave no answer.");
    MervaloLoginSessionStore::SaveSession(*login, deviceId);
    co_await EnterLobbyAsync(self, std::move(*login), false);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  // Also covers a failure while entering the lobby, when the guest session has already been saved.
  if (failure) self->SetStatus("Guest login failed: " + MessageOf(failure));
  self->EndSignIn(signIn);
}

// A busy gate is reported through the returned task and not thrown at the call, so the caller
// learns of it by awaiting. The coroutine receives its own copy of the login, since the caller's
// object need not outlive this call.
engine::Task<void> MervaloLoginFlow::CompleteExternalLoginAsync(const LoginResponseDto& login,
                                                                const std::string& deviceId) {
  MervaloSignInGate::Hold signIn;
  if (!TryBeginSignIn(signIn)) {
    // Refused before anything is saved: the running sign-in's session stays whole.
    Info("Phone login refused: " + std::string(MervaloSignInGate::BusyMessage));
    return engine::Task<void>::FromException(std::make_exception_ptr(
        platform::InvalidOperationError(std::string(MervaloSignInGate::BusyMessage))));
  }
  MervaloLoginSessionStore::SaveSession(login, deviceId);
  return ExternalLoginAsync(engine::Ref<MervaloLoginFlow>(this), login, std::move(signIn));
}

engine::Task<void> MervaloLoginFlow::ExternalLoginAsync(engine::Ref<MervaloLoginFlow> self,
                                                        LoginResponseDto login,
                                                        MervaloSignInGate::Hold signIn) {
  std::exception_ptr failure;
  try {
    co_await EnterLobbyAsync(self, std::move(login), false);
  } catch (...) {
    failure = std::current_exception();
  }
  // The sign-in is ended before the failure is passed on, so a caller that handles it finds the
  // gate free for another try. With the component gone there is no button or flag to restore, but
  // the failure still reaches the caller.
  if (self) self->EndSignIn(signIn);
  if (failure) std::rethrow_exception(failure);
}

// Expects an empty hold. When this flow is already busy the gate is not asked at all, the hold
// stays empty and the result is false with nothing changed. On true the caller owes a call to
// EndSignIn for as long as the component exists.
bool MervaloLoginFlow::TryBeginSignIn(MervaloSignInGate::Hold& signIn) {
  if (!isBusy_) signIn = MervaloSignInGate::TryAcquire(*this);
  if (!signIn) return false;
  isBusy_ = true;
  SetGuestButtonBusy(true);
  return true;
}

// The counterpart of TryBeginSignIn. Flag and button are restored before the gate is released, so
// whoever gets the gate next finds this flow idle.
void MervaloLoginFlow::EndSignIn(MervaloSignInGate::Hold& signIn) {
  isBusy_ = false;
  SetGuestButtonBusy(false);
  signIn.Release();
}

// Read from the store at each call and not cached, because callers compare two readings to find
// out whether the session changed in between.
std::string MervaloLoginFlow::StoredAccessToken() {
  return platform::CredentialStore::Current()
      .Read(MervaloLoginSessionStore::AccessTokenKey)
      .value_or("");
}

std::string MervaloLoginFlow::StoredRefreshToken() {
  return platform::CredentialStore::Current()
      .Read(MervaloLoginSessionStore::RefreshTokenKey)
      .value_or("");
}

// --- Lobby entry and realtime session ------------------------------------------------------------

engine::Task<void> MervaloLoginFlow::EnterLobbyAsync(engine::Ref<MervaloLoginFlow> self,
                                                     LoginResponseDto login, bool restoredSession) {
  const std::string accessToken = AccessTokenOf(login);
  // What the store holds for this sign-in. When it holds something else by the time an answer
  // arrives (a logout, or another process signed in), the answer is for a session that ended.
  const std::string storedToken = StoredAccessToken();
  const auto sessionUnchanged = [storedToken] { return StoredAccessToken() == storedToken; };
  const auto ensureSessionUnchanged = [sessionUnchanged] {
    if (!sessionUnchanged())
      throw platform::InvalidOperationError(std::string(MervaloSignInGate::SessionChangedMessage));
  };
  self->SetStatus("Loading game lobby...");
  // The configuration is kept for later entries by this component. An empty answer is not an error
  // here: the flow goes on without it and asks again at the next entry.
  if (!self->bootstrapConfig_) {
    auto request = self->Client().GetBootstrapAsync();
    std::optional<BootstrapConfigDto> config = co_await request;
    if (!self) co_return;
    self->bootstrapConfig_ = std::move(config);
  }
  auto summaryRequest = self->Client().GetProfileSummaryAsync(accessToken);
  std::optional<PlayerProfileSummaryDto> summary = co_await summaryRequest;
  if (!self) co_return;
  // Checked before the summary is applied, so data of an ended session does not get into the
  // shared profile.
  ensureSessionUnchanged();
  UI::MervaloSessionUtility::ApplyProfileSummary(summary);
  std::optional<PlayerProfileDto> profile = summary ? summary->profile : std::nullopt;
  // A second request is made only when the summary brought no profile. Its answer is not checked
  // on its own: the check after the lobby request comes before anything of it is shown.
  if (!profile) {
    auto profileRequest = self->Client().GetProfileAsync(accessToken);
    profile = co_await profileRequest;
    if (!self) co_return;
  }
  auto lobbyRequest = self->Client().GetLobbyAsync(accessToken);
  std::optional<LobbyResponseDto> lobby = co_await lobbyRequest;
  if (!self) co_return;
  ensureSessionUnchanged();
  // The lobby is shown before the socket connects, so a slow or failed realtime connection does
  // not keep the player out.
  self->ShowLobby(login, profile, lobby, restoredSession);

  const std::string desc = DescribeProvider(ProviderOf(login));
  // Tested first, so a restored session is not announced as a new account even if the answer
  // carries the new-user flag.
  if (restoredSession) {
    self->SetStatus(desc + " session restored and sent to lobby.");
  } else if (login.isNewUser) {
    self->SetStatus("New " + Text::ToLowerInvariant(desc) + " account created and sent to lobby.");
  } else {
    self->SetStatus("Returning " + Text::ToLowerInvariant(desc) + " account sent to lobby.");
  }
  co_await TryConnectSessionWebSocketAsync(self, accessToken);
  if (!self) co_return;
  if (!sessionUnchanged()) {
    // The socket must not stay signed in for a session that ended while it connected.
    if (self->sessionWebSocket_) self->sessionWebSocket_->DisconnectAsync().Detach();
    co_return;
  }
  if (self->ShouldOpenReferralCodePanelAfterLogin(login, restoredSession))
    co_await OpenReferralCodePanelForNewAccountAsync(self, accessToken);
}

// Guest and phone accounts are left out, whatever the letter case: a new user with provider
// "facebook" gets the panel, one with "GUEST" does not. A missing provider reads as empty text and
// does not block it.
bool MervaloLoginFlow::ShouldOpenReferralCodePanelAfterLogin(
    const std::optional<LoginResponseDto>& login, bool restoredSession) const {
  if (!login || restoredSession || !login->isNewUser || !showReferralCodePanelForNewAccounts)
    return false;
  const std::string provider = ProviderOf(*login);
  return !Text::EqualsIgnoreCase(provider, "guest") && !Text::EqualsIgnoreCase(provider, "phone");
}

engine::Task<void> MervaloLoginFlow::OpenReferralCodePanelForNewAccountAsync(
    engine::Ref<MervaloLoginFlow> self, std::string accessToken) {
  if (Text::IsBlank(accessToken) || !self) co_return;
  std::optional<ReferralStatusResponseDto> status;
  std::string failure;
  // The prompt is an extra, so a failed check is logged and dropped; the sign-in it follows stays
  // good.
  try {
    auto request = self->Client().GetReferralStatusAsync(accessToken);
    status = co_await request;
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    Info("Referral prompt check failed: " + failure);
    co_return;
  }
  // Without a status, or with one that does not allow a code, the panel stays closed.
  if (!self || !status || !status->canEnterCode) co_return;
  if (StoredAccessToken() != accessToken) co_return;  // that session ended meanwhile
  self->OpenReferralCodePanel();
}

// Tries the ways to show a panel in a fixed order and stops at the first that applies: an
// installed opener, the assigned panel, one already available, and last a newly built one.
void MervaloLoginFlow::OpenReferralCodePanel() {
  if (const auto& open = ReferralPanelOpener()) {
    open(lobbyRoot.get());
    return;
  }
  if (UI::MervaloReferralCodePanel* panel = referralCodePanel.get()) {
    panel->OpenPanel();
    return;
  }
  if (UI::MervaloReferralCodePanel::TryOpenFirstAvailable()) return;
  UI::MervaloReferralCodePanel* built =
      UI::MervaloReferralCodePanel::CreateRuntimePanel(lobbyRoot.get());
  // Remembered so that the next call opens this panel and does not build another.
  referralCodePanel = built;
  if (!built) return;
  // The panel sends the access token; it goes only to the backend that issued it. The panel is
  // built inactive, so it creates its client with this address when it opens.
  built->androidBaseUrl = backendAddress_;
  built->OpenPanel();
}

engine::Task<void> MervaloLoginFlow::TryConnectSessionWebSocketAsync(
    engine::Ref<MervaloLoginFlow> self, std::string accessToken) {
  if (Text::IsBlank(accessToken) || !self) co_return;
  // Holding a share of the socket keeps it alive through the wait, even when OnDestroy moves the
  // member away meanwhile.
  const std::shared_ptr<MervaloLoginFlowSocket> socket = self->sessionWebSocket_;
  if (!socket) co_return;
  std::string path = SessionSocketPathFallback;
  // The server's configuration decides the path; the fallback serves when no configuration was
  // received or its path is blank.
  if (self->bootstrapConfig_ && !Text::IsBlank(self->bootstrapConfig_->sessionWebSocketPath))
    path = *self->bootstrapConfig_->sessionWebSocketPath;
  const std::string baseUrl = self->apiClient_ ? self->apiClient_->BaseUrl() : "";
  std::exception_ptr failure;
  try {
    co_await socket->ConnectAndAuthenticateAsync(baseUrl, path, accessToken);
  } catch (...) {
    failure = std::current_exception();
  }
  // A failed connection is not passed on, so EnterLobbyAsync completes and the player stays signed
  // in without realtime messages.
  if (!failure || !self) co_return;
  Warn("Realtime session connection failed after login: " + MessageOf(failure));
  self->SetStatus("Lobby ready. Realtime session will reconnect later.");
}

// Missing fields are read as empty text, so the comparisons need no separate null checks. Types
// other than the two handled here are ignored, and so is letter case in types and codes.
void MervaloLoginFlow::HandleSocketEnvelope(const SessionSocketEnvelopeDto& envelope) {
  const std::string type = envelope.type.value_or("");
  const std::string playerId = envelope.payload.playerId.value_or("");
  const std::string code = envelope.payload.code.value_or("");
  const std::string message = envelope.payload.message.value_or("");
  if (Text::EqualsIgnoreCase(type, "connect.authenticated")) {
    SetStatus("HTTP auth complete. Websocket authenticated for player " + playerId + ".");
    return;
  }
  if (!Text::EqualsIgnoreCase(type, "server.error")) return;
  // Both codes mean that the session is over. Clearing the store also changes the token that a
  // lobby entry still in progress compares against, so its next check stops it from showing the
  // lobby of the ended session.
  if (Text::EqualsIgnoreCase(code, "SESSION_REVOKED") ||
      Text::EqualsIgnoreCase(code, "UNAUTHORIZED")) {
    if (sessionWebSocket_) sessionWebSocket_->DisconnectAsync().Detach();
    UI::MervaloSessionUtility::ClearSharedSession();
    MervaloLoginSessionStore::ClearSession();
    ShowLogin();
    // Set after the login view is shown; the server's own message is preferred and the fixed
    // sentence stands in when it is blank.
    SetStatus(!Text::IsBlank(message)
                  ? message
                  : std::string("Logged out because this account was opened on another device."));
    return;
  }
  // Other server errors are just shown: the session, the socket and the current view are left as
  // they are.
  SetStatus("Realtime error: " + message);
}

}  // namespace Mervalo::Client::Auth
