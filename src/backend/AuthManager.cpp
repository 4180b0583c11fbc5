/*
 * Signs the player in, keeps the session's tokens, ids and name under prefixed keys, and mirrors
 * the player store's balance. The older sign-ins go through PostAuth, while a saved session comes
 * back through TryRestoreMainAppSession or, with a request, RefreshSharedSession; all of them fill
 * the same public fields. MervaloSignInGate lets one sign-in request run at a time, and answers to
 * refresh and wallet requests are checked against the saved token before they are applied. Balance
 * rises can be kept back by a payout hold, which a PostAuth sign-in or a logout drops.
 */
#include "backend/AuthManager.h"

#include <algorithm>
#include <charconv>
#include <exception>

#include "backend/MervaloApiClient.h"
#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloSessionUtility.h"
#include "backend/QuindleAuthModels.h"
#include "backend/ServerConfig.h"
#include "base/credentials.h"
#include "base/json.h"
#include "base/log.h"
#include "base/prefs.h"
#include "base/random.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "platform/device.h"
#include "platform/http.h"

using Mervalo::Client::Auth::LoginResponseDto;
using Mervalo::Client::Auth::MervaloApiClient;
using Mervalo::Client::Auth::MervaloSignInGate;
using Mervalo::Client::Auth::WalletBalanceDto;
using Mervalo::Client::UI::MervaloGameDataStore;
using Mervalo::Client::UI::MervaloSessionUtility;
using platform::CredentialStore;
using platform::Prefs;
namespace Text = platform::Text;

