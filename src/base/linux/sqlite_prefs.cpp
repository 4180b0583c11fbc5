/*
 * Keeps preferences in two layers: saved_ mirrors the rows of an SQLite file, and pending_ with
 * clearPending_ holds changes not yet committed. Reads look through the pending layer first and
 * reload saved_ when another connection has committed. Save writes the pending layer in one
 * transaction, folds it into saved_ and asks the syncer to make the commit durable. Opening checks
 * the file before changing it, moves a corrupt one aside, and falls back to reading only or to an
 * unsaved store. Without a database the same reads and setters work on memory alone.
 */
#include "base/linux/sqlite_prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <limits>

#include "base/file_lock.h"
#include "base/files.h"
#include "base/log.h"

namespace platform {
namespace {

constexpr std::string_view kTag = "[Prefs] ";
// How long SQLite itself waits on a lock before it returns SQLITE_BUSY; this applies within each
// open attempt.
constexpr int kBusyMilliseconds = 2000;
// Opens that found the file busy (another process in the middle of a change) are tried again.
constexpr int kOpenAttempts = 5;

// Runs one statement with bound parameters; `bind` binds them, `row` sees each result row.
template <class Bind, class Row>
int Run(sqlite3* db, const char* sql, Bind bind, Row row) {
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK) return rc;
  bind(statement);
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) row(statement);
  sqlite3_finalize(statement);
  // A finished statement ends with SQLITE_DONE; it is turned into SQLITE_OK so that callers test
  // for one success value.
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Exec(sqlite3* db, const char* sql) {
  return Run(
      db, sql, [](sqlite3_stmt*) {}, [](sqlite3_stmt*) {});
}

bool IsCorruption(int rc) {
  // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
  // 0xFF is 11, SQLITE_CORRUPT.
  const int primary = rc & 0xFF;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// The first line of PRAGMA quick_check ("ok" for a sound file).
int QuickCheck(sqlite3* db, std::string& verdict) {
  verdict.clear();
  return Run(
      db, "PRAGMA quick_check", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) {
        if (verdict.empty()) verdict = reinterpret_cast<const char*>(sqlite3_column_text(row, 0));
      });
}

// Changes whenever another connection commits to the file.
int DataVersion(sqlite3* db, long long& version) {
  return Run(
      db, "PRAGMA data_version", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) { version = sqlite3_column_int64(row, 0); });
}

void BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  // The length is passed, so the text needs no terminator, and SQLITE_TRANSIENT makes SQLite take
  // its own copy before the call returns.
  sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// An error that says the file or its folder cannot be written (as opposed to a broken file).
bool CannotWrite(int error) { return error == EROFS || error == EACCES || error == EPERM; }

// `path` as the path of a "file:" URI.
std::string UriPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    // '?' and '#' would end the path and '%' would start an escape, so "a#b" becomes "a%23b". The
    // unsigned byte keeps the shift below from giving a negative index for non-ASCII characters.
    if (c == '%' || c == '?' || c == '#' || byte < 0x20 || byte >= 0x7F) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

SqlitePrefs::SqlitePrefs(std::string path, Access access) : path_(std::move(path)) {
  if (access == Access::Memory) {
    // With no database opened, everything set stays in pending_, and Save reports that nothing is
    // stored.
    readOnly_ = true;
  } else if (access == Access::ReadOnly) {
    OpenReadOnly();
  } else {
    OpenWritable();
    // Save uses syncer_ without a test, so a store with a writable db_ must have one; in the other
    // modes it stays null.
    if (IsPersistent()) syncer_ = std::make_unique<SqliteWalSyncer>(path_);
  }
}

