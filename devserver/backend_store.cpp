#include "devserver/backend_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <stdexcept>

namespace devserver {
namespace {

constexpr int kSchemaVersion = 1;

// The file is not a sound data file of this backend: it is moved aside.
class Damaged : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsDamage(int rc) {
  switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_ERROR:  // a foreign schema: a table or column this backend does not know
    case SQLITE_FORMAT:
    case SQLITE_MISMATCH:
    case SQLITE_CONSTRAINT:
      return true;
    default:
      return false;
  }
}

void Bind(sqlite3_stmt* statement, int index, const std::string& text) {
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

void BindBlob(sqlite3_stmt* statement, int index, const std::string& bytes) {
  sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
}

std::string Column(sqlite3_stmt* statement, int index) {
  const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, index));
  return bytes
             ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index)))
             : std::string();
}

template <class T>
T Field(const nlohmann::json& record, const char* name) {
  return record.at(name).get<T>();
}

}  // namespace

BackendStore::BackendStore(const std::string& dataDir) {
  std::error_code ec;
  std::filesystem::create_directories(dataDir, ec);
  if (ec) throw std::runtime_error("cannot make the data folder " + dataDir + ": " + ec.message());
  file_ = (std::filesystem::path(dataDir) / "backend.sqlite").string();
  try {
    OpenAndLoad();
  } catch (...) {
    CloseDatabase();  // the destructor does not run for a store that failed to open
    throw;
  }
}

void BackendStore::OpenAndLoad() {
  std::error_code ec;
  try {
    Open();
    Load();
  } catch (const Damaged& damage) {
    CloseDatabase();
    contents_ = {};
    movedAside_ = file_ + ".damaged-" + std::to_string(std::time(nullptr));
    for (int n = 2; std::filesystem::exists(movedAside_); ++n)  // an earlier one that second
      movedAside_ =
          file_ + ".damaged-" + std::to_string(std::time(nullptr)) + "-" + std::to_string(n);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::rename(file_ + suffix, movedAside_ + suffix, ec);
      if (ec && *suffix == '\0')
        throw std::runtime_error("the data file " + file_ + " is damaged (" + damage.what() +
                                 ") and cannot be moved aside: " + ec.message());
    }
    std::cerr << "mervalo-devserver: the data file " << file_ << " is damaged (" << damage.what()
              << "); moved it to " << movedAside_ << " and started a new one" << std::endl;
    Open();
    Load();
  }
}

BackendStore::~BackendStore() {
  try {
    Commit();
  } catch (const std::exception& e) {
    std::cerr << "mervalo-devserver: " << e.what() << std::endl;
  }
  CloseDatabase();
}

void BackendStore::CloseDatabase() {
  for (sqlite3_stmt* statement : statements_) sqlite3_finalize(statement);
  statements_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  inTransaction_ = false;
}

void BackendStore::Fail(int rc, const std::string& what) const {
  std::string message = what + ": " + (db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  if (IsDamage(rc)) throw Damaged(message);
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED)
    throw std::runtime_error("the data file " + file_ + " is in use by another backend");
  throw std::runtime_error("the data file " + file_ + ": " + message);
}

void BackendStore::Exec(const char* sql) {
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
}

sqlite3_stmt* BackendStore::Prepare(const char* sql) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
  if (rc != SQLITE_OK) Fail(rc, sql);
  statements_.push_back(statement);
  return statement;
}

