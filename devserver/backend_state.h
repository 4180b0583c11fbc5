#pragma once
// The development backend's world: players, sessions and tokens, one-time codes, wallets,
// referrals, histories, VIP claims and inbox messages. Route files (rest_routes_*.cpp) read and
// change it; every route runs under the state's lock (AddRoute / AddPlayerRoute), and tests read
// it under the same lock through With().
// Access tokens expire `accessTokenLifetimeSeconds` after they are issued (the "expiresAt" of the
// login answer) and are forgotten once expired. A refresh token is used once; presenting one that
// was already rotated away revokes its whole session (every token of it stops working) and tells
// the revocation listeners, outside the lock, once the route that found it has answered. Tokens
// are indexed by their SHA-256 digest and by session, players by id, guest device, phone number,
// referral code and login email, so the work of a request does not grow with the logins made.
// Input a route refuses (BadRequest, json_input.h) is answered 400 {"message": ...}; any other
// failure of a route 500 {"message":"Internal server error"}, never with the failure's text.
//
// With a data folder, players, sessions, tokens (their digests), wallets and referral slots are
// kept in its data file (backend_store.h) as well: a player found through a Find function or
// made by NewPlayer during a route or With() is written when that route or With() ends, if it
// changed, in one transaction with the route's session and token changes. One-time codes and
// the request scripts stay in memory.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/backend_records.h"
#include "devserver/backend_store.h"
#include "devserver/server.h"

namespace devserver {

struct AppUpdatePolicy {
  bool enabled = true;
  int latestVersionCode = 1, minSupportedVersionCode = 1;
  std::string latestVersionName = "1.0.0", minSupportedVersionName = "1.0.0";
  std::string title = "Update available", message = "A new version of Mervalo is ready.";
  std::string storeUrl, apkUrl, downloadUrl;
};

class BackendState {
 public:
  // In memory only when `dataDir` is empty; otherwise opens (or starts) its data file and takes
  // up what it holds (std::runtime_error when the file cannot be used, see backend_store.h).
  explicit BackendState(std::string baseUrl, const std::string& dataDir = "");
  ~BackendState();

  using PlayerHandler = std::function<Response(const Request&, Player&)>;
  // Adds a route that runs under the state's lock.
  void AddRoute(Server& server, std::string method, std::string pattern,
                std::function<Response(const Request&)> handler);
  // Adds a route that needs a valid bearer token; 401 {"message":"Unauthorized"} without one.
  void AddPlayerRoute(Server& server, std::string method, std::string pattern,
                      PlayerHandler handler);

  // Runs `fn` under the state's lock (for tests and the program); the players it found or made
  // are written to the data file afterwards.
  template <class Fn>
  auto With(Fn fn) {
    std::lock_guard lock(mutex_);
    Settle();
    if constexpr (std::is_void_v<decltype(fn(*this))>) {
      fn(*this);
      Settle();
    } else {
      auto result = fn(*this);
      Settle();
      return result;
    }
  }

  // Called with the id of each revoked session, outside the lock, on the server's thread.
  void OnSessionRevoked(std::function<void(const std::string& sessionId)> listener);

  // --- used by route files, under the lock ---
  const std::string& BaseUrl() const { return baseUrl_; }
  Player& NewPlayer(std::string provider);
  Player* FindPlayer(const std::string& playerId);
  Player* FindPlayerByDevice(const std::string& deviceId);  // a guest player
  Player* FindPlayerByPhone(const std::string& phone);
  Player* FindPlayerByReferralCode(const std::string& code);
  Player* FindPlayerByLoginEmail(const std::string& email);
  // The session an access token belongs to; nullptr when the token is unknown, expired or
  // rotated away.
  const Session* FindSessionByAccessToken(const std::string& accessToken) const;
  // The session a token was issued for, also after it was rotated away (an access token until it
  // expires, a refresh token while its session lives); "" for a token never issued. For tests
  // that check what a client stored.
  std::string SessionOfIssuedToken(const std::string& token) const;
  const Session* FindSession(const std::string& sessionId) const;
  // The session of the latest login; "" before the first.
  const std::string& LastLoginSessionId() const { return lastLoginSessionId_; }
  // A fresh session with new tokens, as the login answer.
  nlohmann::json IssueLogin(Player& player, const std::string& provider,
                            const std::string& deviceId, bool isNewUser);
  // Rotates a refresh token; nullopt when it is unknown or already used (a reused one revokes
  // the session it belonged to).
  std::optional<nlohmann::json> Refresh(const std::string& refreshToken,
                                        const std::string& deviceId);
  // Ends a session and every token of it; the listeners hear of it after the current route.
  void RevokeSession(const std::string& sessionId);
  // The backend's clock in Unix seconds: the system clock plus clockOffsetSeconds.
  std::int64_t Now() const { return NowSeconds() + clockOffsetSeconds; }
  // Tokens the backend keeps (live, rotated away and not yet expired, used refresh tokens).
  std::size_t TokenCount() const { return tokens_.size(); }
  // Where the data file is; "" in memory only.
  std::string DataFile() const { return store_ ? store_->File() : std::string(); }

