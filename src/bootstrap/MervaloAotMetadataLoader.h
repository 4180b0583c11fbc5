#pragma once
// Loads the supplementary metadata files a manifest lists, before its code module loads.
//
// Each file is <read-only data>/AOTMetadata/<version>/<name>: the version is the payload's
// trimmed aotMetadataVersion, or "bootstrap-1" when blank; names are the trimmed entries of
// requiredAotDlls, blank ones skipped. A path that contains "://" or begins with "jar:" (letter
// case ignored) is read with a GET under the loader's time-out; any other path from the disk (a
// file above 64 MiB fails like a missing file).
// A name that is not a plain file name (contains "/" or "\", or is "." or "..") is never read:
// it fails like a missing file, and so does every name under a version that is not one. Each image
// goes to the platform's code-module loader in its superset mode; its Ok and AlreadyLoaded results
// count as loaded.
//
// LoadFromManifestRoutine reports once through onCompleted (success, message):
//   (true, "No AOT metadata configured.")  no payload, or no or an empty list
//   (true, "AOT metadata loaded.")         every named file loaded
//   (false, "AOT metadata file could not be loaded: " + name)
//   (false, "AOT metadata load failed for " + name + ": " + result name or error message)
// The payload is copied when the routine starts. Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "backend/MervaloRemoteManifestPayload.h"
#include "engine/routine.h"
#include "platform/code_module.h"

namespace Mervalo::Client::RemoteContent {

class MervaloAotMetadataLoader final {
 public:
  static constexpr const char* MetadataRootDirectory = "AOTMetadata";
  static constexpr const char* DefaultMetadataVersion = "bootstrap-1";

  using Completion = std::function<void(bool success, const std::string& message)>;

  // A time-out below 1 second becomes 1.
  explicit MervaloAotMetadataLoader(float requestTimeoutSeconds);

  float requestTimeoutSeconds() const { return requestTimeoutSeconds_; }

  // `payload` may be nullptr.
  engine::Routine LoadFromManifestRoutine(const MervaloRemoteManifestPayload* payload,
                                          Completion onCompleted) const;

 private:
  using BytesCallback = std::function<void(std::string bytes)>;
  static engine::Routine Run(std::optional<MervaloRemoteManifestPayload> payload,
                             float timeoutSeconds, Completion onCompleted);
  static engine::Routine LoadMetadataBytesRoutine(std::string metadataVersion, std::string dllName,
                                                  float timeoutSeconds, BytesCallback onLoaded);
  static std::string ResolveMetadataPath(const std::string& metadataVersion,
                                         const std::string& dllName);
  static bool IsPlainFileName(const std::string& name);
  static bool IsSuccessfulMetadataLoad(platform::MetadataLoadResult result);

  float requestTimeoutSeconds_;
};

}  // namespace Mervalo::Client::RemoteContent
