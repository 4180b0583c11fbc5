#include "bootstrap/MervaloHotUpdateLoader.h"

#include <exception>
#include <memory>
#include <utility>

#include "base/crypto.h"
#include "base/file_worker.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "bootstrap/MervaloCacheFileSwap.h"
#include "bootstrap/MervaloLoaderSupport.h"
#include "bootstrap/MervaloModuleLoadMarker.h"
#include "bootstrap/MervaloRemoteManifestPayloadWriter.h"

namespace Mervalo::Client::RemoteContent {

namespace Text = platform::Text;

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The active hash file holds a byte-order mark and 64 hexadecimal digits; more is not ours.
constexpr std::size_t kHashFileMaxBytes = 4096;

// The module loaded and entered in this process; never reset outside tests.
struct SessionState {
  bool hasLoaded = false;
  std::string loadedHash;
  std::shared_ptr<const platform::LoadedCodeModule> loadedAssembly;
};

SessionState& Session() {
  static SessionState state;
  return state;
}

int FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void Warn(const std::string& text) { platform::Log::Warning("[MervaloHotUpdateLoader] " + text); }

}  // namespace

MervaloHotUpdateLoader::MervaloHotUpdateLoader(float requestTimeoutSeconds)
    : requestTimeoutSeconds_(ClampLoaderTimeout(requestTimeoutSeconds)) {}

bool MervaloHotUpdateLoader::HasLoadedThisSession() { return Session().hasLoaded; }
const std::string& MervaloHotUpdateLoader::LoadedHashThisSession() { return Session().loadedHash; }
std::shared_ptr<const platform::LoadedCodeModule> MervaloHotUpdateLoader::LoadedAssembly() {
  return Session().loadedAssembly;
}
void MervaloHotUpdateLoader::ResetSessionForTests() {
  Session() = SessionState{};
  MervaloModuleLoadMarker::ResetForTests();
}

engine::Routine MervaloHotUpdateLoader::LoadFromManifestRoutine(
    const MervaloRemoteManifestPayload* payload, Completion onCompleted) const {
  return Run(CopyOfPayload(payload), requestTimeoutSeconds_, std::move(onCompleted));
}

engine::Routine MervaloHotUpdateLoader::Run(std::optional<MervaloRemoteManifestPayload> payload,
                                            float timeoutSeconds, Completion onCompleted) {
  if (!payload) {
    onCompleted(true, "No manifest payload.");
    co_return;
  }
  const std::string url = Text::Trim(payload->hotUpdateDllUrl);
  const std::string hash = Text::Trim(payload->hotUpdateHash);
  if (url.empty() && hash.empty()) {
    onCompleted(true, "No HotUpdate DLL configured.");
    co_return;
  }
  if (url.empty() || !IsSha256Hex(hash)) {
    onCompleted(false, "HotUpdate manifest fields are incomplete or invalid.");
    co_return;
  }

  if (Session().hasLoaded) {
    auto cachedForNextLaunch = std::make_shared<bool>(false);
    co_await DownloadVerifyPromoteAndLoadRoutine(nullptr, url, hash, timeoutSeconds,
                                                 cachedForNextLaunch);
    if (hash == Session().loadedHash)
      onCompleted(true, "HotUpdate DLL already loaded this session.");
    else if (*cachedForNextLaunch)
      onCompleted(false, "HotUpdate DLL differs from loaded session; cached for next cold launch.");
    else
      onCompleted(false, "HotUpdate DLL differs from loaded session and could not be cached.");
    co_return;
  }

  // A module that ended an earlier launch while loading is neither fetched nor loaded again: the
  // boot falls back to the last-known-good manifest's module, or blocks with this text.
  if (MervaloModuleLoadMarker::IsRefused(hash)) {
    onCompleted(false, RefusedModuleMessage);
    co_return;
  }
  auto remoteLoaded = std::make_shared<bool>(false);
  co_await DownloadVerifyPromoteAndLoadRoutine(&*payload, url, hash, timeoutSeconds, remoteLoaded);
  if (*remoteLoaded) {
    onCompleted(true, "HotUpdate DLL loaded.");
    co_return;
  }
  std::string error;
  if (TryLoadActiveDll(*payload, hash, error))
    onCompleted(true, "Using cached HotUpdate DLL.");
  else
    onCompleted(false, error);
}

