/*
 * Keeps the development backend's players, sessions and tokens in memory and, when given a data
 * folder, mirrors them to a BackendStore. AddRoute runs each handler under one mutex, between two
 * calls of Settle, and tells listeners about revoked sessions once the mutex is free. Handlers
 * edit the players that the finders return; each one handed out is noted as touched, and Settle
 * later renews its index keys and its stored record. Sessions and tokens are instead written at
 * the point of change and committed by the next Settle. The finders and the token methods do not
 * lock, so they count on the caller holding the mutex.
 */
#include "devserver/backend_state.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <ctime>
#include <iostream>
#include <stdexcept>

#include "base/text.h"
#include "devserver/json_input.h"

namespace devserver {

namespace {

// Gives two characters per byte, high half first: the byte 0xA7 becomes "a7", and 8 bytes make 16
// characters. It throws when the generator fails, so no id or token is made from the zeroed
// buffer.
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

// Tokens are known by their SHA-256 digest only: the text a client holds is never kept.
std::string Digest(const std::string& token) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(token.data(), token.size(), digest, &length, EVP_sha256(), nullptr);
  // The digest is 32 raw bytes and may contain zeros, so the length is passed rather than found by
  // a terminator.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// Only these two kinds carry a real expiry. Refresh tokens are stored with expiry 0 and would
// count as long expired if they were let in here.
bool IsAccess(StoredToken::Kind kind) {
  return kind == StoredToken::Kind::Access || kind == StoredToken::Kind::RetiredAccess;
}

}  // namespace

// A missing field, a null and a value of another type all read as "", so a caller cannot tell them
// from an empty text.
std::string Text(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text, std::int64_t min,
                                             std::int64_t max) {
  // At most 18 digits are taken: the largest such number, 999,999,999,999,999,999, fits in 64
  // signed bits, so the loop cannot overflow. Leading zeros count towards the 18, and "007" gives
  // 7. Signs and spaces are refused below.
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

BackendState::BackendState(std::string baseUrl, const std::string& dataDir)
    : baseUrl_(std::move(baseUrl)) {
  // With no folder store_ stays null and everything lives in memory only, which is why each use of
  // store_ outside Load is guarded.
  if (dataDir.empty()) return;
  store_ = std::make_unique<BackendStore>(dataDir);
  Load();
}

BackendState::~BackendState() = default;

// Players, sessions and tokens are loaded in this order because a token is attached to a session
// that must already be there.
void BackendState::Load() {
  BackendStore::Contents contents = store_->TakeContents();
  for (auto& [row, player] : contents.players) {
    // The key is copied first because the player is moved within the same call, and the order in
    // which arguments are evaluated is not fixed.
    std::string id = player.playerId;
    Entry& entry = players_.emplace(id, Entry{std::move(player), {}}).first->second;
    Player& loaded = entry.player;
    Known& known = entry.known;
    known.row = row;
    Reindex(loaded, known);
    // The hash is taken from the record as this code would write it now, so that Settle later
    // compares like with like and rewrites only players that really changed.
    known.recordHash = std::hash<std::string>()(BackendStore::PlayerRecord(loaded).dump());
    if (!loaded.deviceId.empty() && !loaded.enteredCode.empty())
      lockedDevices[loaded.deviceId] = true;
  }
  // Numbering of display names goes on from the number of players loaded: after 5 players the next
  // one is "Player 1006".
  counter_ = players_.size();
  for (Session& session : contents.sessions) {
    std::string id = session.sessionId;
    sessions_.emplace(id, std::move(session));
  }
  for (StoredToken& token : contents.tokens) {
    auto session = sessions_.find(token.sessionId);
    if (session == sessions_.end()) {  // a token outlives no session
      store_->DeleteToken(token.row);
      continue;
    }
    switch (token.kind) {
      case StoredToken::Kind::Access:
        session->second.accessDigest = token.digest;
        break;
      case StoredToken::Kind::Refresh:
        session->second.refreshDigest = token.digest;
        break;
      case StoredToken::Kind::UsedRefresh:
        session->second.usedRefreshDigests.push_back(token.digest);
        break;
      // A retired token is no longer its session's current one, but it still goes into tokens_ and
      // the expiry queue below.
      case StoredToken::Kind::RetiredAccess:
        break;
    }
    if (IsAccess(token.kind)) expiries_.emplace(token.expiresAt, token.digest);
    std::string digest = token.digest;
    tokens_.emplace(std::move(digest), std::move(token));
  }
  store_->Commit();
}

// A handler that throws does not undo its edits: the second Settle keeps whatever it changed
// before the throw, so input has to be checked before anything is edited. BadRequest becomes a 400
// with its own message, any other exception a logged 500 with a general one.
void BackendState::AddRoute(Server& server, std::string method, std::string pattern,
                            std::function<Response(const Request&)> handler) {
  server.Route(std::move(method), std::move(pattern), [this, handler](const Request& request) {
    std::optional<Response> response;
    {
      std::lock_guard lock(mutex_);
      try {
        // Takes in players touched since the last Settle, for example by code outside a route, so
        // that the handler's lookups see current keys.
        Settle();
        for (const std::string& param : request.params)
          if (!platform::Text::IsValidUtf8(param)) throw BadRequest("Path must be UTF-8 text");
        response = handler(request);
      } catch (const BadRequest& refused) {
        response = Response::Error(400, refused.what());
      } catch (const std::exception& e) {
        std::cerr << "mervalo-devserver: " << request.method << " " << request.path
                  << " failed: " << e.what() << std::endl;
        response = Response::Error(500, "Internal server error");
      }
      // A failed write replaces even a successful answer, so the client is not told that something
      // was saved when it was not.
      try {
        Settle();
      } catch (const std::exception& e) {
        std::cerr << "mervalo-devserver: the data file was not written: " << e.what() << std::endl;
        response = Response::Error(500, "Internal server error");
      }
    }
    // This takes the mutex itself, so it has to come after the block that holds it.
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
    // The swap empties the queue under the lock, so each revocation is delivered by one caller
    // only. The listeners are copied and called without the lock, which lets them call back into
    // methods that take it.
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
    // The lookup returns a const session; it is fetched again by id to get one that can be
    // changed.
    Session& session = sessions_.at(found->sessionId);
    std::string now = TimeText();
    // The text has a resolution of one second, so ten requests within the same second cause one
    // session write, not ten.
    if (session.lastSeenAt != now) {
      session.lastSeenAt = std::move(now);
      PutSession(session);
    }
    Player* player = FindPlayer(session.playerId);
    if (!player) return Response::Error(401, "Unauthorized");
    return handler(request, *player);
  });
}

Player* BackendState::Touch(Entry* entry) {
  if (!entry) return nullptr;
  // Only the latest entry is compared, so A, B, A is noted three times. That costs some work but
  // no extra write, because Settle finds the hash unchanged on the repeat.
  if (touched_.empty() || touched_.back() != entry) touched_.push_back(entry);
  return &entry->player;
}

// Known remembers the keys the player was last indexed under, since the player itself holds only
// the new values. If A and B share a phone number, the index keeps A; when B changes its number,
// the owner check leaves A's entry in place.
void BackendState::Reindex(const Player& player, Known& known) {
  auto move = [&](Index& index, std::string& key, const std::string& now) {
    if (key == now) return;
    auto it = index.find(key);
    if (!key.empty() && it != index.end() && it->second == player.playerId) index.erase(it);
    key = now;
    if (!key.empty()) index.emplace(key, player.playerId);  // the first player keeps a key
  };
  // Only guests are indexed by device. A player whose provider stops being "guest" loses the
  // device key at the next Settle.
  move(byDevice_, known.device, player.provider == "guest" ? player.deviceId : std::string());
  move(byPhone_, known.phone, player.phoneNumber);
  move(byCode_, known.code, player.referralCode);
  move(byEmail_, known.email, player.loginEmail);
}

void BackendState::Settle() {
  std::vector<Entry*> touched;
  touched.swap(touched_);
  for (Entry* entry : touched) {
    Known& known = entry->known;
    Reindex(entry->player, known);
    // Without a store the indexes still have to follow the edits, so this check comes after
    // Reindex.
    if (!store_) continue;
    std::string record = BackendStore::PlayerRecord(entry->player).dump();
    std::size_t hash = std::hash<std::string>()(record);
    // Players are touched by mere lookups too; equal hashes keep a read from turning into a write.
    if (hash == known.recordHash) continue;
    store_->PutPlayer(known.row, record);
    // Set only after PutPlayer returns, so a write that throws leaves the old hash and the record
    // is tried again when the player is next touched.
    known.recordHash = hash;
  }
  // Runs even when no player was touched, because sessions and tokens may have been put or deleted
  // since the last commit.
  if (store_) store_->Commit();
}

std::string BackendState::NewId(std::string_view prefix) {
  return std::string(prefix) + RandomHex(8);
}

std::string BackendState::NewDigits(int count) {
  std::string digits;
  std::vector<unsigned char> data(static_cast<std::size_t>(count));
  RAND_bytes(data.data(), count);
  // The result is text so that leading zeros survive: the bytes 10, 7 and 255 give "075".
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

// Always UTC, whatever the machine's time zone: 0 gives "1970-01-01T00:00:00Z".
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
  // Each of the 12 hex digits picks a character by its code modulo 32: 'a' is 97 and picks index
  // 1, 'B'; '0' is 48 and picks index 16, 'S'. With the "MV" in front a code has 14 characters.
  // The alphabet leaves out I, O, 0 and 1.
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
  // The two rounds are history only: their amounts are not applied to the balances, so a new
  // player still starts with 100 in cash.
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
  Entry& made = players_.emplace(id, Entry{std::move(player), {}}).first->second;
  // Device and phone are still empty here. Values the caller sets on the returned player are
  // indexed at the next Settle, which finds it through Touch.
  Reindex(made.player, made.known);
  return *Touch(&made);
}

Player* BackendState::FindPlayer(const std::string& playerId) {
  auto it = players_.find(playerId);
  return Touch(it == players_.end() ? nullptr : &it->second);
}

// The indexes date from the last Settle, so a key edited during the current request is not found
// by its new value yet. Empty keys are not indexed, so an empty id finds nobody.
Player* BackendState::FindPlayerByDevice(const std::string& deviceId) {
  auto it = byDevice_.find(deviceId);
  return it == byDevice_.end() ? nullptr : FindPlayer(it->second);
}

Player* BackendState::FindPlayerByPhone(const std::string& phone) {
  auto it = byPhone_.find(phone);
  return phone.empty() || it == byPhone_.end() ? nullptr : FindPlayer(it->second);
}

Player* BackendState::FindPlayerByReferralCode(const std::string& code) {
  auto it = byCode_.find(code);
  return it == byCode_.end() ? nullptr : FindPlayer(it->second);
}

Player* BackendState::FindPlayerByLoginEmail(const std::string& email) {
  auto it = byEmail_.find(email);
  return email.empty() || it == byEmail_.end() ? nullptr : FindPlayer(it->second);
}

const Session* BackendState::FindSessionByAccessToken(const std::string& accessToken) const {
  if (accessToken.empty()) return nullptr;
  auto token = tokens_.find(Digest(accessToken));
  // Retired access tokens and both refresh kinds are refused. The expiry second itself is already
  // too late: with expiresAt 1000, a token works at 999 and not at 1000.
  if (token == tokens_.end() || token->second.kind != StoredToken::Kind::Access ||
      Now() >= token->second.expiresAt)
    return nullptr;
  auto session = sessions_.find(token->second.sessionId);
  return session == sessions_.end() ? nullptr : &session->second;
}

// Answers for tokens of any kind, even retired or expired ones, as long as they are remembered. It
// tells which session a token was issued to, not that the token is still accepted, and that
// session may be gone.
std::string BackendState::SessionOfIssuedToken(const std::string& token) const {
  auto it = tokens_.find(Digest(token));
  return it == tokens_.end() ? std::string() : it->second.sessionId;
}

const Session* BackendState::FindSession(const std::string& sessionId) const {
  auto it = sessions_.find(sessionId);
  return it == sessions_.end() ? nullptr : &it->second;
}

void BackendState::PutToken(StoredToken token) {
  StoredToken& stored = tokens_[token.digest];
  // Row 0 means the caller does not know the row. Keeping the known one makes the store update the
  // existing record rather than hold the same digest twice.
  if (token.row == 0) token.row = stored.row;  // a token changed keeps its row
  stored = std::move(token);
  if (store_) store_->PutToken(stored);
}

void BackendState::DropToken(const std::string& digest) {
  auto it = tokens_.find(digest);
  if (it == tokens_.end()) return;
  if (store_ && it->second.row != 0) store_->DeleteToken(it->second.row);
  tokens_.erase(it);
}

void BackendState::PutSession(Session& session) {
  if (store_) store_->PutSession(session);
}

// Stops at the first entry not yet due, so it relies on the queue giving the earliest expiry
// first. DropToken does not touch the queue, so an entry may name a token already gone; it is then
// simply popped.
void BackendState::PurgeExpiredTokens() {
  const std::int64_t now = Now();
  while (!expiries_.empty() && expiries_.top().first <= now) {
    auto it = tokens_.find(expiries_.top().second);
    if (it != tokens_.end() && IsAccess(it->second.kind) && it->second.expiresAt <= now) {
      auto session = sessions_.find(it->second.sessionId);
      // The session may have moved on to a newer access token, which must stay, so the digest is
      // cleared only if it is the expiring one.
      if (session != sessions_.end() && session->second.accessDigest == it->first)
        session->second.accessDigest.clear();
      DropToken(expiries_.top().second);
    }
    // Popped last, because DropToken is given a reference to the text inside the top entry.
    expiries_.pop();
  }
}

// Gives the session a new token pair and returns the only copy of their texts. Purging comes
// first, so an access token that has already expired is removed rather than retired.
nlohmann::json BackendState::LoginAnswer(const Player& player, Session& session, bool isNewUser) {
  PurgeExpiredTokens();
  // The session's previous access token stops working; it is remembered until it expires.
  auto previous = tokens_.find(session.accessDigest);
  if (!session.accessDigest.empty() && previous != tokens_.end()) {
    StoredToken retired = previous->second;
    // Digest and expiry stay the same, so the entry already in the expiry queue also serves the
    // retired token.
    retired.kind = StoredToken::Kind::RetiredAccess;
    PutToken(retired);
  }
  std::string access = "at_" + RandomHex(16);
  std::string refresh = "rt_" + RandomHex(16);
  std::int64_t expiresAt = Now() + accessTokenLifetimeSeconds;
  session.accessDigest = Digest(access);
  session.refreshDigest = Digest(refresh);
  PutToken({session.accessDigest, session.sessionId, StoredToken::Kind::Access, expiresAt});
  // Expiry 0 is a filler: a refresh token is not queued for expiry and ends by being used or by
  // its session being revoked.
  PutToken({session.refreshDigest, session.sessionId, StoredToken::Kind::Refresh, 0});
  expiries_.emplace(expiresAt, session.accessDigest);
  PutSession(session);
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
  // The digests start empty, so LoginAnswer finds no earlier token to retire. Each login opens a
  // session of its own and leaves the player's other sessions alone.
  Session fresh{NewId("session-"), player.playerId, provider, deviceId, TimeText(), TimeText()};
  lastLoginSessionId_ = fresh.sessionId;
  std::string id = fresh.sessionId;
  Session& session = sessions_[id] = std::move(fresh);
  return LoginAnswer(player, session, isNewUser);
}

std::optional<nlohmann::json> BackendState::Refresh(const std::string& refreshToken,
                                                    const std::string& deviceId) {
  auto it = tokens_.find(Digest(refreshToken));
  if (it == tokens_.end()) return std::nullopt;
  // The session id is passed as a copy because revoking erases this token, and the original text
  // with it.
  if (it->second.kind == StoredToken::Kind::UsedRefresh) {
    // A rotated token came back: someone holds a copy. The whole session ends.
    RevokeSession(std::string(it->second.sessionId));
    return std::nullopt;
  }
  if (it->second.kind != StoredToken::Kind::Refresh) return std::nullopt;
  auto found = sessions_.find(it->second.sessionId);
  if (found == sessions_.end()) return std::nullopt;
  Session& session = found->second;
  // The device is compared only when both sides name one. A mismatch is refused before the token
  // is marked as used, so the rightful device can still refresh with it.
  if (!IsBlank(deviceId) && !session.deviceId.empty() && deviceId != session.deviceId)
    return std::nullopt;
  // A refresh token is used once.
  StoredToken used = it->second;
  // The used token is kept rather than dropped, so that its return can be recognised; listing its
  // digest in the session lets RevokeSession remove it later.
  used.kind = StoredToken::Kind::UsedRefresh;
  PutToken(used);
  session.usedRefreshDigests.push_back(used.digest);
  session.refreshDigest.clear();
  Player* player = FindPlayer(session.playerId);
  if (!player) return std::nullopt;
  session.lastSeenAt = TimeText();
  return LoginAnswer(*player, session, false);
}

// An unknown id does nothing, so revoking twice reports once. The argument must not refer to text
// inside the session or its tokens, since it is read again after they are erased.
void BackendState::RevokeSession(const std::string& sessionId) {
  auto it = sessions_.find(sessionId);
  if (it == sessions_.end()) return;
  const Session& session = it->second;
  // Rotated-away access tokens are left to their expiry; they name a session no longer known.
  for (const std::string* digest : {&session.accessDigest, &session.refreshDigest})
    if (!digest->empty()) DropToken(*digest);
  for (const std::string& digest : session.usedRefreshDigests) DropToken(digest);
  // The row is read before the erase below, which ends the life of the object that session refers
  // to.
  if (store_ && session.row != 0) store_->DeleteSession(session.row);
  sessions_.erase(it);
  // Only queued here, as the mutex is held; listeners hear of it at the next NotifyRevocations.
  revoked_.push_back(sessionId);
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

// Only cash can be withdrawn: a new player with 100 in cash and 20 in bonus shows 100 as
// withdrawable.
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
  // Stays null when neither lock applies.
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