void BackendStore::Open() {
  int rc =
      sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) Fail(rc, "open");
  sqlite3_extended_result_codes(db_, 1);
  // One backend holds the file: a second one on the same folder is refused at opening.
  Exec("PRAGMA locking_mode=EXCLUSIVE");
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec("PRAGMA cache_size=-16384");
  std::string verdict;
  int version = 0, schemaObjects = 0;
  {
    sqlite3_stmt* check = Prepare("PRAGMA quick_check");
    while ((rc = sqlite3_step(check)) == SQLITE_ROW)
      if (verdict.empty()) verdict = Column(check, 0);
    if (rc != SQLITE_DONE) Fail(rc, "quick_check");
    sqlite3_stmt* user = Prepare("PRAGMA user_version");
    if ((rc = sqlite3_step(user)) == SQLITE_ROW) version = sqlite3_column_int(user, 0);
    sqlite3_stmt* tables = Prepare("SELECT count(*) FROM sqlite_master");
    if ((rc = sqlite3_step(tables)) == SQLITE_ROW) schemaObjects = sqlite3_column_int(tables, 0);
  }
  if (verdict != "ok") throw Damaged("quick_check: " + verdict);
  if (version != 0 && version != kSchemaVersion)
    throw Damaged("schema version " + std::to_string(version));
  if (version == 0 && schemaObjects != 0) throw Damaged("tables of another program");
  // A file of this backend is read as it stands: nothing is written to it before it has loaded,
  // so a damaged one is moved aside unchanged.
  if (version == 0)
    Exec(
        "CREATE TABLE IF NOT EXISTS players(n INTEGER PRIMARY KEY, record TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS sessions(n INTEGER PRIMARY KEY, id TEXT NOT NULL,"
        " player_id TEXT NOT NULL, provider TEXT NOT NULL, device_id TEXT NOT NULL,"
        " issued_at TEXT NOT NULL, last_seen_at TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS tokens(n INTEGER PRIMARY KEY, digest BLOB NOT NULL,"
        " session_id TEXT NOT NULL, kind INTEGER NOT NULL, expires_at INTEGER NOT NULL);"
        "PRAGMA user_version=1;");
  putPlayer_ = Prepare("INSERT OR REPLACE INTO players(n, record) VALUES(?1, ?2)");
  putSession_ = Prepare(
      "INSERT OR REPLACE INTO sessions(n, id, player_id, provider, device_id, issued_at,"
      " last_seen_at) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  deleteSession_ = Prepare("DELETE FROM sessions WHERE n = ?1");
  putToken_ = Prepare(
      "INSERT OR REPLACE INTO tokens(n, digest, session_id, kind, expires_at)"
      " VALUES(?1, ?2, ?3, ?4, ?5)");
  deleteToken_ = Prepare("DELETE FROM tokens WHERE n = ?1");
}

void BackendStore::Load() {
  int rc;
  sqlite3_stmt* players = Prepare("SELECT n, record FROM players");
  while ((rc = sqlite3_step(players)) == SQLITE_ROW) {
    const std::int64_t row = sqlite3_column_int64(players, 0);
    try {
      contents_.players.emplace_back(row,
                                     PlayerFromRecord(nlohmann::json::parse(Column(players, 1))));
    } catch (const nlohmann::json::exception&) {
      throw Damaged("an unreadable player record");
    }
    if (contents_.players.back().second.playerId.empty())
      throw Damaged("a player record without an id");
    nextPlayer_ = std::max(nextPlayer_, row + 1);
  }
  if (rc != SQLITE_DONE) Fail(rc, "reading players");
  sqlite3_stmt* sessions = Prepare(
      "SELECT n, id, player_id, provider, device_id, issued_at, last_seen_at FROM sessions");
  while ((rc = sqlite3_step(sessions)) == SQLITE_ROW) {
    Session session;
    session.row = sqlite3_column_int64(sessions, 0);
    session.sessionId = Column(sessions, 1);
    session.playerId = Column(sessions, 2);
    session.provider = Column(sessions, 3);
    session.deviceId = Column(sessions, 4);
    session.issuedAt = Column(sessions, 5);
    session.lastSeenAt = Column(sessions, 6);
    nextSession_ = std::max(nextSession_, session.row + 1);
    contents_.sessions.push_back(std::move(session));
  }
  if (rc != SQLITE_DONE) Fail(rc, "reading sessions");
  sqlite3_stmt* tokens = Prepare("SELECT n, digest, session_id, kind, expires_at FROM tokens");
  while ((rc = sqlite3_step(tokens)) == SQLITE_ROW) {
    StoredToken token;
    token.row = sqlite3_column_int64(tokens, 0);
    token.digest = Column(tokens, 1);
    token.sessionId = Column(tokens, 2);
    const int kind = sqlite3_column_int(tokens, 3);
    token.expiresAt = sqlite3_column_int64(tokens, 4);
    nextToken_ = std::max(nextToken_, token.row + 1);
    if (token.digest.size() != 32 || kind < 0 || kind > 3) throw Damaged("an unreadable token");
    token.kind = static_cast<StoredToken::Kind>(kind);
    contents_.tokens.push_back(std::move(token));
  }
  if (rc != SQLITE_DONE) Fail(rc, "reading tokens");
}

