#pragma once
// The preference store on an SQLite file: one table "prefs" (key, kind, value), WAL journal. A
// completed Save survives a killed process at once, and a power cut once a thread of the store's
// own has synced the WAL right after it (SqliteWalSyncer): the caller never waits on a disk sync.
// Writes change memory at once and are written in one transaction by Save (only the keys this
// store changed, so another process's entries stay as they are). Every read first asks the
// database whether another connection committed since the last read (PRAGMA data_version) and
// reloads the saved entries when one did; this store's unsaved writes and deletions are laid over
// them, so they win until saved.
// An existing file is checked on a read-only connection before anything is changed. One that is
// not a database or fails its integrity check is moved aside, exactly as found, to
// "<path>.corrupt" (with its journal files) and an empty store is created in its place; a file
// that cannot be opened at all is left untouched and the store runs empty in memory for this run
// (Save then returns false). Both are logged as errors. Opening, creating (mode 0600), checking
// and switching the journal mode happen under a lock file beside it ("<path>.lock"), so that a
// process never takes the file another one is creating for a damaged one; a busy file is retried.
//
// Access::ReadOnly (a data folder that cannot be written; also taken when the file cannot be
// opened for writing because its folder is read-only) reads every saved value and keeps writes in
// memory for the run: reads see them, Save keeps them and returns false (logged once, as a
// warning). Access::Memory reads nothing and keeps everything in memory.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/linux/sqlite_wal_syncer.h"
#include "base/prefs.h"

struct sqlite3;

namespace platform {

class SqlitePrefs final : public Prefs {
 public:
  enum class Access { ReadWrite, ReadOnly, Memory };
  explicit SqlitePrefs(std::string path, Access access = Access::ReadWrite);
  ~SqlitePrefs() override;
  SqlitePrefs(const SqlitePrefs&) = delete;
  SqlitePrefs& operator=(const SqlitePrefs&) = delete;

  const std::string& Path() const { return path_; }
  // False when nothing will be saved (the file could not be opened, or is read-only).
  bool IsPersistent() const { return db_ != nullptr && !readOnly_; }
  bool IsReadOnly() const { return readOnly_; }
  // Blocks until every save so far is durable (for tests and benchmarks).
  void WaitUntilDurable();

  std::string GetString(std::string_view key, std::string_view fallback = "") const override;
  std::int32_t GetInt(std::string_view key, std::int32_t fallback = 0) const override;
  float GetFloat(std::string_view key, float fallback = 0) const override;
  void SetString(std::string_view key, std::string_view value) override;
  void SetInt(std::string_view key, std::int32_t value) override;
  void SetFloat(std::string_view key, float value) override;
  bool HasKey(std::string_view key) const override;
  void DeleteKey(std::string_view key) override;
  void DeleteAll() override;
  bool Save() override;

 private:
  enum class Kind { String = 0, Int = 1, Float = 2 };
  struct Value {
    Kind kind = Kind::String;
    std::string text;
    std::int32_t integer = 0;
    float real = 0;
  };
  enum class OpenResult { Ok, Corrupt, Unreadable, Busy, ReadOnly, Unknown };
  using Entries = std::map<std::string, Value, std::less<>>;

  OpenResult CheckExistingFile(std::string& problem) const;
  OpenResult OpenAndLoad(std::string& problem);
  OpenResult OpenAndLoadRetrying(std::string& problem);
  void OpenWritable();
  // Opens the file for reading only and loads it; false (logged) when it cannot be read.
  bool OpenReadOnly();
  void CloseDatabase();
  // Reloads the saved entries when another connection committed since the last look.
  void Refresh() const;
  bool LoadSaved(Entries& saved) const;
  void Put(std::string_view key, Value value);
  const Value* Find(std::string_view key) const;
  const Value* Find(std::string_view key, Kind kind) const;

  std::string path_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<SqliteWalSyncer> syncer_;  // while the file is open for writing
  mutable Entries saved_;                    // the database as last read
  mutable long long savedVersion_ = -1;      // its data_version then
  // Unsaved changes: a value to write, or nothing for a deletion.
  std::map<std::string, std::optional<Value>, std::less<>> pending_;
  bool clearPending_ = false;  // DeleteAll since the last save
  bool readOnly_ = false;
  bool reportedNotPersistent_ = false;
};

}  // namespace platform