namespace {

// Request bodies of the older sign-ins.
struct LoginBody {
  // Login puts its username argument in this field.
  std::string email;
  std::string password;
};
MERVALO_JSON_FIELDS(LoginBody, email, password)

struct RegisterBody {
  std::string email;
  std::string username;
  std::string password;
};
MERVALO_JSON_FIELDS(RegisterBody, email, username, password)

struct GuestBody {
  std::string deviceId;
  std::string platform;
};
MERVALO_JSON_FIELDS(GuestBody, deviceId, platform)

constexpr std::string_view kAccessToken = "access-token";
// Like the access token, this is kept in the credential store; the other suffixes name
// preferences.
constexpr std::string_view kRefreshToken = "refresh-token";
constexpr std::string_view kPlayerId = "player-id";
constexpr std::string_view kUserId = "user-id";
// Needed beside the refresh token by RefreshSharedSession. ClearSession and ForgetPreviousSession
// both leave it in place.
constexpr std::string_view kDeviceId = "device-id";
constexpr std::string_view kSessionId = "session-id";
constexpr std::string_view kDisplayName = "profile.display-name";
constexpr std::string_view kCash = "wallet.cash";
constexpr std::string_view kBonus = "wallet.bonus";
constexpr std::string_view kWithdrawable = "wallet.withdrawable";
constexpr std::string_view kPlayable = "wallet.playable";
constexpr std::string_view kWithdrawEligible = "wallet.withdraw-eligible";
constexpr std::string_view kDeposited = "profile.deposited";
constexpr std::string_view kWinnings = "profile.winnings";

// Reported when a refresh answer arrives after the session it was asked for ended or changed.
constexpr std::string_view kSessionChanged = MervaloSignInGate::SessionChangedMessage;

// NaN fails the comparison too, so it becomes zero like a negative value.
float NonNegative(float value) { return value >= 0 ? value : 0.0f; }

// Gives the shortest text that reads back as the same float, whatever the locale: 12.5f gives
// "12.5".
std::string FormatFloat(float value) {
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A missing credential and an empty one look the same to callers, which therefore test for blank
// text.
std::string ReadCredential(const std::string& key) {
  return CredentialStore::Current().Read(key).value_or("");
}

void Report(const AuthManager::TextCallback& callback, std::string_view text) {
  if (callback) callback(std::string(text));
}

// Runs during static initialization, so the type is registered without a call from elsewhere. The
// names given here are the ones scene data is matched against.
const bool kRegistered = [] {
  engine::ComponentRegistry::Global()
      .Register<AuthManager>("AuthManager")
      .Field("backendUrl", &AuthManager::backendUrl)
      .Field("guestEndpoint", &AuthManager::guestEndpoint)
      .Field("sessionKeyPrefix", &AuthManager::sessionKeyPrefix)
      .Field("jwtToken", &AuthManager::jwtToken)
      .Field("currentUserId", &AuthManager::currentUserId)
      .Field("currentUsername", &AuthManager::currentUsername)
      .Field("currentBalance", &AuthManager::currentBalance)
      .Field("isGuest", &AuthManager::isGuest);
  return true;
}();

}  // namespace

AuthManager::AuthManager() : backendUrl(ServerConfig::ProductionBackendUrl) { (void)kRegistered; }

// Looks only at whether a token is held in memory; it does not ask the backend whether that token
// still works.
bool AuthManager::HasActiveSession() const { return !Text::IsBlank(jwtToken); }

bool AuthManager::HasSavedRefreshToken() const {
  return !Text::IsBlank(ReadCredential(BuildSessionKey(kRefreshToken)));
}

// A prefix of " club " with the suffix "user-id" gives "club.user-id"; a blank prefix falls back
// to the default. Changing the prefix while a session is saved makes its keys unreachable from
// here.
std::string AuthManager::BuildSessionKey(std::string_view suffix) const {
  std::string key = Text::IsBlank(sessionKeyPrefix) ? std::string(DefaultSessionKeyPrefix)
                                                    : Text::Trim(sessionKeyPrefix);
  key += '.';
  key += suffix;
  return key;
}

void AuthManager::Awake() {
  // A refused address ends the wake here: the scene value stays and nothing is restored.
  backendUrl = ServerConfig::ResolveBackendUrl();
  TryRestoreMainAppSession();
}

void AuthManager::OnEnable() {
  MervaloGameDataStore::PlayableBalanceChanged.Add(
      this, &AuthManager::HandleSharedPlayableBalanceChanged);
}

void AuthManager::OnDisable() {
  MervaloGameDataStore::PlayableBalanceChanged.Remove(
      this, &AuthManager::HandleSharedPlayableBalanceChanged);
}

// Only copies the store's value into this component; unlike SetCurrentBalance it writes nothing
// back.
void AuthManager::HandleSharedPlayableBalanceChanged(float balance) {
  currentBalance = NonNegative(balance);
}

// --- Older sign-ins ------------------------------------------------------------------------

void AuthManager::Login(std::string_view username, std::string_view password) {
  // The body is built before the routine starts, so the routine owns its text and does not depend
  // on the caller's string views.
  StartRoutine(PostAuth(
      "/login", platform::Json::Write(LoginBody{std::string(username), std::string(password)})));
}

void AuthManager::Register(std::string_view email, std::string_view username,
                           std::string_view password) {
  StartRoutine(PostAuth(
      "/register", platform::Json::Write(RegisterBody{std::string(email), std::string(username),
                                                      std::string(password)})));
}

void AuthManager::Guest() {
  StartRoutine(PostAuth(ResolveGuestEndpoint(), BuildGuestRequestJson()));
}

// Ensures the leading slash that joining with the base address relies on: "guest" becomes
// "/guest".
std::string AuthManager::ResolveGuestEndpoint() const {
  std::string endpoint =
      Text::IsBlank(guestEndpoint) ? std::string(DefaultGuestEndpoint) : Text::Trim(guestEndpoint);
  if (!endpoint.starts_with('/')) endpoint.insert(endpoint.begin(), '/');
  return endpoint;
}

std::string AuthManager::BuildGuestRequestJson() const {
  const std::string word = platform::Device::Current().PlatformWord();
  // Both phone platforms are sent as "android", and every other platform word as "editor".
  const bool phoneOrTablet = word == "android" || word == "ios";
  return platform::Json::Write(
      GuestBody{GetOrCreateGuestDeviceId(), phoneOrTablet ? "android" : "editor"});
}

// The identifier is created once and saved at once, so later guest sign-ins on this installation
// send the same one. It lives under its own key, outside the session prefix, and is not in the
// list ClearSession deletes.
std::string AuthManager::GetOrCreateGuestDeviceId() {
  Prefs& prefs = Prefs::Current();
  std::string stored = prefs.GetString(GuestDeviceIdKey);
  if (!Text::IsBlank(stored)) return stored;
  std::string created = "unity-guest-device-" + platform::Random::Current().NewIdentifier();
  prefs.SetString(GuestDeviceIdKey, created);
  prefs.Save();
  return created;
}

// Endpoints start with a slash, so trailing ones are dropped here: a base ending in "//" joined
// with "/login" has a single slash between them.
std::string AuthManager::GetNormalizedBackendUrl() const {
  std::string url = Text::Trim(backendUrl);
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

// Sends one older sign-in and, on success, replaces the whole session. The arguments are taken by
// value because the coroutine goes on using them after it suspends. Each failure path returns
// before any session field or key is touched, so a refused sign-in leaves the earlier session as
// it was.
engine::Routine AuthManager::PostAuth(std::string endpoint, std::string jsonBody) {
  // One sign-in at a time in the app: held until this one has written its session.
  const MervaloSignInGate::Hold signIn = MervaloSignInGate::TryAcquire(*this);
  if (!signIn) {
    platform::Log::Warning("Auth [" + endpoint +
                           "] failed: " + std::string(MervaloSignInGate::BusyMessage));
    Report(OnLoginError, MervaloSignInGate::BusyMessage);
    co_return;
  }
  platform::HttpRequest request;
  request.method = "POST";
  request.url = GetNormalizedBackendUrl() + endpoint;
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(jsonBody);
  request.timeoutSeconds = LoginTimeoutSeconds;
  // Turns the client's callback into something the routine can await; the callback holds its own
  // copy of the completion source.
  engine::TaskCompletionSource<platform::HttpResponse> completion;
  platform::HttpClient::Current().Send(std::move(request),
                                       [completion](platform::HttpResponse response) mutable {
                                         completion.TrySetResult(std::move(response));
                                       });
  const platform::HttpResponse response = co_await completion.GetTask();

  if (!response.success) {
    // The client's own text is the fallback; a non-empty error field in the answer's body takes
    // its place.
    std::string error = response.error;
    try {
      if (!Text::IsBlank(response.body)) {
        const auto body = platform::Json::Read<QuindleClient::Models::ErrorResponse>(
            Text::FromUtf8Bytes(response.body));
        if (body.error && !body.error->empty()) error = *body.error;
      }
    } catch (const std::exception&) {
      // An unreadable error body leaves the client's own text.
    }
    platform::Log::Warning("Auth [" + endpoint + "] failed: " + error);
    Report(OnLoginError, error);
    co_return;
  }

  // Stays empty for a blank body, which then ends in the same message as a missing token. Only
  // text that cannot be read is reported as a bad response.
  std::optional<QuindleClient::Models::AuthResponse> answer;
  try {
    const std::string text = Text::FromUtf8Bytes(response.body);
    if (!Text::IsBlank(text))
      answer = platform::Json::Read<std::optional<QuindleClient::Models::AuthResponse>>(text);
  } catch (const std::exception& error) {
    Report(OnLoginError, std::string("Bad server response: ") + error.what());
    co_return;
  }
  if (!answer || !answer->token || answer->token->empty()) {
    Report(OnLoginError, "Server returned no token");
    co_return;
  }

  // A new session ends any payout hold: a balance kept back before it must never reach its wallet.
  CancelHeldPayoutBalance();
  jwtToken = *answer->token;
  currentUserId = answer->ResolvedId();
  currentUsername = answer->username.value_or("");
  isGuest = answer->isGuest;
  usesSharedWallet_ = false;
  currentBalance = NonNegative(answer->ResolvedBalance());

  // This kind of answer resolves to a single id, so it serves as both player id and user id.
  MervaloGameDataStore::ApplyIdentity(currentUserId, currentUserId, currentUsername, jwtToken);
  ForgetPreviousSession();
  PersistLegacySession();
  // Comes after the identity and after the hold was cancelled, so the balance goes to the new
  // player's wallet and is not kept back.
  MervaloSessionUtility::SetPlayableBalance(currentBalance);

  platform::Log::Info("Auth OK user=" + currentUsername + " id=" + currentUserId + " bal=" +
                      FormatFloat(currentBalance) + " guest=" + (isGuest ? "True" : "False"));
  // Success is reported last, when fields, saved keys and balance already describe the new
  // session. The sign-in hold is still in force while the handler runs.
  const std::string token = jwtToken;
  Report(OnLoginSuccess, token);
}

// Must run before the new session can be refreshed, or the old refresh token would bring the
// previous player back. It does not save the preferences itself; PersistLegacySession, called
// next, does that for these deletions too.
void AuthManager::ForgetPreviousSession() {
  // The refresh token and session id belong to the session this sign-in replaces. The login
  // flow restores from the player store's own keys, so those go too whatever the prefix.
  CredentialStore& credentials = CredentialStore::Current();
  Prefs& prefs = Prefs::Current();
  credentials.Delete(BuildSessionKey(kRefreshToken));
  prefs.DeleteKey(BuildSessionKey(kSessionId));
  credentials.Delete(MervaloGameDataStore::RefreshTokenKey);
  prefs.DeleteKey(MervaloGameDataStore::SessionIdKey);
}

void AuthManager::PersistLegacySession() {
  Prefs& prefs = Prefs::Current();
  CredentialStore::Current().Write(BuildSessionKey(kAccessToken), jwtToken);
  // Both id keys get the same id, and the three balance keys below the same amount, because this
  // sign-in keeps only one of each.
  prefs.SetString(BuildSessionKey(kPlayerId), currentUserId);
  prefs.SetString(BuildSessionKey(kUserId), currentUserId);
  prefs.SetString(BuildSessionKey(kDisplayName), currentUsername);
  prefs.SetFloat(BuildSessionKey(kCash), currentBalance);
  prefs.SetFloat(BuildSessionKey(kPlayable), currentBalance);
  prefs.SetFloat(BuildSessionKey(kWithdrawable), currentBalance);
  prefs.Save();
}

// --- Shared session ------------------------------------------------------------------------

bool AuthManager::TryRestoreMainAppSession() {
  // A stored access token is all that is required. No request is made, so true means that a token
  // was saved, not that the backend still accepts it.
  const std::string token = ReadCredential(BuildSessionKey(kAccessToken));
  if (Text::IsBlank(token)) return false;
  jwtToken = token;
  currentUserId = ResolveStoredPlayerIdentifier();
  currentUsername = ResolveStoredDisplayName();
  currentBalance = MervaloGameDataStore::PlayableBalance();
  isGuest = false;
  usesSharedWallet_ = true;
  return true;
}

// The player id wins over the user id; with neither saved the result is empty.
std::string AuthManager::ResolveStoredPlayerIdentifier() const {
  Prefs& prefs = Prefs::Current();
  std::string playerId = prefs.GetString(BuildSessionKey(kPlayerId));
  if (!Text::IsBlank(playerId)) return playerId;
  std::string userId = prefs.GetString(BuildSessionKey(kUserId));
  if (!Text::IsBlank(userId)) return userId;
  return "";
}

// Falls back from the saved name to the name already in memory and then to the saved id, so a
// session without a name can still show something.
std::string AuthManager::ResolveStoredDisplayName() const {
  std::string name = Prefs::Current().GetString(BuildSessionKey(kDisplayName));
  if (!Text::IsBlank(name)) return name;
  if (!Text::IsBlank(currentUsername)) return currentUsername;
  return ResolveStoredPlayerIdentifier();
}

void AuthManager::RefreshSharedSession(TextCallback onSuccess, TextCallback onError) {
  // Both values are checked before the gate is tried, so a call with nothing to refresh does not
  // hold up other sign-ins.
  const std::string refreshToken = ReadCredential(BuildSessionKey(kRefreshToken));
  const std::string deviceId = Prefs::Current().GetString(BuildSessionKey(kDeviceId));
  if (Text::IsBlank(refreshToken) || Text::IsBlank(deviceId)) {
    Report(onError, "No saved refresh session was found.");
    return;
  }
  // A refresh signs the saved session in again: one at a time with every other sign-in, so two
  // never spend the same refresh token.
  MervaloSignInGate::Hold signIn = MervaloSignInGate::TryAcquire(*this);
  if (!signIn) {
    Report(onError, MervaloSignInGate::BusyMessage);
    return;
  }
  // The hold moves into the coroutine, which keeps the gate closed while the request runs; left in
  // this function, it would open as soon as the function returned.
  RefreshSharedSessionAsync(deviceId, refreshToken, std::move(onSuccess), std::move(onError),
                            std::move(signIn))
      .Detach();
}

// Exchanges the refresh token for a new session. The hold is never read: owning it is its purpose.
// The token that was sent is also kept for comparison with the saved one when the answer arrives.
engine::Task<> AuthManager::RefreshSharedSessionAsync(
    std::string deviceId, std::string refreshToken, TextCallback onSuccess, TextCallback onError,
    [[maybe_unused]] MervaloSignInGate::Hold signIn) {
  // The component may be destroyed while the request runs, so this reference is tested after the
  // wait before members are used. If it is gone, neither callback is called.
  const engine::Ref<AuthManager> self(this);
  std::string failure;
  try {
    const MervaloApiClient api(GetNormalizedBackendUrl());
    const auto login = co_await api.RefreshAsync(deviceId, refreshToken);
    if (!self) co_return;
    // A logout or another sign-in meanwhile removed the refresh token: that session is over.
    if (ReadCredential(self->BuildSessionKey(kRefreshToken)) != refreshToken) {
      Report(onError, kSessionChanged);
      co_return;
    }
    // Tested before anything is applied, so an answer without an access token leaves the saved
    // session unchanged.
    if (!login || !login->tokens || Text::IsBlank(login->tokens->accessToken)) {
      Report(onError, "Refresh response did not include an access token.");
      co_return;
    }
    self->ApplySharedSession(*login, deviceId);
    Report(onSuccess, *login->tokens->accessToken);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (self) Report(onError, failure);
}

// Makes a refreshed login the current session, in memory, in the saved keys and in the player
// store. Ids given at the top of the answer take precedence over those in its session part.
void AuthManager::ApplySharedSession(const LoginResponseDto& login, const std::string& deviceId) {
  const auto& tokens = login.tokens;
  const auto& session = login.session;
  const std::string accessToken = tokens ? tokens->accessToken.value_or("") : "";
  const std::string refreshToken = tokens ? tokens->refreshToken.value_or("") : "";
  std::string playerId;
  if (!Text::IsBlank(login.playerId))
    playerId = *login.playerId;
  else if (session)
    playerId = session->playerId.value_or("");
  std::string userId;
  if (login.userId)
    userId = *login.userId;
  else if (session)
    userId = session->userId.value_or("");

  jwtToken = accessToken;
  // The player id is preferred: "p1" with "u2" gives "p1", and a blank player id gives "u2". The
  // two are still saved separately below.
  currentUserId = Text::IsBlank(playerId) ? userId : playerId;
  currentUsername = ResolveStoredDisplayName();
  // No balance is taken from the login answer, so the store's current one is kept until a wallet
  // refresh.
  currentBalance = MervaloGameDataStore::PlayableBalance();
  isGuest = session && Text::EqualsIgnoreCase(session->provider.value_or(""), "guest");
  usesSharedWallet_ = true;

  Prefs& prefs = Prefs::Current();
  CredentialStore& credentials = CredentialStore::Current();
  prefs.SetString(BuildSessionKey(kDeviceId), deviceId);
  credentials.Write(BuildSessionKey(kAccessToken), accessToken);
  // Replaces the token just used. An answer without a new one stores empty text, and the next
  // RefreshSharedSession then reports that no saved session was found.
  credentials.Write(BuildSessionKey(kRefreshToken), refreshToken);
  prefs.SetString(BuildSessionKey(kPlayerId), playerId);
  prefs.SetString(BuildSessionKey(kUserId), userId);
  // Written even when the answer has no session, so that an earlier session's id is not left
  // behind.
  prefs.SetString(BuildSessionKey(kSessionId), session ? session->sessionId.value_or("") : "");
  prefs.Save();

  MervaloGameDataStore::ApplyIdentity(currentUserId, userId, currentUsername, accessToken);
}

// --- Wallet --------------------------------------------------------------------------------

std::optional<std::string> AuthManager::TryResolveWalletAccessToken() const {
  // The saved token comes first, so one renewed by other code under the same key is picked up; the
  // one in memory serves only when none is saved.
  std::string token = ReadCredential(BuildSessionKey(kAccessToken));
  if (Text::IsBlank(token)) token = jwtToken;
  if (Text::IsBlank(token)) return std::nullopt;
  return token;
}

// On success the token in memory is brought into line with the one returned; on failure both the
// argument and the field keep their values.
bool AuthManager::TryGetLatestAccessToken(std::string& token) {
  const auto resolved = TryResolveWalletAccessToken();
  if (!resolved) return false;
  token = *resolved;
  jwtToken = *resolved;
  return true;
}

// The token is resolved once here and travels with the request, so the answer can later be matched
// to the session that asked for it.
void AuthManager::RefreshWalletBalance(WalletCallback onSuccess, TextCallback onError) {
  const auto token = TryResolveWalletAccessToken();
  if (!token) {
    Report(onError, "No saved access token was found.");
    return;
  }
  RefreshWalletBalanceAsync(*token, std::move(onSuccess), std::move(onError)).Detach();
}

// Takes no sign-in hold, so the session can change while the wallet is being fetched; the token
// comparison after the wait is what keeps one player's balance from another. An empty answer or a
// failure leaves the balance alone.
engine::Task<> AuthManager::RefreshWalletBalanceAsync(std::string accessToken,
                                                      WalletCallback onSuccess,
                                                      TextCallback onError) {
  const engine::Ref<AuthManager> self(this);
  std::string failure;
  try {
    const MervaloApiClient api(GetNormalizedBackendUrl());
    const auto wallet = co_await api.GetWalletBalanceAsync(accessToken);
    if (!self) co_return;
    // The balance belongs to the session of that token; after a logout or a new sign-in it
    // must not reach the store.
    if (self->TryResolveWalletAccessToken() != accessToken) {
      Report(onError, kSessionChanged);
      co_return;
    }
    if (!wallet) {
      Report(onError, "Wallet response was empty.");
      co_return;
    }
    self->ApplyWalletSnapshot(*wallet);
    if (onSuccess) onSuccess(*wallet);
    co_return;
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (self) Report(onError, failure);
}

void AuthManager::ApplyWalletSnapshot(const WalletBalanceDto& wallet) {
  currentBalance = NonNegative(wallet.withdrawableBalance);
  // A player id replaces the current id, while a user id only fills a blank one: with "p1"
  // current, a wallet carrying only user id "u2" leaves "p1".
  if (!Text::IsBlank(wallet.playerId))
    currentUserId = *wallet.playerId;
  else if (!Text::IsBlank(wallet.userId) && Text::IsBlank(currentUserId))
    currentUserId = *wallet.userId;
  MervaloSessionUtility::ApplyWalletSnapshot(wallet);
}

// Without a wallet nothing changes, not even the shared wallet flag.
void AuthManager::ApplySharedWalletSnapshot(const std::optional<WalletBalanceDto>& wallet) {
  if (!wallet) return;
  usesSharedWallet_ = true;
  ApplyWalletSnapshot(*wallet);
}

// --- Payout hold ---------------------------------------------------------------------------

void AuthManager::SetCurrentBalance(float balance) {
  // During a hold only rises are kept back, and the highest one is remembered. With 100 showing,
  // 150 is held; a following 130 leaves 150 held, since the larger wins; 80 is not a rise and is
  // applied at once.
  const float b = NonNegative(balance);
  if (holdPayoutBalance_ && b > currentBalance) {
    heldPayoutBalanceValue_ = std::max(b, heldPayoutBalanceValue_.value_or(currentBalance));
    return;
  }
  currentBalance = b;
  MervaloSessionUtility::SetPlayableBalance(b);
}

// Starts the hold here and in the player store together. ReleaseHeldPayoutBalance ends it by
// showing what was kept back, CancelHeldPayoutBalance by dropping it.
void AuthManager::BeginHoldPayoutBalance() {
  holdPayoutBalance_ = true;
  MervaloGameDataStore::BeginPayoutBalanceHold();
}

// Ends both holds before reading the store, so the balance read is the one after its release. With
// 100 showing, 120 in the store and 150 held, the result is 150. A result no higher than the
// current balance writes nothing, so a release does not lower it.
void AuthManager::ReleaseHeldPayoutBalance() {
  holdPayoutBalance_ = false;
  MervaloGameDataStore::ReleasePayoutBalanceHold();
  float value = MervaloGameDataStore::PlayableBalance();
  if (heldPayoutBalanceValue_) value = std::max(value, *heldPayoutBalanceValue_);
  heldPayoutBalanceValue_.reset();
  if (value > currentBalance) {
    currentBalance = value;
    MervaloSessionUtility::SetPlayableBalance(value);
  }
}

// Forgets the held value without applying it. PostAuth calls this before it takes over a new
// identity.
void AuthManager::CancelHeldPayoutBalance() {
  holdPayoutBalance_ = false;
  heldPayoutBalanceValue_.reset();
  MervaloGameDataStore::CancelPayoutBalanceHold();
}

// --- Logout --------------------------------------------------------------------------------

void AuthManager::ClearSession() {
  // Clearing the field matters as much as deleting the saved token: TryResolveWalletAccessToken
  // falls back to it, and a wallet answer still on its way would otherwise pass the session check.
  // A running refresh is stopped likewise by the deleted refresh token.
  jwtToken.clear();
  currentUserId.clear();
  currentUsername.clear();
  currentBalance = 0;
  isGuest = false;
  usesSharedWallet_ = false;
  // The hold ends with the session: its balance must never reach the next player's wallet.
  holdPayoutBalance_ = false;
  heldPayoutBalanceValue_.reset();

  Prefs& prefs = Prefs::Current();
  CredentialStore& credentials = CredentialStore::Current();
  for (const std::string_view suffix :
       {kAccessToken, kRefreshToken, kPlayerId, kUserId, kSessionId, kDisplayName, kCash, kBonus,
        kWithdrawable, kPlayable, kWithdrawEligible, kDeposited, kWinnings}) {
    const std::string key = BuildSessionKey(suffix);
    // The two tokens are removed from the credential store and also from the preferences; the
    // other keys exist only as preferences.
    if (suffix == kAccessToken || suffix == kRefreshToken) credentials.Delete(key);
    prefs.DeleteKey(key);
  }
  prefs.Save();
  MervaloGameDataStore::Clear();
}