void SqlitePrefs::OpenWritable() {
  try {
    CreateDirectories(ParentPath(path_));
  } catch (const FileError&) {
    // The open below names what is wrong.
  }
  // Every process opens, creates and checks the file in turn. Without a lock (a file system that
  // has none) the open goes on alone; a folder that cannot be written is read.
  const FileLock lock(path_ + ".lock");
  if (!lock.Held() && CannotWrite(lock.Error())) {
    Log::Warning(std::string(kTag) + "The preference file \"" + path_ + "\" cannot be written (" +
                 std::strerror(lock.Error()) + "); reading it only.");
    OpenReadOnly();
    return;
  }
  std::string problem;
  OpenResult result = OpenAndLoadRetrying(problem);
  if (result == OpenResult::Corrupt) {
    // The connection is closed before its file is renamed, so that no open handle keeps working on
    // the file set aside.
    CloseDatabase();
    saved_.clear();
    const std::string aside = path_ + ".corrupt";
    std::error_code error;
    std::filesystem::rename(path_, aside, error);
    // The side files must leave with the database: SQLite would take a leftover journal or WAL at
    // the old name as belonging to the new file. They keep their suffixes, so the set-aside copy
    // can still be opened together with its WAL.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      std::error_code ignored;
      if (std::filesystem::exists(path_ + suffix, ignored))
        std::filesystem::rename(path_ + suffix, aside + suffix, ignored);
    }
    if (error) {
      Log::Error(std::string(kTag) + "The preference file \"" + path_ + "\" is corrupt (" +
                 problem + ") and could not be moved aside (" + error.message() +
                 "); using an empty store that is not saved for this run.");
      // Returns with db_ null: reads see only this run's changes, and Save logs one error and
      // returns false.
      return;
    }
    std::string retryProblem;
    result = OpenAndLoadRetrying(retryProblem);
    if (result == OpenResult::Ok) {
      Log::Error(std::string(kTag) + "The preference file \"" + path_ + "\" is corrupt (" +
                 problem + "); moved it to \"" + aside + "\" and started with an empty store.");
      return;
    }
    // A fresh file that fails too is handled by the cases below, with its own message instead of
    // the one about corruption.
    problem = retryProblem;
  }
  if (result == OpenResult::ReadOnly) {
    CloseDatabase();
    saved_.clear();
    Log::Warning(std::string(kTag) + "The preference file \"" + path_ + "\" cannot be written (" +
                 problem + "); reading it only.");
    OpenReadOnly();
    return;
  }
  if (result != OpenResult::Ok) {
    CloseDatabase();
    saved_.clear();
    Log::Error(std::string(kTag) + "Cannot open the preference file \"" + path_ + "\" (" + problem +
               "); using an empty store that is not saved for this run.");
  }
}

// Starts as Busy only to enter the loop; any other result ends it. Each attempt first drops the
// connection and entries that a failed OpenAndLoad may have left behind.
SqlitePrefs::OpenResult SqlitePrefs::OpenAndLoadRetrying(std::string& problem) {
  OpenResult result = OpenResult::Busy;
  for (int attempt = 0; attempt < kOpenAttempts && result == OpenResult::Busy; ++attempt) {
    CloseDatabase();
    saved_.clear();
    problem.clear();
    result = OpenAndLoad(problem);
  }
  return result;
}

bool SqlitePrefs::OpenReadOnly() {
  // Set before anything can fail, so Save refuses to write whichever way this method returns.
  readOnly_ = true;
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link to a missing target does not count as
  // "nothing saved" and goes on to the opens, which report it.
  if (::lstat(path_.c_str(), &info) != 0 && errno == ENOENT) return true;  // nothing saved yet
  // A WAL file whose index cannot be made in a read-only folder is read as the file alone.
  const std::string immutable = "file:" + UriPath(path_) + "?immutable=1";
  std::string problem;
  // The plain open comes first because it also sees commits still in the WAL; the immutable one
  // ignores the WAL and locking.
  for (const auto& [name, flags] : {std::pair{path_, SQLITE_OPEN_READONLY},
                                    std::pair{immutable, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI}}) {
    CloseDatabase();
    const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_extended_result_codes(db_, 1);
      sqlite3_busy_timeout(db_, kBusyMilliseconds);
      // SQLite opens lazily, so a successful open says little about the file; reading the rows is
      // the real test.
      if (LoadSaved(saved_)) return true;
    }
    // Keeps the first failure, which concerns the file as normally opened, not the one from the
    // fallback.
    if (problem.empty()) problem = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
  }
  CloseDatabase();
  saved_.clear();
  Log::Error(std::string(kTag) + "Cannot read the preference file \"" + path_ + "\" (" + problem +
             "); using an empty store that is not saved for this run.");
  return false;
}

SqlitePrefs::~SqlitePrefs() {
  CloseDatabase();
  syncer_.reset();  // the last sync and checkpoint, after this connection has gone
}

void SqlitePrefs::WaitUntilDurable() {
  if (syncer_) syncer_->WaitIdle();
}

