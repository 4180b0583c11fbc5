#pragma once
// The replace-with-rollback step of the on-disk caches: a file already written (and fsynced)
// under a temporary name takes the place of the active file, with no instant at which the active
// name is missing.
//
// Swaps of one folder run one at a time across processes: a MervaloCacheSwapLock holds an
// exclusive flock on "<folder>/swap.lock" for its life, and a promotion holds it from the moment
// it writes its temporary file until the new file is in place, since the temporary names are
// fixed and shared by every process on the folder. Readers take no lock: a file is only ever
// replaced whole by a rename, and what they read they verify.
//
// PromoteCacheFile restores an orphaned backup first, deletes a "<active>.bak" left from before,
// gives the active file a second name "<active>.bak" (a hard link, or a copy), renames the
// temporary file over the active one in one atomic step, fsyncs the folder and deletes the
// backup. If that rename, that sync or that deletion fails, the backup is renamed back over the
// active name (or, when there was no active file, the target is deleted) and the same error is
// raised again; errors of the steps before pass to the caller without rollback. A process killed
// at any instant leaves the old or the new file under the active name. Raises
// platform::FileError.
//
// RestoreCacheFile puts "<active>.bak" back under the active name when only the backup exists (a
// swap interrupted by an older build); it answers whether an active file exists and never raises.
// Without a lock argument it takes the folder's lock itself, and only when there is a backup to
// restore.

#include <string>

#include "base/file_lock.h"

namespace Mervalo::Client::RemoteContent {

class MervaloCacheSwapLock {
 public:
  static constexpr const char* LockFileName = "swap.lock";
  // Blocks until the folder's lock is free. Raises platform::FileError when it cannot be taken.
  explicit MervaloCacheSwapLock(const std::string& folder);

 private:
  platform::FileLock lock_;
};

// Both paths lie in the folder whose lock the caller holds.
void PromoteCacheFile(const MervaloCacheSwapLock& held, const std::string& tempPath,
                      const std::string& activePath);
bool RestoreCacheFile(const MervaloCacheSwapLock& held, const std::string& activePath);
bool RestoreCacheFile(const std::string& activePath);

}  // namespace Mervalo::Client::RemoteContent
