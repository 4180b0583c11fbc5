#include "bootstrap/MervaloRemoteManifestCache.h"

#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/file_worker.h"
#include "base/files.h"
#include "base/log.h"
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

namespace {

// Whether the last promotion succeeded; read and written by the file worker's jobs only, in order.
bool& LastPromotionSucceeded() {
  static bool succeeded = false;
  return succeeded;
}

// Runs `job` on the file worker. When it ran at once, `error` is its result; when it was queued,
// the call counts as done and a failure is logged as `failure` once known.
bool RunOnFileWorker(std::function<std::string()> job, std::string_view failure,
                     std::string& error) {
  // The result, and whether the job was queued (its failure is then logged here).
  auto result = std::make_shared<std::pair<std::string, bool>>();
  const bool ranHere = platform::FileWorker::Shared().Post(
      std::move(job), [result, failure = std::string(failure)](const std::string& got) {
        result->first = got;
        if (result->second && !got.empty()) platform::Log::Warning(failure + got);
      });
  result->second = !ranHere;
  if (!ranHere) return true;
  error = result->first;
  return error.empty();
}

}  // namespace

// The write, its sync and the swap run on the file worker, so the frame never waits on the disk.
bool MervaloRemoteManifestCache::PromoteVerifiedManifestJson(std::string_view envelopeJson,
                                                             std::string& error) {
  error.clear();
  const std::string directory = ResolveCacheDirectory();
  return RunOnFileWorker(
      [directory, json = std::string(envelopeJson)]() -> std::string {
        LastPromotionSucceeded() = false;
        platform::CreateDirectories(directory);
        const MervaloCacheSwapLock lock(directory);
        const std::string tempPath = platform::JoinPath(directory, TempManifestFileName);
        platform::WriteFileDurable(tempPath, json);
        PromoteCacheFile(lock, tempPath, platform::JoinPath(directory, ActiveManifestFileName));
        LastPromotionSucceeded() = true;
        return "";
      },
      "[MervaloRemoteBootstrap] Verified manifest could not be cached: ", error);
}

bool MervaloRemoteManifestCache::PromoteActiveToLastKnownGood(std::string& error) {
  error.clear();
  const std::string directory = ResolveCacheDirectory();
  return RunOnFileWorker(
      [directory]() -> std::string {
        // Queued after a promotion that failed, the active file is an older one: never copied.
        if (platform::FileWorker::Shared().Started() && !LastPromotionSucceeded()) return "";
        platform::CreateDirectories(directory);
        const MervaloCacheSwapLock lock(directory);
        const std::string activePath = platform::JoinPath(directory, ActiveManifestFileName);
        if (!RestoreCacheFile(lock, activePath)) return "Active manifest does not exist.";
        platform::ReplaceFileDurable(platform::JoinPath(directory, LastKnownGoodManifestFileName),
                                     platform::ReadFileBytes(activePath, MaxManifestBytes));
        return "";
      },
      "[MervaloRemoteBootstrap] Active manifest could not be promoted to last-known-good: ", error);
}

bool MervaloRemoteManifestCache::TryReadLastKnownGoodManifestJson(std::string& envelopeJson,
                                                                  std::string& error) {
  envelopeJson.clear();
  error.clear();
  platform::FileWorker::Shared().Flush();  // a copy still queued is read once written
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