BackendStore::Contents BackendStore::TakeContents() { return std::move(contents_); }

void BackendStore::Begin() {
  if (inTransaction_) return;
  Exec("BEGIN IMMEDIATE");
  inTransaction_ = true;
}

void BackendStore::Commit() {
  if (!inTransaction_) return;
  inTransaction_ = false;
  int rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    Fail(rc, "COMMIT");
  }
}

void BackendStore::Step(sqlite3_stmt* statement, const char* what) {
  const int rc = sqlite3_step(statement);
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  if (rc != SQLITE_DONE) Fail(rc, what);
}

void BackendStore::PutPlayer(std::int64_t& row, const std::string& record) {
  Begin();
  if (row == 0) row = nextPlayer_++;
  sqlite3_bind_int64(putPlayer_, 1, row);
  Bind(putPlayer_, 2, record);
  Step(putPlayer_, "writing a player");
}

void BackendStore::PutSession(Session& session) {
  Begin();
  if (session.row == 0) session.row = nextSession_++;
  sqlite3_bind_int64(putSession_, 1, session.row);
  Bind(putSession_, 2, session.sessionId);
  Bind(putSession_, 3, session.playerId);
  Bind(putSession_, 4, session.provider);
  Bind(putSession_, 5, session.deviceId);
  Bind(putSession_, 6, session.issuedAt);
  Bind(putSession_, 7, session.lastSeenAt);
  Step(putSession_, "writing a session");
}

void BackendStore::DeleteSession(std::int64_t row) {
  Begin();
  sqlite3_bind_int64(deleteSession_, 1, row);
  Step(deleteSession_, "deleting a session");
}

void BackendStore::PutToken(StoredToken& token) {
  Begin();
  if (token.row == 0) token.row = nextToken_++;
  sqlite3_bind_int64(putToken_, 1, token.row);
  BindBlob(putToken_, 2, token.digest);
  Bind(putToken_, 3, token.sessionId);
  sqlite3_bind_int(putToken_, 4, static_cast<int>(token.kind));
  sqlite3_bind_int64(putToken_, 5, token.expiresAt);
  Step(putToken_, "writing a token");
}

void BackendStore::DeleteToken(std::int64_t row) {
  Begin();
  sqlite3_bind_int64(deleteToken_, 1, row);
  Step(deleteToken_, "deleting a token");
}

nlohmann::json BackendStore::PlayerRecord(const Player& p) {
  nlohmann::json vip = nlohmann::json::object();
  for (const auto& [key, at] : p.vipClaims) vip[key] = at;
  nlohmann::json otp =
      p.pendingMobileOtp
          ? nlohmann::json::array({p.pendingMobileOtp->first, p.pendingMobileOtp->second})
          : nlohmann::json();
  // Binary secrets are kept as hexadecimal text.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hash;
  for (unsigned char b : p.passwordHash) {
    hash += kHex[b >> 4];
    hash += kHex[b & 15];
  }
  return {{"userId", p.userId},
          {"playerId", p.playerId},
          {"deviceId", p.deviceId},
          {"phoneNumber", p.phoneNumber},
          {"provider", p.provider},
          {"displayName", p.displayName},
          {"fullName", p.fullName},
          {"email", p.email},
          {"mobileNumber", p.mobileNumber},
          {"avatarUrl", p.avatarUrl},
          {"language", p.language},
          {"countryCode", p.countryCode},
          {"mobileVerified", p.mobileVerified},
          {"referralSkipped", p.referralSkipped},
          {"createdAt", p.createdAt},
          {"updatedAt", p.updatedAt},
          {"cash", p.cash},
          {"bonus", p.bonus},
          {"reserved", p.reserved},
          {"winnings", p.winnings},
          {"deposited", p.deposited},
          {"walletUpdatedAt", p.walletUpdatedAt},
          {"referralCode", p.referralCode},
          {"enteredCode", p.enteredCode},
          {"referrerCode", p.referrerCode},
          {"referrerDisplayName", p.referrerDisplayName},
          {"referralHistory", p.referralHistory},
          {"recharges", p.recharges},
          {"withdrawals", p.withdrawals},
          {"support", p.support},
          {"games", p.games},
          {"inbox", p.inbox},
          {"orders", p.orders},
          {"vipClaims", vip},
          {"pendingMobileOtp", otp},
          {"loginEmail", p.loginEmail},
          {"passwordSalt", p.passwordSalt},
          {"passwordHash", hash}};
}