  nlohmann::json Profile(const Player& player) const;
  nlohmann::json Wallet(const Player& player) const;
  nlohmann::json ReferralStatus(const Player& player) const;

  std::string NewId(std::string_view prefix);
  std::string NewDigits(int count);
  static std::string TimeText(std::int64_t secondsFromNow = 0);
  static std::int64_t NowSeconds();
  static std::string TimeTextAt(std::int64_t unixSeconds);

  struct PhoneOtp {
    std::string code;
    int wrongAttempts = 0;  // the code is void after kMaxOtpAttempts wrong ones
  };
  static constexpr int kMaxOtpAttempts = 5;
  std::map<std::string, PhoneOtp> phoneOtps;  // by phone number
  std::map<std::string, bool> lockedDevices;  // device ids that bound a referral code
  AppUpdatePolicy appUpdate;
  std::string environment = "development";
  std::int64_t accessTokenLifetimeSeconds = 3600;
  std::int64_t clockOffsetSeconds = 0;  // tests move the backend's clock forward with it

 private:
  // What the indexes and the data file last saw of a player.
  struct Known {
    std::string device, phone, code, email;  // the keys it is indexed under ("" for none)
    std::size_t recordHash = 0;              // of its record as last written
    std::int64_t row = 0;                    // in the data file; 0 before it is written
  };
  struct Entry {
    Player player;
    Known known;
  };
  using Index = std::unordered_map<std::string, std::string>;  // key -> player id

  nlohmann::json LoginAnswer(const Player& player, Session& session, bool isNewUser);
  void NotifyRevocations();
  Player* Touch(Entry* entry);
  // Brings the indexes and the data file up to date with the touched players and commits.
  void Settle();
  void Reindex(const Player& player, Known& known);
  void PutToken(StoredToken token);
  void DropToken(const std::string& digest);
  void PurgeExpiredTokens();
  void PutSession(Session& session);
  void Load();

  std::mutex mutex_;
  std::string baseUrl_;
  std::unique_ptr<BackendStore> store_;
  // By player id; players are never removed, so an Entry stays where it is.
  std::unordered_map<std::string, Entry> players_;
  Index byDevice_, byPhone_, byCode_, byEmail_;
  std::vector<Entry*> touched_;  // players found or made since the last Settle
  std::unordered_map<std::string, Session> sessions_;
  std::unordered_map<std::string, StoredToken> tokens_;  // by digest
  // Access tokens by expiry, soonest first; an entry whose token is gone is skipped.
  using Expiry = std::pair<std::int64_t, std::string>;
  std::priority_queue<Expiry, std::vector<Expiry>, std::greater<>> expiries_;
  std::string lastLoginSessionId_;
  std::vector<std::string> revoked_;  // sessions not yet announced
  std::vector<std::function<void(const std::string&)>> revocationListeners_;
  std::uint64_t counter_ = 0;
};

// A string member of a parsed JSON value, or "" when absent or not a string (for the session
// socket's messages and tests; request bodies are read with JsonInput).
std::string Text(const nlohmann::json& object, const char* name);
// Decimal digits only (no sign, space or exponent, at most 18 of them) within [min, max].
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min,
                                             std::int64_t max);
bool IsBlank(const std::string& text);

}  // namespace devserver
