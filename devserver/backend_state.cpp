#include "devserver/backend_state.h"

#include <openssl/rand.h>

#include <chrono>
#include <ctime>
#include <stdexcept>

namespace devserver {

namespace {

std::string RandomHex(std::size_t bytes) {
  std::vector<unsigned char> data(bytes);
  if (RAND_bytes(data.data(), static_cast<int>(bytes)) != 1)
    throw std::runtime_error("no random bytes");
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : data) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace

std::optional<nlohmann::json> JsonBody(const Request& request) {
  auto value = nlohmann::json::parse(request.body, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

std::string Text(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void BackendState::AddRoute(Server& server, std::string method, std::string pattern,
                            std::function<Response(const Request&)> handler) {
  server.Route(std::move(method), std::move(pattern), [this, handler](const Request& request) {
    std::lock_guard lock(mutex_);
    return handler(request);
  });
}

void BackendState::AddPlayerRoute(Server& server, std::string method, std::string pattern,
                                  PlayerHandler handler) {
  AddRoute(server, std::move(method), std::move(pattern), [this, handler](const Request& request) {
    auto token = accessTokens_.find(request.BearerToken());
    if (token == accessTokens_.end()) return Response::Error(401, "Unauthorized");
    Session& session = sessions_.at(token->second);
    session.lastSeenAt = TimeText();
    Player* player = FindPlayer(session.playerId);
    if (!player) return Response::Error(401, "Unauthorized");
    return handler(request, *player);
  });
}

std::string BackendState::NewId(std::string_view prefix) {
  return std::string(prefix) + RandomHex(8);
}

std::string BackendState::NewDigits(int count) {
  std::string digits;
  std::vector<unsigned char> data(static_cast<std::size_t>(count));
  RAND_bytes(data.data(), count);
  for (unsigned char b : data) digits += static_cast<char>('0' + b % 10);
  return digits;
}

std::int64_t BackendState::NowSeconds() {
  return static_cast<std::int64_t>(
      std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

std::string BackendState::TimeText(std::int64_t secondsFromNow) {
  return TimeTextAt(NowSeconds() + secondsFromNow);
}

std::string BackendState::TimeTextAt(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buffer;
}

Player& BackendState::NewPlayer(std::string provider) {
  Player player;
  ++counter_;
  player.userId = "user-" + RandomHex(6);
  player.playerId = "player-" + RandomHex(6);
  player.provider = std::move(provider);
  player.displayName = "Player " + std::to_string(1000 + counter_);
  player.createdAt = player.updatedAt = player.walletUpdatedAt = TimeText();
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  player.referralCode = "MV";
  for (char c : RandomHex(6)) player.referralCode += kAlphabet[static_cast<unsigned char>(c) % 32];
  player.inbox.push_back({{"id", NewId("msg-")},
                          {"title", "Welcome to Mervalo"},
                          {"body", "Here is a welcome bonus to get you started."},
                          {"category", "reward"},
                          {"claimState", "claimable"},
                          {"rewardAmount", 25},
                          {"rewardWallet", "bonus"},
                          {"readAt", nullptr},
                          {"claimedAt", nullptr},
                          {"createdAt", player.createdAt}});
  player.inbox.push_back({{"id", NewId("msg-")},
                          {"title", "Weekend tournament"},
                          {"body", "Join the weekend Teen Patti tournament."},
                          {"category", "news"},
                          {"claimState", "none"},
                          {"rewardAmount", 0},
                          {"rewardWallet", nullptr},
                          {"readAt", nullptr},
                          {"claimedAt", nullptr},
                          {"createdAt", player.createdAt}});
  player.games.push_back({{"id", NewId("round-")},
                          {"userId", player.userId},
                          {"playerId", player.playerId},
                          {"gameId", "game-teen-patti"},
                          {"gameSlug", "teen-patti"},
                          {"gameName", "Teen Patti"},
                          {"roundId", NewId("r-")},
                          {"roomId", "room-1"},
                          {"outcome", "win"},
                          {"deltaAmount", 40},
                          {"stakeAmount", 20},
                          {"createdAt", player.createdAt}});
  player.games.push_back({{"id", NewId("round-")},
                          {"userId", player.userId},
                          {"playerId", player.playerId},
                          {"gameId", "game-rummy"},
                          {"gameSlug", "rummy"},
                          {"gameName", "Rummy"},
                          {"roundId", NewId("r-")},
                          {"roomId", "room-2"},
                          {"outcome", "loss"},
                          {"deltaAmount", -10},
                          {"stakeAmount", 10},
                          {"createdAt", player.createdAt}});
  std::string id = player.playerId;
  return players_.emplace(id, std::move(player)).first->second;
}

Player* BackendState::FindPlayer(const std::string& playerId) {
  auto it = players_.find(playerId);
  return it == players_.end() ? nullptr : &it->second;
}

Player* BackendState::FindPlayerByDevice(const std::string& deviceId) {
  for (auto& [id, player] : players_) {
    if (player.provider == "guest" && player.deviceId == deviceId) return &player;
  }
  return nullptr;
}

Player* BackendState::FindPlayerByPhone(const std::string& phone) {
  for (auto& [id, player] : players_) {
    if (!player.phoneNumber.empty() && player.phoneNumber == phone) return &player;
  }
  return nullptr;
}

Player* BackendState::FindPlayerByReferralCode(const std::string& code) {
  for (auto& [id, player] : players_) {
    if (player.referralCode == code) return &player;
  }
  return nullptr;
}

const Session* BackendState::FindSessionByAccessToken(const std::string& accessToken) const {
  auto token = accessTokens_.find(accessToken);
  if (token == accessTokens_.end()) return nullptr;
  auto session = sessions_.find(token->second);
  return session == sessions_.end() ? nullptr : &session->second;
}

std::string BackendState::SessionOfIssuedToken(const std::string& token) const {
  auto it = issuedTokens_.find(token);
  return it == issuedTokens_.end() ? std::string() : it->second;
}

const Session* BackendState::FindSession(const std::string& sessionId) const {
  auto it = sessions_.find(sessionId);
  return it == sessions_.end() ? nullptr : &it->second;
}

nlohmann::json BackendState::IssueLogin(Player& player, const std::string& provider,
                                        const std::string& deviceId, bool isNewUser) {
  Session session{NewId("session-"), player.playerId, provider, deviceId, TimeText(), TimeText()};
  std::string access = "at_" + RandomHex(16);
  std::string refresh = "rt_" + RandomHex(16);
  accessTokens_[access] = session.sessionId;
  refreshTokens_[refresh] = session.sessionId;
  issuedTokens_[access] = issuedTokens_[refresh] = session.sessionId;
  lastLoginSessionId_ = session.sessionId;
  sessions_[session.sessionId] = session;
  return {{"userId", player.userId},
          {"playerId", player.playerId},
          {"isNewUser", isNewUser},
          {"tokens",
           {{"accessToken", access}, {"refreshToken", refresh}, {"expiresAt", TimeText(3600)}}},
          {"session",
           {{"sessionId", session.sessionId},
            {"userId", player.userId},
            {"playerId", player.playerId},
            {"provider", provider},
            {"deviceId", deviceId},
            {"issuedAt", session.issuedAt},
            {"lastSeenAt", session.lastSeenAt}}}};
}

std::optional<nlohmann::json> BackendState::Refresh(const std::string& refreshToken,
                                                    const std::string& deviceId) {
  auto it = refreshTokens_.find(refreshToken);
  if (it == refreshTokens_.end()) return std::nullopt;
  Session& session = sessions_.at(it->second);
  if (!IsBlank(deviceId) && !session.deviceId.empty() && deviceId != session.deviceId)
    return std::nullopt;
  refreshTokens_.erase(it);  // a refresh token is used once
  for (auto token = accessTokens_.begin(); token != accessTokens_.end();) {
    token = token->second == session.sessionId ? accessTokens_.erase(token) : std::next(token);
  }
  Player* player = FindPlayer(session.playerId);
  if (!player) return std::nullopt;
  std::string access = "at_" + RandomHex(16);
  std::string refresh = "rt_" + RandomHex(16);
  accessTokens_[access] = session.sessionId;
  refreshTokens_[refresh] = session.sessionId;
  issuedTokens_[access] = issuedTokens_[refresh] = session.sessionId;
  session.lastSeenAt = TimeText();
  return nlohmann::json{
      {"userId", player->userId},
      {"playerId", player->playerId},
      {"isNewUser", false},
      {"tokens",
       {{"accessToken", access}, {"refreshToken", refresh}, {"expiresAt", TimeText(3600)}}},
      {"session",
       {{"sessionId", session.sessionId},
        {"userId", player->userId},
        {"playerId", player->playerId},
        {"provider", session.provider},
        {"deviceId", session.deviceId},
        {"issuedAt", session.issuedAt},
        {"lastSeenAt", session.lastSeenAt}}}};
}

nlohmann::json BackendState::Profile(const Player& p) const {
  return {{"userId", p.userId},
          {"playerId", p.playerId},
          {"displayName", p.displayName},
          {"fullName", p.fullName},
          {"email", p.email},
          {"mobileNumber", p.mobileNumber},
          {"mobileVerified", p.mobileVerified},
          {"avatarUrl", p.avatarUrl},
          {"language", p.language},
          {"countryCode", p.countryCode},
          {"createdAt", p.createdAt},
          {"updatedAt", p.updatedAt}};
}

nlohmann::json BackendState::Wallet(const Player& p) const {
  return {
      {"userId", p.userId},      {"playerId", p.playerId},        {"cashBalance", p.cash},
      {"bonusBalance", p.bonus}, {"reservedBalance", p.reserved}, {"withdrawableBalance", p.cash},
      {"status", "active"},      {"updatedAt", p.walletUpdatedAt}};
}

nlohmann::json BackendState::ReferralStatus(const Player& p) const {
  bool locked = !p.enteredCode.empty();
  // A device that already bound a code lets no other account on it enter one.
  bool deviceLocked = !locked && !p.deviceId.empty() && lockedDevices.count(p.deviceId) > 0;
  nlohmann::json reason;
  if (locked) reason = "Referral code already applied";
  if (deviceLocked) reason = "This device has already used a referral code";
  return {
      {"referralCode", p.referralCode},
      {"canEnterCode", !locked && !deviceLocked},
      {"isLocked", locked},
      {"lockReason", reason},
      {"enteredCode", locked ? nlohmann::json(p.enteredCode) : nlohmann::json()},
      {"referrerCode", locked ? nlohmann::json(p.referrerCode) : nlohmann::json()},
      {"referrerDisplayName", locked ? nlohmann::json(p.referrerDisplayName) : nlohmann::json()}};
}

}  // namespace devserver