// With a payload: download, check, load and enter, cache. Without: download, check, cache.
engine::Routine MervaloHotUpdateLoader::DownloadVerifyPromoteAndLoadRoutine(
    const MervaloRemoteManifestPayload* payload, std::string dllUrl, std::string expectedHash,
    float timeoutSeconds, Flag succeeded) {
  *succeeded = false;
  auto get = StartLoaderGet(dllUrl, timeoutSeconds, {}, kLoaderFileMaxBytes);
  co_await WaitForLoaderGet(get);
  if (!get->HasBody()) {
    Warn("HotUpdate DLL request failed: " + get->response.error);
    co_return;
  }
  const std::string bytes = std::move(get->response.body);
  // Nothing downloaded reaches the platform loader before this check.
  if (!HashMatches(bytes, expectedHash)) {
    Warn("HotUpdate DLL hash mismatch.");
    co_return;
  }
  std::string error;
  if (payload != nullptr && !TryLoadAssembly(bytes, *payload, expectedHash, error)) {
    Warn("HotUpdate DLL load failed: " + error);
    co_return;
  }
  if (!TryCacheVerifiedDllBytes(bytes, expectedHash, error)) {
    Warn("HotUpdate DLL cache promotion failed: " + error);
    // A module that is loaded and entered stays the one in use, cached or not.
    if (payload == nullptr) co_return;
  }
  *succeeded = true;
}

