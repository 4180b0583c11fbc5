#include "bootstrap/MervaloRemoteManifestCache.h"

#include <exception>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "bootstrap/MervaloCacheFileSwap.h"

namespace Mervalo::Client::RemoteContent {

std::string MervaloRemoteManifestCache::ResolveCacheDirectory() {
  return platform::JoinPath(platform::PersistentDataPath(), DirectoryName);
}

std::string MervaloRemoteManifestCache::EnsureCacheDirectory() {
  std::string directory = ResolveCacheDirectory();
  platform::CreateDirectories(directory);
  return directory;
}

bool MervaloRemoteManifestCache::PromoteVerifiedManifestJson(std::string_view envelopeJson,
                                                             std::string& error) {
  error.clear();
  try {
    const std::string directory = EnsureCacheDirectory();
    const MervaloCacheSwapLock lock(directory);
    const std::string tempPath = platform::JoinPath(directory, TempManifestFileName);
    platform::WriteFileDurable(tempPath, envelopeJson);
    PromoteCacheFile(lock, tempPath, platform::JoinPath(directory, ActiveManifestFileName));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool MervaloRemoteManifestCache::PromoteActiveToLastKnownGood(std::string& error) {
  error.clear();
  try {
    const std::string directory = EnsureCacheDirectory();
    const MervaloCacheSwapLock lock(directory);
    const std::string activePath = platform::JoinPath(directory, ActiveManifestFileName);
    if (!RestoreCacheFile(lock, activePath)) {
      error = "Active manifest does not exist.";
      return false;
    }
    platform::ReplaceFileDurable(platform::JoinPath(directory, LastKnownGoodManifestFileName),
                                 platform::ReadFileBytes(activePath, MaxManifestBytes));
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool MervaloRemoteManifestCache::TryReadLastKnownGoodManifestJson(std::string& envelopeJson,
                                                                  std::string& error) {
  envelopeJson.clear();
  error.clear();
  try {
    const std::string path =
        platform::JoinPath(ResolveCacheDirectory(), LastKnownGoodManifestFileName);
    if (!platform::FileExists(path)) {
      error = "Last-known-good manifest does not exist.";
      return false;
    }
    std::string text = platform::ReadTextFile(path, MaxManifestBytes);
    if (platform::Text::IsBlank(text)) return false;
    envelopeJson = std::move(text);
    return true;
  } catch (const std::exception& e) {
    envelopeJson.clear();
    error = e.what();
    return false;
  }
}

}  // namespace Mervalo::Client::RemoteContent