void SqlitePrefs::CloseDatabase() {
  // A failed open can still leave a handle that has to be closed. The null afterwards is what
  // Refresh and Save test for "no database".
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// Runs the integrity check on a read-only connection, so that nothing (not even a change of the
// journal mode, which rewrites the header) touches a damaged file before it is set aside.
// Unknown: the file could not be checked this way (the read-write open checks it again).
SqlitePrefs::OpenResult SqlitePrefs::CheckExistingFile(std::string& problem) const {
  std::error_code ignored;
  // A path with no regular file is not corruption: OpenAndLoad goes on and creates the file.
  if (!std::filesystem::is_regular_file(path_, ignored)) return OpenResult::Unknown;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  OpenResult result = OpenResult::Unknown;
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    // Without this, closing the last connection could fold the WAL into the file, which this check
    // must leave as it found it.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    std::string verdict;
    rc = QuickCheck(db, verdict);
    if (rc == SQLITE_OK) {
      // Ok lets OpenAndLoad skip its own check; with Unknown it checks again on the read-write
      // connection.
      result = verdict == "ok" ? OpenResult::Ok : OpenResult::Corrupt;
      if (result == OpenResult::Corrupt) problem = "integrity check failed";
    } else if (IsCorruption(rc)) {
      result = OpenResult::Corrupt;
      problem = sqlite3_errmsg(db);
    }
  } else if (IsCorruption(rc)) {
    result = OpenResult::Corrupt;
    problem = sqlite3_errstr(rc);
  }
  if (db != nullptr) sqlite3_close_v2(db);
  return result;
}