bool MervaloHotUpdateLoader::TryLoadActiveDll(const MervaloRemoteManifestPayload& payload,
                                              const std::string& expectedHash, std::string& error) {
  error.clear();
  platform::FileWorker::Shared().Flush();  // a promotion still queued is read once written
  try {
    const std::string directory = ResolveCacheDirectory();
    const std::string hashPath = ResolveHashDllPath(directory, expectedHash);
    if (platform::FileExists(hashPath)) {
      const std::string bytes = platform::ReadFileBytes(hashPath, kLoaderFileMaxBytes);
      if (!HashMatches(bytes, expectedHash)) {
        error = "Cached HotUpdate DLL hash verification failed.";
        return false;
      }
      return TryLoadAssembly(bytes, payload, expectedHash, error);
    }
    const std::string activePath = platform::JoinPath(directory, ActiveDllFileName);
    const std::string activeHashPath = platform::JoinPath(directory, ActiveHashFileName);
    if (RestoreCacheFile(activePath) && platform::FileExists(activeHashPath)) {
      const std::string recorded =
          Text::Trim(platform::ReadTextFile(activeHashPath, kHashFileMaxBytes));
      if (recorded != expectedHash) {
        error = "Cached HotUpdate DLL does not match the manifest hash.";
        return false;
      }
      const std::string bytes = platform::ReadFileBytes(activePath, kLoaderFileMaxBytes);
      if (!HashMatches(bytes, expectedHash)) {
        error = "Cached HotUpdate DLL hash verification failed.";
        return false;
      }
      return TryLoadAssembly(bytes, payload, expectedHash, error);
    }
    error = "No cached HotUpdate DLL is available.";
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

bool MervaloHotUpdateLoader::TryLoadAssembly(std::string_view dllBytes,
                                             const MervaloRemoteManifestPayload& payload,
                                             const std::string& expectedHash, std::string& error) {
  error.clear();
  SessionState& session = Session();
  if (session.hasLoaded) {
    if (expectedHash == session.loadedHash) return true;
    error = "A different HotUpdate DLL is already loaded this session.";
    return false;
  }
  if (MervaloModuleLoadMarker::IsRefused(expectedHash)) {
    error = RefusedModuleMessage;
    return false;
  }
  // Marked until the entry has returned: a launch after a load that ended the process skips it.
  MervaloModuleLoadMarker::Begin(expectedHash);
  try {
    session.loadedAssembly = platform::CodeModuleLoader::Current().LoadModule(dllBytes);
    if (!TryInvokeEntrypoint(payload, error)) {
      session.loadedAssembly.reset();
      MervaloModuleLoadMarker::End(expectedHash, false);
      return false;
    }
    session.hasLoaded = true;
    session.loadedHash = expectedHash;
    MervaloModuleLoadMarker::End(expectedHash, true);
    return true;
  } catch (const std::exception& e) {
    error = e.what();
  } catch (...) {
    error = "The code module raised an unknown error.";
  }
  session.loadedAssembly.reset();
  MervaloModuleLoadMarker::End(expectedHash, false);
  return false;
}

bool MervaloHotUpdateLoader::TryInvokeEntrypoint(const MervaloRemoteManifestPayload& payload,
                                                 std::string& error) {
  const std::string typeName = Text::Trim(payload.hotUpdateEntryType);
  const std::string methodName = Text::Trim(payload.hotUpdateEntryMethod);
  if (typeName.empty() || methodName.empty()) return true;
  const platform::LoadedCodeModule& module = *Session().loadedAssembly;
  const platform::CodeModuleType* type = module.FindType(typeName);
  if (type == nullptr) {
    error = "HotUpdate entry type was not found: " + typeName;
    return false;
  }
  // Raises for an overloaded name; TryLoadAssembly reports it.
  const platform::CodeModuleMethod* method =
      platform::LoadedCodeModule::FindStaticMethod(*type, methodName);
  if (method == nullptr) {
    error = "HotUpdate entry method was not found: " + typeName + "." + methodName;
    return false;
  }
  if (method->parameters == platform::CodeModuleParameters::None && method->callNoArgs) {
    method->callNoArgs();
    return true;
  }
  if (method->parameters == platform::CodeModuleParameters::OneString && method->callString) {
    method->callString(WriteMervaloRemoteManifestPayload(payload));
    return true;
  }
  error = "HotUpdate entry method must be static with no args or one string arg: " + typeName +
          "." + methodName;
  return false;
}

bool MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(std::string_view bytes,
                                                      const std::string& expectedHash,
                                                      std::string& error) {
  if (!HashMatches(bytes, expectedHash)) {
    error = "HotUpdate DLL hash verification failed.";
    return false;
  }
  return PromoteActive(bytes, expectedHash, error);
}

bool MervaloHotUpdateLoader::PromoteActive(std::string_view bytes, const std::string& expectedHash,
                                           std::string& error) {
  error.clear();
  // The writes, their syncs and the swaps run on the file worker, so the frame never waits on the
  // disk; once it is started this gives true when queued and a failure is logged when known.
  // The result, and whether the job was queued (its failure is then logged here, not by the
  // caller).
  auto result = std::make_shared<std::pair<std::string, bool>>();
  const bool ranHere = platform::FileWorker::Shared().Post(
      [directory = ResolveCacheDirectory(), bytes = std::string(bytes), expectedHash] {
        platform::CreateDirectories(directory);
        const MervaloCacheSwapLock lock(directory);
        const std::string tempPath = platform::JoinPath(directory, TempDllFileName);
        const std::string hashPath = ResolveHashDllPath(directory, expectedHash);
        const std::string hashTempPath = hashPath + ".tmp";
        platform::WriteFileDurable(tempPath, bytes);
        platform::WriteFileDurable(hashTempPath, bytes);
        PromoteCacheFile(lock, hashTempPath, hashPath);
        PromoteCacheFile(lock, tempPath, platform::JoinPath(directory, ActiveDllFileName));
        platform::ReplaceFileDurable(platform::JoinPath(directory, ActiveHashFileName),
                                     std::string(kByteOrderMark) + expectedHash);
        return std::string();
      },
      [result](const std::string& got) {
        result->first = got;
        if (result->second && !got.empty()) Warn("HotUpdate DLL cache promotion failed: " + got);
      });
  result->second = !ranHere;
  if (!ranHere) return true;
  error = result->first;
  return error.empty();
}

std::string MervaloHotUpdateLoader::ComputeSha256Hex(std::string_view bytes) {
  return platform::ToHexLower(platform::Sha256(bytes));
}

bool MervaloHotUpdateLoader::IsSha256Hex(std::string_view value) {
  if (value.size() != 2 * Sha256ByteLength) return false;
  for (const char c : value)
    if (FromHex(c) < 0) return false;
  return true;
}

bool MervaloHotUpdateLoader::HashMatches(std::string_view bytes, const std::string& expectedHash) {
  if (!IsSha256Hex(expectedHash)) return false;
  platform::Bytes expected(Sha256ByteLength);
  for (int i = 0; i < Sha256ByteLength; ++i)
    expected[i] = static_cast<std::uint8_t>(FromHex(expectedHash[2 * i]) * 16 +
                                            FromHex(expectedHash[2 * i + 1]));
  return platform::FixedTimeEquals(platform::Sha256(bytes), expected);
}

std::string MervaloHotUpdateLoader::ResolveCacheDirectory() {
  return platform::JoinPath(platform::PersistentDataPath(), DirectoryName);
}

std::string MervaloHotUpdateLoader::EnsureCacheDirectory() {
  std::string directory = ResolveCacheDirectory();
  platform::CreateDirectories(directory);
  return directory;
}

std::string MervaloHotUpdateLoader::ResolveHashDllPath(const std::string& directory,
                                                       const std::string& expectedHash) {
  return platform::JoinPath(directory, std::string(HashDllPrefix) + expectedHash + HashDllSuffix);
}

}  // namespace Mervalo::Client::RemoteContent
