#include "bootstrap/MervaloCacheFileSwap.h"

#include <cstring>

#include "base/files.h"

namespace Mervalo::Client::RemoteContent {
namespace {

std::string BackupPath(const std::string& activePath) { return activePath + ".bak"; }

}  // namespace

MervaloCacheSwapLock::MervaloCacheSwapLock(const std::string& folder)
    : lock_(platform::JoinPath(folder, LockFileName)) {
  if (!lock_.Held())
    throw platform::FileError("File lock failed for '" + platform::JoinPath(folder, LockFileName) +
                              "': " + std::strerror(lock_.Error()));
}

bool RestoreCacheFile(const MervaloCacheSwapLock&, const std::string& activePath) {
  try {
    if (platform::FileExists(activePath)) return true;
    const std::string backupPath = BackupPath(activePath);
    if (!platform::FileExists(backupPath)) return false;
    platform::RenameOver(backupPath, activePath);
    platform::SyncDirectory(platform::ParentPath(activePath));
    return true;
  } catch (const platform::FileError&) {
    return platform::FileExists(activePath);
  }
}

bool RestoreCacheFile(const std::string& activePath) {
  if (platform::FileExists(activePath)) return true;
  if (!platform::FileExists(BackupPath(activePath))) return false;
  try {
    // Checked again under the lock: a swap in another process may have restored it meanwhile.
    const MervaloCacheSwapLock lock(platform::ParentPath(activePath));
    return RestoreCacheFile(lock, activePath);
  } catch (const platform::FileError&) {
    return platform::FileExists(activePath);
  }
}

void PromoteCacheFile(const MervaloCacheSwapLock& held, const std::string& tempPath,
                      const std::string& activePath) {
  const std::string backupPath = BackupPath(activePath);
  const std::string directory = platform::ParentPath(activePath);
  const bool hadActive = RestoreCacheFile(held, activePath);
  platform::DeleteFileIfExists(backupPath);
  if (hadActive) platform::LinkOrCopyFile(activePath, backupPath);
  try {
    platform::RenameOver(tempPath, activePath);
    platform::SyncDirectory(directory);
    platform::DeleteFileIfExists(backupPath);
  } catch (...) {
    // Put the previous file back; the original failure is what the caller hears about.
    try {
      if (platform::FileExists(backupPath)) {
        platform::RenameOver(backupPath, activePath);
        // Renaming a link over another name of the same file changes nothing: drop it.
        platform::DeleteFileIfExists(backupPath);
      } else if (!hadActive) {
        platform::DeleteFileIfExists(activePath);
      }
      platform::SyncDirectory(directory);
    } catch (...) {
    }
    throw;
  }
  // The new file is in place and durable; syncing the backup's deletion is only tidiness.
  try {
    platform::SyncDirectory(directory);
  } catch (const platform::FileError&) {
  }
}

}  // namespace Mervalo::Client::RemoteContent
