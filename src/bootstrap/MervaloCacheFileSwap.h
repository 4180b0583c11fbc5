#pragma once
// The replace-with-rollback step of the on-disk caches: a file already written (and fsynced)
// under a temporary name takes the place of the active file, with no instant at which the active
// name is missing.
//
// PromoteCacheFile restores an orphaned backup first (RestoreCacheFile), deletes a
// "<active>.bak" left from before, gives the active file a second name "<active>.bak" (a hard
// link, or a copy), renames the temporary file over the active one in one atomic step, fsyncs the
// folder and deletes the backup. If that rename, that sync or that deletion fails, the backup is
// renamed back over the active name (or, when there was no active file, the target is deleted)
// and the same error is raised again; errors of the steps before pass to the caller without
// rollback. A process killed at any instant leaves the old or the new file under the active name.
// Raises platform::FileError.
//
// RestoreCacheFile puts "<active>.bak" back under the active name when only the backup exists (a
// swap interrupted by an older build); it answers whether an active file exists and never raises.

#include <string>

namespace Mervalo::Client::RemoteContent {

void PromoteCacheFile(const std::string& tempPath, const std::string& activePath);
bool RestoreCacheFile(const std::string& activePath);

}  // namespace Mervalo::Client::RemoteContent
