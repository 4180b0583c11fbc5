#pragma once
// The development backend's in-memory world: players, sessions and tokens, one-time codes,
// wallets, referrals, histories, VIP claims and inbox messages. Route files (rest_routes_*.cpp)
// read and change it; every route runs under the state's lock (AddRoute / AddPlayerRoute), and
// tests read it under the same lock through With().
// Access tokens expire `accessTokenLifetimeSeconds` after they are issued (the "expiresAt" of the
// login answer). A refresh token is used once; presenting one that was already rotated away
// revokes its whole session (every token of it stops working) and tells the revocation listeners,
// outside the lock, once the route that found it has answered.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/server.h"

namespace devserver {

struct Player {
  std::string userId, playerId, deviceId, phoneNumber, provider;
  std::string displayName, fullName, email, mobileNumber, avatarUrl, language = "en",
                                                                     countryCode = "IN";
  bool mobileVerified = false;
  bool referralSkipped = false;  // the referral slot was locked without a code
  std::string createdAt, updatedAt;
  double cash = 100, bonus = 20, reserved = 0, winnings = 0, deposited = 0;
  std::string walletUpdatedAt;
  std::string referralCode, enteredCode, referrerCode, referrerDisplayName;
  nlohmann::json referralHistory = nlohmann::json::array();
  nlohmann::json recharges = nlohmann::json::array();
  nlohmann::json withdrawals = nlohmann::json::array();
  nlohmann::json support = nlohmann::json::array();
  nlohmann::json games = nlohmann::json::array();
  nlohmann::json inbox = nlohmann::json::array();
  nlohmann::json orders = nlohmann::json::object();
  std::map<std::string, std::int64_t> vipClaims;  // "level:period" -> claimed at, Unix seconds
  std::optional<std::pair<std::string, std::string>> pendingMobileOtp;  // number, code
};

struct Session {
  std::string sessionId, playerId, provider, deviceId, issuedAt, lastSeenAt;
};

struct AppUpdatePolicy {
  bool enabled = true;
  int latestVersionCode = 1, minSupportedVersionCode = 1;
  std::string latestVersionName = "1.0.0", minSupportedVersionName = "1.0.0";
  std::string title = "Update available", message = "A new version of Mervalo is ready.";
  std::string storeUrl, apkUrl, downloadUrl;
};

class BackendState {
 public:
  explicit BackendState(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

  using PlayerHandler = std::function<Response(const Request&, Player&)>;
  // Adds a route that runs under the state's lock.
  void AddRoute(Server& server, std::string method, std::string pattern,
                std::function<Response(const Request&)> handler);
  // Adds a route that needs a valid bearer token; 401 {"message":"Unauthorized"} without one.
  void AddPlayerRoute(Server& server, std::string method, std::string pattern,
                      PlayerHandler handler);

  // Runs `fn` under the state's lock (for tests and the program).
  template <class Fn>
  auto With(Fn fn) {
    std::lock_guard lock(mutex_);
    return fn(*this);
  }

  // Called with the id of each revoked session, outside the lock, on the server's thread.
  void OnSessionRevoked(std::function<void(const std::string& sessionId)> listener);

  // --- used by route files, under the lock ---
  const std::string& BaseUrl() const { return baseUrl_; }
  Player& NewPlayer(std::string provider);
  Player* FindPlayer(const std::string& playerId);
  Player* FindPlayerByDevice(const std::string& deviceId);
  Player* FindPlayerByPhone(const std::string& phone);
  Player* FindPlayerByReferralCode(const std::string& code);
  // The session an access token belongs to; nullptr when the token is unknown or rotated away.
  const Session* FindSessionByAccessToken(const std::string& accessToken) const;
  // The session a token was issued for, also after it was rotated away; "" for a token never
  // issued. For tests that check what a client stored.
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
  struct AccessToken {
    std::string sessionId;
    std::int64_t expiresAt;  // Unix seconds on Now()
  };
  nlohmann::json LoginAnswer(const Player& player, const Session& session, bool isNewUser);
  void NotifyRevocations();

  std::mutex mutex_;
  std::string baseUrl_;
  std::map<std::string, Player> players_;  // by player id
  std::map<std::string, Session> sessions_;
  std::map<std::string, AccessToken> accessTokens_;
  std::map<std::string, std::string> refreshTokens_;      // token -> session id
  std::map<std::string, std::string> usedRefreshTokens_;  // rotated away -> session id
  std::map<std::string, std::string> issuedTokens_;       // every token ever issued -> session id
  std::string lastLoginSessionId_;
  std::vector<std::string> revoked_;  // sessions not yet announced
  std::vector<std::function<void(const std::string&)>> revocationListeners_;
  std::uint64_t counter_ = 0;
};

// Reads a request body as a JSON object; nullopt when it is not one.
std::optional<nlohmann::json> JsonBody(const Request& request);
// A string member, or "" when absent or not a string.
std::string Text(const nlohmann::json& object, const char* name);
// An integer member within [min, max]; nullopt when absent, of another type (a fraction or an
// exponent included) or out of range. Never wraps.
std::optional<std::int64_t> WholeNumber(const nlohmann::json& object, const char* name,
                                        std::int64_t min, std::int64_t max);
// Decimal digits only (no sign, space or exponent, at most 18 of them) within [min, max].
std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min,
                                             std::int64_t max);
bool IsBlank(const std::string& text);

}  // namespace devserver
