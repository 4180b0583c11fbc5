#pragma once
// MervaloLoginFlow: the start screen of the lobby scene. It restores a saved session by refresh
// token, signs players in as guests, finishes phone logins made by the one-time-code panel and
// enters the lobby: bootstrap configuration (fetched until one fetch gave one), profile summary
// (into the player store), lobby, lobby view, realtime session socket. It keeps a one-line status
// text that it also logs ("[MervaloLoginFlow] " + text).
//
// Wake: REST client (a refused backend address is logged as an error; every later request then
// fails with the refusal's message), session socket, update gate of the same object when none is
// set, deep-link subscription and launch-link referral capture, buttons wired by label, initial
// root (lobby root while a saved session exists, else the login root).
// Start: buttons bound, update gate (a required update stops the flow), saved-session restore
// (a refresh refused with 401 clears the session; other failures keep it for the next launch).
// Every frame the socket's queue is drained; "server.error" SESSION_REVOKED / UNAUTHORIZED logs
// the player out. Destroy: unsubscribe, stop routines, disconnect the socket (1000 "Closing").
// Announcements are refetched every 15 s of real time while the lobby root is active. A referral
// panel the flow builds at run time talks to the flow's backend, never the production default.
// One sign-in at a time (MervaloSignInGate): while a guest, phone or saved-session sign-in, or the
// older manager's, runs until the lobby is entered, another is refused with "Another sign-in is
// in progress." (a guest tap shows it for a moment; a phone completion fails with it before
// saving anything). A lobby entry whose stored session ended or changed meanwhile (a logout,
// another process) stops with "The session changed before the response arrived.", before the
// lobby shows; the socket of such an entry is closed again, and no referral prompt opens.
// Continuations that resume after the component is gone touch nothing. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/MervaloApiClient.h"
#include "backend/MervaloSignInGate.h"
#include "bootstrap/MervaloAppUpdateGate.h"
#include "engine/component.h"
#include "engine/task.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/MervaloLoginFlowPorts.h"
#include "login/MervaloLoginSessionStore.h"
#include "login/MervaloOtpLoginHost.h"
#include "login/MervaloReferralCodePanel.h"
#include "login/ToastNotification.h"
#include "platform/device.h"
#include "platform/http.h"

namespace Mervalo::Client::Auth {

class MervaloLoginFlow final : public engine::Component, public MervaloOtpLoginHost {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.Auth.MervaloLoginFlow";
  static constexpr const char* SessionSocketPathFallback = "/ws/session";
  static constexpr const char* FacebookComingSoonMessage = "Facebook login coming soon.";
  static constexpr const char* ToastTemplateResourcePath =
      "ToastNotificationMessage/DefaultMessageModelSmall";
  static constexpr float ToastDurationSeconds = 2.2f;
  static constexpr double LobbyAnnouncementRefreshSeconds = 15;

  MervaloLoginFlow();
  std::string_view TypeName() const override { return kTypeName; }

  // Backend
  std::string androidBaseUrl = "https://" + std::string(platform::ProductionHost());
  engine::Ref<MervaloAppUpdateGate> appUpdateGate;
  // Referral
  engine::Ref<UI::MervaloReferralCodePanel> referralCodePanel;
  bool showReferralCodePanelForNewAccounts = false;
  // Buttons
  engine::Ref<engine::ui::Button> guestButton;
  engine::Ref<engine::ui::Button> facebookButton;
  bool autoWireButtonsByLabel = true;
  engine::Ref<engine::GameObject> facebookMobileInput;
  engine::Ref<engine::GameObject> facebookEmailInput;
  engine::Ref<engine::GameObject> facebookFullNameInput;
  engine::Ref<engine::ui::TextGraphic> socketStatusLabel;
  // UI Roots
  engine::Ref<engine::GameObject> loginRoot;
  engine::Ref<engine::GameObject> lobbyRoot;
  engine::Ref<engine::ui::TextGraphic> lobbySummaryLabel;
  // Player Labels
  engine::Ref<engine::ui::TextGraphic> playerNameLabel;
  engine::Ref<engine::ui::TextGraphic> playerIdLabel;

  // Finishes a login made elsewhere: saves the session and enters the lobby. Failures reach the
  // caller.
  engine::Task<void> CompleteExternalLoginAsync(const LoginResponseDto& login,
                                                const std::string& deviceId) override;
  std::string GetOrCreateLoginDeviceId() override {
    return MervaloLoginSessionStore::GetOrCreateLoginDeviceId();
  }
  void AutoWireButtonsByLabel();

  // Entry points of the buttons and the deep-link event.
  engine::Task<void> HandleGuestLoginAsync();
  void HandleFacebookComingSoon();
  void HandleDeepLinkActivated(const std::string& url);

  // The referral prompt after a login: new accounts of providers other than guest and phone,
  // when showReferralCodePanelForNewAccounts is on.
  bool ShouldOpenReferralCodePanelAfterLogin(const std::optional<LoginResponseDto>& login,
                                             bool restoredSession) const;

