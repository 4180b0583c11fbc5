#pragma once
// AuthManager: the older session and wallet manager kept for the downloaded game code. A scene
// component with its own sign-in routes ("/login", "/register", a guest route), its own storage
// keys (sessionKeyPrefix + "." + suffix; the default prefix "mervalo" gives exactly the player
// store's keys), a restore of the shared session at wake, a session refresh and a wallet refresh
// through MervaloApiClient, and a payout hold that mirrors the player store's. Everything it
// learns is written through to MervaloGameDataStore and MervaloSessionUtility.
//
// Outcomes reach the caller only through callbacks: OnLoginSuccess (the token) and OnLoginError
// for the sign-ins, onSuccess and onError for the refreshes. A failed sign-in or refresh leaves
// fields and entries as they were. A sign-in is refused ("Another sign-in is in progress.") while
// another one of the app runs (MervaloSignInGate), and so is a session refresh, which holds the
// gate too. Sign-ins have a 12 s time-out. A sign-in that
// succeeds forgets the stored refresh token and session id of the previous session, under its
// prefix and under the player store's "mervalo." keys, so the next launch cannot restore a
// different account, and ends the payout hold (manager's and store's) like a logout. ClearSession
// ends the session, the payout hold included. Tokens live only in the protected credential store
// and never appear in a log line.
//
// A refresh whose answer arrives after the manager was destroyed is dropped (no callback). One
// that arrives after its session ended (the refresh token it sent, or the access token the
// wallet request used, is no longer the stored one) writes nothing and reports "The session
// changed before the response arrived.".
// Log lines carry no class prefix. Main thread only.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "backend/MervaloSignInGate.h"
#include "backend/dto/AuthDtos.h"
#include "backend/dto/WalletDtos.h"
#include "engine/component.h"
#include "engine/task.h"

class AuthManager final : public engine::Component {
 public:
  using TextCallback = std::function<void(const std::string&)>;
  using WalletCallback = std::function<void(const Mervalo::Client::Auth::WalletBalanceDto&)>;

  static constexpr std::string_view GuestDeviceIdKey = "mervalo.guest-device-id";
  static constexpr std::string_view DefaultGuestEndpoint = "/api/mervalo/guest";
  static constexpr std::string_view DefaultSessionKeyPrefix = "mervalo";
  static constexpr double LoginTimeoutSeconds = 12;

  AuthManager();
  std::string_view TypeName() const override { return "AuthManager"; }

  // Settings ("Backend URL", "Guest Access", "Session Storage").
  std::string backendUrl;  // "https://" + the production host; replaced at wake
  std::string guestEndpoint{DefaultGuestEndpoint};
  std::string sessionKeyPrefix{DefaultSessionKeyPrefix};

  // The user session (read-only for the game code).
  std::string jwtToken;
  std::string currentUserId;
  std::string currentUsername;
  float currentBalance = 0;
  bool isGuest = false;

  TextCallback OnLoginSuccess;
  TextCallback OnLoginError;

  bool UsesSharedWallet() const { return usesSharedWallet_; }
  bool HasActiveSession() const;
  bool HasSavedRefreshToken() const;

  // Older sign-ins: POST with a compact JSON body of strings.
  void Login(std::string_view username, std::string_view password);
  void Register(std::string_view email, std::string_view username, std::string_view password);
  void Guest();

  bool TryRestoreMainAppSession();
  void RefreshSharedSession(TextCallback onSuccess, TextCallback onError);
  void RefreshWalletBalance(WalletCallback onSuccess, TextCallback onError);
  bool TryGetLatestAccessToken(std::string& token);
  void ApplySharedWalletSnapshot(
      const std::optional<Mervalo::Client::Auth::WalletBalanceDto>& wallet);

  void SetCurrentBalance(float balance);
  void BeginHoldPayoutBalance();
  void ReleaseHeldPayoutBalance();
  void CancelHeldPayoutBalance();

  void ClearSession();
  std::string GetNormalizedBackendUrl() const;
  // The guest identity shared with the login flow, created on first use.
  static std::string GetOrCreateGuestDeviceId();

  // The storage key of `suffix` under sessionKeyPrefix.
  std::string BuildSessionKey(std::string_view suffix) const;
  std::string ResolveGuestEndpoint() const;
  std::string BuildGuestRequestJson() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Routine PostAuth(std::string endpoint, std::string jsonBody);
  engine::Task<> RefreshSharedSessionAsync(std::string deviceId, std::string refreshToken,
                                           TextCallback onSuccess, TextCallback onError,
                                           Mervalo::Client::Auth::MervaloSignInGate::Hold signIn);
  engine::Task<> RefreshWalletBalanceAsync(std::string accessToken, WalletCallback onSuccess,
                                           TextCallback onError);
  std::optional<std::string> TryResolveWalletAccessToken() const;
  void ApplyWalletSnapshot(const Mervalo::Client::Auth::WalletBalanceDto& wallet);
  void ApplySharedSession(const Mervalo::Client::Auth::LoginResponseDto& login,
                          const std::string& deviceId);
  void PersistLegacySession();
  void HandleSharedPlayableBalanceChanged(float balance);
  std::string ResolveStoredPlayerIdentifier() const;
  std::string ResolveStoredDisplayName() const;
  void ForgetPreviousSession();

  bool holdPayoutBalance_ = false;
  std::optional<float> heldPayoutBalanceValue_;
  bool usesSharedWallet_ = false;
};
