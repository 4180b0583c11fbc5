#pragma once
// The development backend's data file: players, sessions and their tokens in SQLite
// ("backend.sqlite" in the data folder), so that a restarted backend knows what it issued.
// BackendState keeps the working copy in memory and writes each change through here; the
// changes of one request go in one transaction (Commit), so a file never holds half a request.
// The file is in WAL mode with prepared statements and held exclusively by one backend. Every
// record has a row number the store gives it at its first write (new records are appended, so
// writes stay in a few pages however many records there are), which the caller keeps to replace
// or delete it. Tokens are stored by the SHA-256 digest that BackendState keys them by, never as
// their text.
//
// Opening reads everything back (Loaded). A file that is not a sound data file of this backend
// (not SQLite, damaged pages, a foreign schema or an unreadable record) is moved aside as
// "backend.sqlite.damaged-<unix seconds>[-<n>]" (with its -wal and -shm files, as found), a message
// naming both goes to standard error, and a new empty file is started. Other failures (the folder
// cannot be made or written, the file is held by another backend) throw std::runtime_error with a
// message naming the file.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/backend_records.h"

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

struct StoredToken {
  enum class Kind : int { Access = 0, RetiredAccess = 1, Refresh = 2, UsedRefresh = 3 };
  std::string digest;  // SHA-256 of the token text, 32 bytes
  std::string sessionId;
  Kind kind = Kind::Access;
  std::int64_t expiresAt = 0;  // Unix seconds on the backend's clock; 0 for refresh tokens
  std::int64_t row = 0;        // its row in the data file; 0 before it is written
};

class BackendStore {
 public:
  struct Contents {
    std::vector<std::pair<std::int64_t, Player>> players;  // row, player
    std::vector<Session> sessions;
    std::vector<StoredToken> tokens;
  };

  explicit BackendStore(const std::string& dataDir);
  ~BackendStore();
  BackendStore(const BackendStore&) = delete;
  BackendStore& operator=(const BackendStore&) = delete;

  const std::string& File() const { return file_; }
  // Where a damaged file was moved at opening; "" when none was.
  const std::string& MovedAside() const { return movedAside_; }
  // What the file held at opening; taken once.
  Contents TakeContents();

  // Each call joins the open transaction (one is begun when none is). A put of a record whose
  // row is 0 gives it the next row.
  void PutPlayer(std::int64_t& row, const std::string& record);
  void PutSession(Session& session);
  void DeleteSession(std::int64_t row);
  void PutToken(StoredToken& token);
  void DeleteToken(std::int64_t row);
  // Ends the open transaction; does nothing when none is open.
  void Commit();

  // The record of a player as the file holds it, and back (nlohmann::json::exception on a
  // malformed record).
  static nlohmann::json PlayerRecord(const Player& player);
  static Player PlayerFromRecord(const nlohmann::json& record);

 private:
  void OpenAndLoad();
  void Open();
  void Load();
  void CloseDatabase();
  void Exec(const char* sql);
  sqlite3_stmt* Prepare(const char* sql);
  void Begin();
  void Step(sqlite3_stmt* statement, const char* what);
  [[noreturn]] void Fail(int rc, const std::string& what) const;

  std::string file_, movedAside_;
  sqlite3* db_ = nullptr;
  bool inTransaction_ = false;
  std::vector<sqlite3_stmt*> statements_;
  sqlite3_stmt *putPlayer_ = nullptr, *putSession_ = nullptr, *deleteSession_ = nullptr,
               *putToken_ = nullptr, *deleteToken_ = nullptr;
  std::int64_t nextPlayer_ = 1, nextSession_ = 1, nextToken_ = 1;
  Contents contents_;
};

}  // namespace devserver
