#pragma once
// The replace-with-rollback step of the on-disk caches: a file already written (and fsynced)
// under a temporary name takes the place of the active file.
//
// Deletes a "<active>.bak" left from before, moves the active file aside to it, moves the
// temporary file into place, fsyncs the folder and deletes the backup. If that move, that sync
// or that deletion fails, the target is deleted, the backup is moved back and the same error is
// raised again; errors of the first two steps pass to the caller without rollback. Raises
// platform::FileError.

#include <string>

namespace Mervalo::Client::RemoteContent {

void PromoteCacheFile(const std::string& tempPath, const std::string& activePath);

}  // namespace Mervalo::Client::RemoteContent
