#pragma once
// Downloads the code module a manifest names, checks it, loads it, enters it and caches it.
//
// LoadFromManifestRoutine (payload, onCompleted) reports once (success, message):
//   (true, "No manifest payload.") / (true, "No HotUpdate DLL configured.")  nothing to do
//   (false, "HotUpdate manifest fields are incomplete or invalid.")  a url without a hash, a
//       hash without a url, or a hash that is not 64 lower-case hexadecimal digits
//   (true, "HotUpdate DLL loaded.")  downloaded, SHA-256 equal to the manifest's hash (checked
//       in constant time before a single byte reaches the platform loader), loaded and entered;
//       a module that entered but could not be cached still counts as loaded (warning logged)
//   (true, "Using cached HotUpdate DLL.")  the download path failed (each failure is a warning
//       "[MervaloHotUpdateLoader] HotUpdate DLL ...") and a cached copy of that hash, checked
//       again, loaded; otherwise (false, the cached load's error)
//   (false, RefusedModuleMessage)  that hash ended an earlier launch while it was loading
//       (MervaloModuleLoadMarker.h); it is neither downloaded nor loaded
// At most one module is loaded per process. Once one is in, a later manifest is downloaded,
// checked and cached only: the same hash answers (true, "HotUpdate DLL already loaded this
// session."), another (false, "HotUpdate DLL differs from loaded session; cached for next cold
// launch.") or (false, "HotUpdate DLL differs from loaded session and could not be cached.").
//
// Entry: the payload's trimmed hotUpdateEntryType and hotUpdateEntryMethod name a type of the
// module's descriptor table and one of its static methods, called with no argument or with the
// payload as compact JSON (MervaloRemoteManifestPayloadWriter.h). Blank names call nothing.
//
// Cache under <persistent data>/hot-update: "HotUpdate.<hash>.dll" per hash (never deleted),
// "HotUpdate.active.dll" and "HotUpdate.active.sha256" (byte-order mark + the hash). Each file is
// written under a temporary name, fsynced and swapped in with a rollback copy
// (MervaloCacheFileSwap.h); the hash file is replaced atomically. A promotion holds the folder's
// swap lock throughout, so processes sharing the data folder cache one module at a time and the
// active file and hash file always come from one promotion. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "backend/MervaloRemoteManifestPayload.h"
#include "engine/routine.h"
#include "platform/code_module.h"

namespace Mervalo::Client::RemoteContent {

class MervaloHotUpdateLoader final {
 public:
  static constexpr const char* DirectoryName = "hot-update";
  static constexpr const char* TempDllFileName = "HotUpdate.tmp.dll";
  static constexpr const char* ActiveDllFileName = "HotUpdate.active.dll";
  static constexpr const char* ActiveHashFileName = "HotUpdate.active.sha256";
  static constexpr const char* HashDllPrefix = "HotUpdate.";
  static constexpr const char* HashDllSuffix = ".dll";
  static constexpr int Sha256ByteLength = 32;
  static constexpr const char* RefusedModuleMessage =
      "HotUpdate DLL ended the app while loading at an earlier launch; it is not loaded again "
      "until the manifest names another module.";

  using Completion = std::function<void(bool success, const std::string& message)>;

  // A time-out below 1 second becomes 1.
  explicit MervaloHotUpdateLoader(float requestTimeoutSeconds);

  float requestTimeoutSeconds() const { return requestTimeoutSeconds_; }

  // `payload` may be nullptr; it is copied when the routine starts.
  engine::Routine LoadFromManifestRoutine(const MervaloRemoteManifestPayload* payload,
                                          Completion onCompleted) const;

  static std::string ComputeSha256Hex(std::string_view bytes);
  // Checks the digest again, then promotes the bytes into the cache.
  static bool TryCacheVerifiedDllBytes(std::string_view bytes, const std::string& expectedHash,
                                       std::string& error);

  // The process's loaded module.
  static bool HasLoadedThisSession();
  static const std::string& LoadedHashThisSession();
  static std::shared_ptr<const platform::LoadedCodeModule> LoadedAssembly();
  // Tests only: forget the loaded module, as a new process would.
  static void ResetSessionForTests();

 private:
  using Flag = std::shared_ptr<bool>;
  static engine::Routine Run(std::optional<MervaloRemoteManifestPayload> payload,
                             float timeoutSeconds, Completion onCompleted);
  static engine::Routine DownloadVerifyPromoteAndLoadRoutine(
      const MervaloRemoteManifestPayload* payload, std::string dllUrl, std::string expectedHash,
      float timeoutSeconds, Flag succeeded);
  static bool TryLoadActiveDll(const MervaloRemoteManifestPayload& payload,
                               const std::string& expectedHash, std::string& error);
  static bool TryLoadAssembly(std::string_view dllBytes,
                              const MervaloRemoteManifestPayload& payload,
                              const std::string& expectedHash, std::string& error);
  static bool TryInvokeEntrypoint(const MervaloRemoteManifestPayload& payload, std::string& error);
  static bool PromoteActive(std::string_view bytes, const std::string& expectedHash,
                            std::string& error);
  static bool HashMatches(std::string_view bytes, const std::string& expectedHash);
  static bool IsSha256Hex(std::string_view value);
  static std::string ResolveCacheDirectory();
  static std::string EnsureCacheDirectory();
  static std::string ResolveHashDllPath(const std::string& directory,
                                        const std::string& expectedHash);

  float requestTimeoutSeconds_;
};

}  // namespace Mervalo::Client::RemoteContent