SqlitePrefs::OpenResult SqlitePrefs::OpenAndLoad(std::string& problem) {
  const OpenResult check = CheckExistingFile(problem);
  if (check == OpenResult::Corrupt) return check;

  // Created here, so that it and its journals (which take its mode) are private whatever the
  // umask.
  const int created =
      ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  // EEXIST is the usual case, a file from an earlier run. Any other error ends the open here, and
  // its errno decides between reading only and giving up.
  if (created >= 0) {
    ::close(created);
  } else if (errno != EEXIST) {
    problem = std::strerror(errno);
    return CannotWrite(errno) ? OpenResult::ReadOnly : OpenResult::Unreadable;
  }
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  // Turns an SQLite code into the result that picks the next step: Corrupt sets the file aside,
  // Busy tries again, ReadOnly reopens for reading. It takes the message from db_, so it must run
  // before the connection is closed or used again.
  const auto fail = [&](int code) {
    problem = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    const int primary = code & 0xFF;
    if (IsCorruption(code)) return OpenResult::Corrupt;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) return OpenResult::Busy;
    // SQLite may open a file it cannot write as read-only and still report success, so the
    // connection is asked too. The folder counts as well, since the WAL and its index are created
    // next to the file; errno is read only when access has failed.
    if (primary == SQLITE_READONLY || (db_ != nullptr && sqlite3_db_readonly(db_, "main") == 1) ||
        CannotWrite(::access(ParentPath(path_).c_str(), W_OK) == 0 ? 0 : errno))
      return OpenResult::ReadOnly;
    return OpenResult::Unreadable;
  };
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyMilliseconds);
  if (check != OpenResult::Ok) {
    std::string verdict;
    rc = QuickCheck(db_, verdict);
    if (rc != SQLITE_OK) return fail(rc);
    if (verdict != "ok") {
      problem = "integrity check failed";
      return OpenResult::Corrupt;
    }
  }
  // The first step that may alter an existing file, which is why the integrity checks stand above
  // it.
  if ((rc = Exec(db_, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return fail(rc);
  // Commits are synced by the store's syncer thread, checkpoints run there too.
  if ((rc = Exec(db_, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return fail(rc);
  // Together with the setting on the next line, this stops commits and closes on this connection
  // from running checkpoints, which are left to the syncer.
  if ((rc = Exec(db_, "PRAGMA wal_autocheckpoint=0")) != SQLITE_OK) return fail(rc);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  rc = Exec(db_,
            "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT "
            "NULL, value)");
  if (rc != SQLITE_OK) return fail(rc);
  // Stands for "nothing loaded yet" until LoadSaved stores a real version.
  savedVersion_ = -1;
  if (!LoadSaved(saved_)) return fail(sqlite3_errcode(db_));
  return OpenResult::Ok;
}

bool SqlitePrefs::LoadSaved(Entries& saved) const {
  // The version is read before the rows. If another process commits in between, the stored version
  // is older than the data and the next Refresh reloads once more; the other order would miss that
  // commit.
  long long version = -1;
  int rc = DataVersion(db_, version);
  if (rc != SQLITE_OK) return false;
  Entries loaded;
  rc = Run(
      db_, "SELECT key, kind, value FROM prefs", [](sqlite3_stmt*) {},
      [&](sqlite3_stmt* row) {
        const auto* keyText = sqlite3_column_text(row, 0);
        // sqlite3_column_text comes before sqlite3_column_bytes, so the length is that of the text
        // form. Using the length also keeps zero bytes inside a key.
        std::string key(reinterpret_cast<const char*>(keyText), sqlite3_column_bytes(row, 0));
        Value value;
        // Save writes the numeric value of Kind, and here 1 is read as Int and 2 as Float, so
        // those numbers are part of the file format.
        switch (sqlite3_column_int(row, 1)) {
          case 1: {
            const sqlite3_int64 raw = sqlite3_column_int64(row, 2);
            // A value such as 2147483648 would not fit the 32-bit integer, so its row is skipped
            // instead of being cut down to another number.
            if (raw < std::numeric_limits<std::int32_t>::min() ||
                raw > std::numeric_limits<std::int32_t>::max())
              return;  // not written by this store; ignore the row
            value.kind = Kind::Int;
            value.integer = static_cast<std::int32_t>(raw);
            break;
          }
          case 2:
            value.kind = Kind::Float;
            value.real = static_cast<float>(sqlite3_column_double(row, 2));
            break;
          default: {
            value.kind = Kind::String;
            const auto* text = sqlite3_column_text(row, 2);
            // A NULL column gives no text and leaves the string empty.
            if (text)
              value.text.assign(reinterpret_cast<const char*>(text), sqlite3_column_bytes(row, 2));
          }
        }
        loaded[std::move(key)] = std::move(value);
      });
  if (rc != SQLITE_OK) return false;
  // Replaced only after every row was read, so a failed reload leaves the caller's entries and
  // savedVersion_ as they were.
  saved = std::move(loaded);
  savedVersion_ = version;
  return true;
}

// Runs on each lookup but costs only one small query while nothing has changed. This connection's
// own commits do not change data_version, so Save has to update saved_ itself.
void SqlitePrefs::Refresh() const {
  if (db_ == nullptr) return;
  long long version = -1;
  const int rc = DataVersion(db_, version);
  // A failed look keeps the entries last read.
  if (rc == SQLITE_OK && version != savedVersion_) LoadSaved(saved_);
}

// The pending layer hides the saved one. After DeleteAll and SetInt("a", 1), "a" is found in
// pending_, while a saved "b" is reported missing although its row still exists. The pointer leads
// into one of the maps, so it is good only until the next lookup or change.
const SqlitePrefs::Value* SqlitePrefs::Find(std::string_view key) const {
  Refresh();
  if (const auto it = pending_.find(key); it != pending_.end())
    return it->second ? &*it->second : nullptr;
  if (clearPending_) return nullptr;
  const auto it = saved_.find(key);
  return it != saved_.end() ? &it->second : nullptr;
}

// A key of another kind counts as missing: after SetInt("n", 5), GetString("n", "x") gives "x",
// while HasKey("n") is still true.
const SqlitePrefs::Value* SqlitePrefs::Find(std::string_view key, Kind kind) const {
  const Value* value = Find(key);
  return value != nullptr && value->kind == kind ? value : nullptr;
}

std::string SqlitePrefs::GetString(std::string_view key, std::string_view fallback) const {
  const Value* value = Find(key, Kind::String);
  return value ? value->text : std::string(fallback);
}
std::int32_t SqlitePrefs::GetInt(std::string_view key, std::int32_t fallback) const {
  const Value* value = Find(key, Kind::Int);
  return value ? value->integer : fallback;
}
float SqlitePrefs::GetFloat(std::string_view key, float fallback) const {
  const Value* value = Find(key, Kind::Float);
  return value ? value->real : fallback;
}
bool SqlitePrefs::HasKey(std::string_view key) const { return Find(key) != nullptr; }

void SqlitePrefs::Put(std::string_view key, Value value) {
  pending_.insert_or_assign(std::string(key), std::move(value));
}
void SqlitePrefs::SetString(std::string_view key, std::string_view text) {
  // No kind is set here, so this relies on a new Value being of Kind::String.
  Value value;
  value.text = std::string(text);
  Put(key, std::move(value));
}
void SqlitePrefs::SetInt(std::string_view key, std::int32_t integer) {
  Value value;
  value.kind = Kind::Int;
  value.integer = integer;
  Put(key, std::move(value));
}
void SqlitePrefs::SetFloat(std::string_view key, float real) {
  Value value;
  value.kind = Kind::Float;
  value.real = real;
  Put(key, std::move(value));
}
void SqlitePrefs::DeleteKey(std::string_view key) {
  // An empty optional records the deletion. Just erasing the key from pending_ would let the saved
  // value show through again.
  pending_.insert_or_assign(std::string(key), std::nullopt);
}
void SqlitePrefs::DeleteAll() {
  // Earlier changes are dropped because the clear would wipe them anyway. Later ones gather in
  // pending_ and are written after the clear.
  pending_.clear();
  clearPending_ = true;
}

// Commits every pending change or none of them. On failure the pending layer is kept, so reads
// still see the changes and a later Save tries them again.
bool SqlitePrefs::Save() {
  if (pending_.empty() && !clearPending_) return true;
  if (readOnly_) {
    if (!reportedNotPersistent_)
      Log::Warning(std::string(kTag) +
                   "Preferences are kept in memory for this run: nothing is saved on this device.");
    reportedNotPersistent_ = true;
    return false;
  }
  if (db_ == nullptr) {
    if (!reportedNotPersistent_)
      Log::Error(std::string(kTag) +
                 "Preferences are not saved: the preference file is unavailable.");
    reportedNotPersistent_ = true;
    return false;
  }
  // Takes the write lock at the start, so a busy file fails here before any row has changed. Every
  // later step runs only while rc is SQLITE_OK.
  int rc = Exec(db_, "BEGIN IMMEDIATE");
  if (rc == SQLITE_OK && clearPending_) rc = Exec(db_, "DELETE FROM prefs");
  for (auto it = pending_.begin(); rc == SQLITE_OK && it != pending_.end(); ++it) {
    const std::string& key = it->first;
    if (!it->second) {
      rc = Run(
          db_, "DELETE FROM prefs WHERE key = ?1", [&](sqlite3_stmt* s) { BindText(s, 1, key); },
          [](sqlite3_stmt*) {});
      continue;
    }
    const Value& value = *it->second;
    rc = Run(
        db_, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)",
        [&](sqlite3_stmt* s) {
          BindText(s, 1, key);
          sqlite3_bind_int(s, 2, static_cast<int>(value.kind));
          switch (value.kind) {
            case Kind::String:
              BindText(s, 3, value.text);
              break;
            case Kind::Int:
              sqlite3_bind_int(s, 3, value.integer);
              break;
            case Kind::Float:
              // Each float fits a double exactly, so the cast in LoadSaved gives back the same
              // number.
              sqlite3_bind_double(s, 3, value.real);
              break;
          }
        },
        [](sqlite3_stmt*) {});
  }
  if (rc == SQLITE_OK) rc = Exec(db_, "COMMIT");
  if (rc != SQLITE_OK) {
    // Copied before the rollback, which would replace the connection's last error message.
    const std::string message = sqlite3_errmsg(db_);
    // Autocommit is on when BEGIN failed or SQLite has already rolled back by itself; a ROLLBACK
    // would then be an error.
    if (!sqlite3_get_autocommit(db_)) Exec(db_, "ROLLBACK");
    Log::Error(std::string(kTag) + "Could not save preferences (" + message + ").");
    return false;
  }
  // With synchronous=NORMAL a commit in WAL mode is not yet synced to disk, so the sync is
  // requested once the commit has succeeded.
  syncer_->Request();
  // What was just committed is what this store read last, plus its own changes; a commit by
  // another connection in between changes data_version and makes the next read reload.
  if (clearPending_) saved_.clear();
  for (auto& [key, value] : pending_) {
    if (value) {
      // Moving the value out is fine because pending_ is emptied right after the loop.
      saved_.insert_or_assign(key, std::move(*value));
    } else if (const auto found = saved_.find(key); found != saved_.end()) {
      saved_.erase(found);
    }
  }
  pending_.clear();
  clearPending_ = false;
  return true;
}

}  // namespace platform