Player BackendStore::PlayerFromRecord(const nlohmann::json& r) {
  Player p;
  for (auto [name, field] : {std::pair{"userId", &p.userId},
                             {"playerId", &p.playerId},
                             {"deviceId", &p.deviceId},
                             {"phoneNumber", &p.phoneNumber},
                             {"provider", &p.provider},
                             {"displayName", &p.displayName},
                             {"fullName", &p.fullName},
                             {"email", &p.email},
                             {"mobileNumber", &p.mobileNumber},
                             {"avatarUrl", &p.avatarUrl},
                             {"language", &p.language},
                             {"countryCode", &p.countryCode},
                             {"createdAt", &p.createdAt},
                             {"updatedAt", &p.updatedAt},
                             {"walletUpdatedAt", &p.walletUpdatedAt},
                             {"referralCode", &p.referralCode},
                             {"enteredCode", &p.enteredCode},
                             {"referrerCode", &p.referrerCode},
                             {"referrerDisplayName", &p.referrerDisplayName},
                             {"loginEmail", &p.loginEmail},
                             {"passwordSalt", &p.passwordSalt}})
    *field = Field<std::string>(r, name);
  for (auto [name, field] : {std::pair{"cash", &p.cash},
                             {"bonus", &p.bonus},
                             {"reserved", &p.reserved},
                             {"winnings", &p.winnings},
                             {"deposited", &p.deposited}})
    *field = Field<double>(r, name);
  p.mobileVerified = Field<bool>(r, "mobileVerified");
  p.referralSkipped = Field<bool>(r, "referralSkipped");
  for (auto [name, field] : {std::pair{"referralHistory", &p.referralHistory},
                             {"recharges", &p.recharges},
                             {"withdrawals", &p.withdrawals},
                             {"support", &p.support},
                             {"games", &p.games},
                             {"inbox", &p.inbox}}) {
    *field = r.at(name);
    if (!field->is_array()) throw nlohmann::json::type_error::create(302, name, nullptr);
  }
  p.orders = r.at("orders");
  if (!p.orders.is_object()) throw nlohmann::json::type_error::create(302, "orders", nullptr);
  for (const auto& [key, at] : r.at("vipClaims").items()) p.vipClaims[key] = at.get<std::int64_t>();
  const nlohmann::json& otp = r.at("pendingMobileOtp");
  if (!otp.is_null())
    p.pendingMobileOtp = {{otp.at(0).get<std::string>(), otp.at(1).get<std::string>()}};
  const std::string hash = Field<std::string>(r, "passwordHash");
  if (hash.size() % 2 != 0) throw nlohmann::json::type_error::create(302, "passwordHash", nullptr);
  for (std::size_t i = 0; i < hash.size(); i += 2) {
    const std::string pair = hash.substr(i, 2);
    if (pair.find_first_not_of("0123456789abcdef") != std::string::npos)
      throw nlohmann::json::type_error::create(302, "passwordHash", nullptr);
    p.passwordHash += static_cast<char>(std::stoi(pair, nullptr, 16));
  }
  return p;
}

}  // namespace devserver
