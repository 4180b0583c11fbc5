#pragma once
// The credential store on Linux: one JSON object of strings in "<folder>/credentials.json",
// where the folder is created with mode 0700 (and narrowed to it when found wider) and the file
// has mode 0600. Safe for several processes on one folder: every change holds an exclusive flock
// on "<folder>/credentials.lock" while it reads the file, changes it and rewrites it atomically
// (a temporary file with a unique name in the same folder is written, flushed with fsync, renamed
// over the old one, and the folder is synced). A writer removes only its own temporary file;
// temporaries older than an hour (left by a writer that died) are swept. Symbolic links in place
// of the file are not followed.
//
// Reads take no lock: the file is only ever replaced whole. A file that cannot be trusted
// (malformed, not a regular file, a link) reads as empty (logged once, without its contents) and
// is replaced by the next write. A file that exists but cannot be read (an I/O or permission
// error) also reads as empty, but a Write or Delete then fails (false) and leaves it as it is, so
// no change ever drops the entries it could not read. A file of another user, or one that others
// can write, is not trusted either.
//
// Changes run on the file worker (base/file_worker.h), in order. Once it is started (the shell),
// Write and Delete give true when the change is queued, and reads in this process see it at once;
// a change that then fails is logged and dropped (reads see the file again).
//
// Access::ReadOnly (a data folder that cannot be written) reads the file and keeps changes in
// memory for the run, where later reads find them; Access::Memory reads no file. Either way Write
// and Delete succeed, and the first of them logs once, as a warning, that nothing is saved.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "base/credentials.h"

namespace platform {

class FileCredentialStore final : public CredentialStore {
 public:
  enum class Access { ReadWrite, ReadOnly, Memory };
  // `folder` is the private directory that holds the file.
  explicit FileCredentialStore(std::string folder, Access access = Access::ReadWrite);

  std::optional<std::string> Read(std::string_view key) const override;
  bool Write(std::string_view key, std::string_view value) override;
  bool Delete(std::string_view key) override;

  std::string FilePath() const { return folder_ + "/credentials.json"; }
  std::string LockPath() const { return folder_ + "/credentials.lock"; }

 private:
  using Entries = std::map<std::string, std::string, std::less<>>;
  enum class LoadResult { Ok, Untrusted, Failed };
  LoadResult Load(Entries& entries) const;
  bool Store(const Entries& entries);
  bool EnsureFolder();
  // Runs `change` on the entries under the lock; it answers whether anything changed.
  bool Modify(const std::function<bool(Entries&)>& change);

  // A change kept in memory (ReadOnly, Memory): a value, or nothing for a deletion.
  bool Keep(std::string_view key, std::optional<std::string> value);

  // Posts `change` (as Write or Delete makes it) to the file worker; `value` is what reads see
  // until it is done.
  bool Change(std::string_view key, std::optional<std::string> value,
              std::function<bool(Entries&)> change);

  std::string folder_;
  Access access_;
  // Changes queued on the file worker: what reads see for the key, and the change's number.
  std::map<std::string, std::pair<std::optional<std::string>, std::uint64_t>, std::less<>> queued_;
  std::uint64_t changes_ = 0;
  std::map<std::string, std::optional<std::string>, std::less<>> kept_;
  bool reportedKept_ = false;
  mutable std::atomic<bool> reportedUnreadable_{false};  // set by the worker's jobs too
};

}  // namespace platform
