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

std::optional<std::int64_t> WholeNumber(const nlohmann::json& object, const char* name,
                                        std::int64_t min, std::int64_t max) {
  auto it = object.find(name);
  if (it == object.end()) return std::nullopt;
  std::int64_t value;
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max) || max < 0) return std::nullopt;
    value = static_cast<std::int64_t>(u);
  } else if (it->is_number_integer()) {
    value = it->get<std::int64_t>();
  } else {
    return std::nullopt;
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min,
                                             std::int64_t max) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < min || value > max) return std::nullopt;
  return value;
}

bool IsBlank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

void BackendState::AddRoute(Server& server, std::string method, std::string pattern,
                            std::function<Response(const Request&)> handler) {
  server.Route(std::move(method), std::move(pattern), [this, handler](const Request& request) {
    std::optional<Response> response;
    {
      std::lock_guard lock(mutex_);
      response = handler(request);
    }
    NotifyRevocations();
    return std::move(*response);
  });
}

void BackendState::OnSessionRevoked(std::function<void(const std::string&)> listener) {
  std::lock_guard lock(mutex_);
  revocationListeners_.push_back(std::move(listener));
}

void BackendState::NotifyRevocations() {
  std::vector<std::string> revoked;
  std::vector<std::function<void(const std::string&)>> listeners;
  {
    std::lock_guard lock(mutex_);
    if (revoked_.empty()) return;
    revoked.swap(revoked_);
    listeners = revocationListeners_;
  }
  for (const auto& id : revoked)
    for (const auto& listener : listeners) listener(id);
}

void BackendState::AddPlayerRoute(Server& server, std::string method, std::string pattern,
                                  PlayerHandler handler) {
  AddRoute(server, std::move(method), std::move(pattern), [this, handler](const Request& request) {
    const Session* found = FindSessionByAccessToken(request.BearerToken());
    if (!found) return Response::Error(401, "Unauthorized");
    Session& session = sessions_.at(found->sessionId);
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
  if (token == accessTokens_.end() || Now() >= token->second.expiresAt) return nullptr;
  auto session = sessions_.find(token->second.sessionId);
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

nlohmann::json BackendState::LoginAnswer(const Player& player, const Session& session,
                                         bool isNewUser) {
  // Access tokens of a session that expired are dropped as a new one is issued.
  for (auto it = accessTokens_.begin(); it != accessTokens_.end();) {
    it = it->second.sessionId == session.sessionId ? accessTokens_.erase(it) : std::next(it);
  }
  std::string access = "at_" + RandomHex(16);
  std::string refresh = "rt_" + RandomHex(16);
  std::int64_t expiresAt = Now() + accessTokenLifetimeSeconds;
  accessTokens_[access] = {session.sessionId, expiresAt};
  refreshTokens_[refresh] = session.sessionId;
  issuedTokens_[access] = issuedTokens_[refresh] = session.sessionId;
  return {
      {"userId", player.userId},
      {"playerId", player.playerId},
      {"isNewUser", isNewUser},
      {"tokens",
       {{"accessToken", access}, {"refreshToken", refresh}, {"expiresAt", TimeTextAt(expiresAt)}}},
      {"session",
       {{"sessionId", session.sessionId},
        {"userId", player.userId},
        {"playerId", player.playerId},
        {"provider", session.provider},
        {"deviceId", session.deviceId},
        {"issuedAt", session.issuedAt},
        {"lastSeenAt", session.lastSeenAt}}}};
}

nlohmann::json BackendState::IssueLogin(Player& player, const std::string& provider,
                                        const std::string& deviceId, bool isNewUser) {
  Session session{NewId("session-"), player.playerId, provider, deviceId, TimeText(), TimeText()};
  lastLoginSessionId_ = session.sessionId;
  const Session& stored = sessions_[session.sessionId] = session;
  return LoginAnswer(player, stored, isNewUser);
}

std::optional<nlohmann::json> BackendState::Refresh(const std::string& refreshToken,
                                                    const std::string& deviceId) {
  auto used = usedRefreshTokens_.find(refreshToken);
  if (used != usedRefreshTokens_.end()) {
    // A rotated token came back: someone holds a copy. The whole session ends.
    std::string sessionId = used->second;
    RevokeSession(sessionId);
    return std::nullopt;
  }
  auto it = refreshTokens_.find(refreshToken);
  if (it == refreshTokens_.end()) return std::nullopt;
  Session& session = sessions_.at(it->second);
  if (!IsBlank(deviceId) && !session.deviceId.empty() && deviceId != session.deviceId)
    return std::nullopt;
  usedRefreshTokens_[refreshToken] = session.sessionId;
  refreshTokens_.erase(it);  // a refresh token is used once
  Player* player = FindPlayer(session.playerId);
  if (!player) return std::nullopt;
  session.lastSeenAt = TimeText();
  return LoginAnswer(*player, session, false);
}

void BackendState::RevokeSession(const std::string& sessionId) {
  auto eraseOf = [&](auto& tokens, auto sessionOf) {
    for (auto it = tokens.begin(); it != tokens.end();)
      it = sessionOf(it->second) == sessionId ? tokens.erase(it) : std::next(it);
  };
  eraseOf(accessTokens_, [](const AccessToken& t) { return t.sessionId; });
  eraseOf(refreshTokens_, [](const std::string& id) { return id; });
  eraseOf(usedRefreshTokens_, [](const std::string& id) { return id; });
  if (sessions_.erase(sessionId) > 0) revoked_.push_back(sessionId);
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
  auto orNull = [](const std::string& text) {
    return text.empty() ? nlohmann::json() : nlohmann::json(text);
  };
  bool locked = !p.enteredCode.empty() || p.referralSkipped;
  // A device that already bound a code lets no other account on it enter one.
  bool deviceLocked = !locked && !p.deviceId.empty() && lockedDevices.count(p.deviceId) > 0;
  nlohmann::json reason;
  if (locked)
    reason = p.referralSkipped ? "Referral step skipped" : "Referral code already applied";
  if (deviceLocked) reason = "This device has already used a referral code";
  return {{"referralCode", p.referralCode},
          {"canEnterCode", !locked && !deviceLocked},
          {"isLocked", locked},
          {"lockReason", reason},
          {"enteredCode", orNull(p.enteredCode)},
          {"referrerCode", orNull(p.referrerCode)},
          {"referrerDisplayName", orNull(p.referrerDisplayName)}};
}

}  // namespace devserver