  // Text helpers of the lobby view.
  static std::string ResolveDisplayName(const std::optional<std::string>& playerId,
                                        const std::optional<std::string>& preferredDisplayName);
  static std::string DescribeProvider(const std::optional<std::string>& provider);

  // Observers (tests, diagnostics).
  const std::string& persistentStatusMessage() const { return persistentStatusMessage_; }
  // True while one of the flow's sign-ins (guest, phone, restore) runs.
  bool isBusy() const { return isBusy_; }
  // True from a lobby entry (a sign-in or a restore that held) until the login screen shows again;
  // a lobby root shown while a saved session is still being restored does not count.
  bool isLobbyEntered() const { return lobbyEntered_; }
  bool hasBootstrapConfig() const { return bootstrapConfig_.has_value(); }
  bool isAnnouncementRefreshRunning() const { return refreshRoutine_.IsRunning(); }
  const MervaloApiClient* apiClient() const { return apiClient_.get(); }

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

 private:
  // Flow (MervaloLoginFlow.cpp)
  static engine::Task<void> StartAsync(engine::Ref<MervaloLoginFlow> self);
  static engine::Task<void> TryRestoreSavedSessionAsync(engine::Ref<MervaloLoginFlow> self);
  static engine::Task<void> GuestLoginAsync(engine::Ref<MervaloLoginFlow> self,
                                            MervaloSignInGate::Hold signIn);
  static engine::Task<void> ExternalLoginAsync(engine::Ref<MervaloLoginFlow> self,
                                               LoginResponseDto login,
                                               MervaloSignInGate::Hold signIn);
  // Takes the app's sign-in gate for one of this flow's sign-ins (busy, guest button off);
  // false while another sign-in runs. EndSignIn clears the flags and releases the hold.
  bool TryBeginSignIn(MervaloSignInGate::Hold& signIn);
  void EndSignIn(MervaloSignInGate::Hold& signIn);
  static std::string StoredAccessToken();
  static std::string StoredRefreshToken();
  static engine::Task<void> EnterLobbyAsync(engine::Ref<MervaloLoginFlow> self,
                                            LoginResponseDto login, bool restoredSession);
  static engine::Task<void> TryConnectSessionWebSocketAsync(engine::Ref<MervaloLoginFlow> self,
                                                            std::string accessToken);
  static engine::Task<void> OpenReferralCodePanelForNewAccountAsync(
      engine::Ref<MervaloLoginFlow> self, std::string accessToken);
  void OpenReferralCodePanel();
  void CreateApiClient();
  // The REST client, or the wake-up refusal raised again.
  const MervaloApiClient& Client() const;
  void BindButtons();
  void SetGuestButtonBusy(bool busy);
  void HideFacebookHintInputs();
  void CaptureReferralCodeFromUrl(const std::string& url);
  void HandleSocketEnvelope(const SessionSocketEnvelopeDto& envelope);
  void SetStatus(const std::string& message);
  void ApplyStatusText(const std::string& message);
  void ShowTemporaryStatus(const std::string& message, double durationSeconds);
  engine::Routine ShowTemporaryStatusRoutine(std::string message, double durationSeconds);
  bool EnsureToastNotificationReady();

  // Lobby view (MervaloLoginFlow_lobby.cpp)
  void ApplyInitialRootVisibility();
  void ShowRestoringSession();
  void ShowLogin();
  void ShowLobby(const LoginResponseDto& login, const std::optional<PlayerProfileDto>& profile,
                 const std::optional<LobbyResponseDto>& lobby, bool restoredSession);
  void StartLobbyAnnouncementRefresh(const std::string& accessToken);
  void StopLobbyAnnouncementRefresh();
  engine::Routine RefreshLobbyAnnouncementsRoutine(std::string accessToken, std::uint64_t visit);
  static engine::Task<void> RefreshLobbyAnnouncementsOnceAsync(engine::Ref<MervaloLoginFlow> self,
                                                               std::string accessToken,
                                                               std::uint64_t visit);
  void FeedMarquee(const std::optional<LobbyResponseDto>& lobby);

  bool lobbyEntered_ = false;
  std::unique_ptr<MervaloApiClient> apiClient_;
  std::string apiClientRefusal_;
  // The backend address the flow resolved when waking (the client's base URL once it exists);
  // a referral panel the flow builds talks to the same backend.
  std::string backendAddress_;
  std::shared_ptr<MervaloLoginFlowSocket> sessionWebSocket_;
  std::optional<BootstrapConfigDto> bootstrapConfig_;
  engine::Ref<ToastNotification> runtimeToastNotification_;
  engine::Ref<engine::GameObject> toastMessageTemplate_;
  engine::RoutineHandle transientStatusRoutine_;
  engine::RoutineHandle refreshRoutine_;
  std::uint64_t lobbyVisit_ = 0;  // counts ends of announcement refreshes
  std::string persistentStatusMessage_;
  std::string lastAppliedStatusText_;
  bool isBusy_ = false;
  bool isRefreshingLobbyAnnouncements_ = false;
  std::uint64_t deepLinkSubscription_ = 0;
  platform::Device* deepLinkDevice_ = nullptr;
};

}  // namespace Mervalo::Client::Auth
