#include "bootstrap/MervaloCacheFileSwap.h"

#include "platform/files.h"

namespace Mervalo::Client::RemoteContent {

void PromoteCacheFile(const std::string& tempPath, const std::string& activePath) {
  const std::string backupPath = activePath + ".bak";
  const std::string directory = platform::ParentPath(activePath);
  platform::DeleteFileIfExists(backupPath);
  if (platform::FileExists(activePath)) platform::MoveFile(activePath, backupPath);
  try {
    platform::MoveFile(tempPath, activePath);
    platform::SyncDirectory(directory);
    platform::DeleteFileIfExists(backupPath);
  } catch (...) {
    // Put the previous file back; the original failure is what the caller hears about.
    try {
      platform::DeleteFileIfExists(activePath);
      if (platform::FileExists(backupPath)) platform::MoveFile(backupPath, activePath);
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
