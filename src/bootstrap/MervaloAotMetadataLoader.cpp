/*
 * Works through the manifest's list one file at a time: a name becomes a path, a nested routine
 * reads the bytes, and the code-module loader takes them before the next name is tried. The nested
 * routine hands its bytes to a callback and tells of a refused or missing file by finishing
 * without calling it. The first failure is reported and ends the run, so later names are not read.
 */
#include "bootstrap/MervaloAotMetadataLoader.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <utility>

#include "base/files.h"
#include "base/paths.h"
#include "base/text.h"
#include "bootstrap/MervaloLoaderSupport.h"

namespace Mervalo::Client::RemoteContent {

namespace Text = platform::Text;

// A metadata file is read whole into memory: larger files are refused unread.

MervaloAotMetadataLoader::MervaloAotMetadataLoader(float requestTimeoutSeconds)
    : requestTimeoutSeconds_(ClampLoaderTimeout(requestTimeoutSeconds)) {}

engine::Routine MervaloAotMetadataLoader::LoadFromManifestRoutine(
    const MervaloRemoteManifestPayload* payload, Completion onCompleted) const {
  // Run is static and takes its arguments by value, so it uses neither this loader nor the
  // caller's payload pointer once it is under way.
  return Run(CopyOfPayload(payload), requestTimeoutSeconds_, std::move(onCompleted));
}

engine::Routine MervaloAotMetadataLoader::Run(std::optional<MervaloRemoteManifestPayload> payload,
                                              float timeoutSeconds, Completion onCompleted) {
  if (!payload || !payload->requiredAotDlls || payload->requiredAotDlls->empty()) {
    onCompleted(true, "No AOT metadata configured.");
    co_return;
  }
  const std::string version = Text::Trim(payload->aotMetadataVersion);
  for (const std::string& entry : *payload->requiredAotDlls) {
    const std::string name = Text::Trim(entry);
    // A list of nothing but blank entries thus loads no file and still ends in "AOT metadata
    // loaded."
    if (name.empty()) continue;

    // Shared by this frame and the callback. The optional stays empty if the callback never runs,
    // which is how a refused or missing file shows after the wait.
    auto bytes = std::make_shared<std::optional<std::string>>();
    // Named before the wait: a capturing lambda temporary inside a co_await expression is
    // mishandled by this compiler.
    BytesCallback onLoaded = [bytes](std::string loaded) { *bytes = std::move(loaded); };
    co_await LoadMetadataBytesRoutine(version, name, timeoutSeconds, onLoaded);
    if (!*bytes || (*bytes)->empty()) {
      onCompleted(false, "AOT metadata file could not be loaded: " + name);
      co_return;
    }
    // The reason is kept and reported after the try block, so an exception thrown by onCompleted
    // is not taken for a load failure.
    std::string failure;
    try {
      const platform::MetadataLoadResult result =
          platform::CodeModuleLoader::Current().LoadMetadata(**bytes,
                                                             platform::MetadataMode::SuperSet);
      if (!IsSuccessfulMetadataLoad(result)) failure = platform::MetadataLoadResultName(result);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!failure.empty()) {
      onCompleted(false, "AOT metadata load failed for " + name + ": " + failure);
      co_return;
    }
  }
  onCompleted(true, "AOT metadata loaded.");
}

engine::Routine MervaloAotMetadataLoader::LoadMetadataBytesRoutine(std::string metadataVersion,
                                                                   std::string dllName,
                                                                   float timeoutSeconds,
                                                                   BytesCallback onLoaded) {
  // Names from the manifest must not lead the read out of the metadata folder.
  if (!IsPlainFileName(dllName)) co_return;
  // A blank version may pass, because ResolveMetadataPath replaces it with the default one.
  if (!Text::IsBlank(metadataVersion) && !IsPlainFileName(metadataVersion)) co_return;
  const std::string path = ResolveMetadataPath(metadataVersion, dllName);
  if (Text::ContainsIgnoreCase(path, "://") || Text::StartsWithIgnoreCase(path, "jar:")) {
    auto get = StartLoaderGet(path, timeoutSeconds, {}, kLoaderFileMaxBytes);
    co_await WaitForLoaderGet(get);
    if (get->HasBody()) onLoaded(std::move(get->response.body));
    co_return;
  }
  if (!platform::FileExists(path)) co_return;
  // A file larger than any metadata image counts as missing; one that grows past the cap while
  // it is read fails the read.
  std::error_code error;
  // The error_code form reports a file that vanished since the check above through `error` instead
  // of throwing; the size means nothing then, so the error is tested first.
  const auto size = std::filesystem::file_size(path, error);
  if (error || size > kLoaderFileMaxBytes) co_return;
  onLoaded(platform::ReadFileBytes(path, kLoaderFileMaxBytes));
}

std::string MervaloAotMetadataLoader::ResolveMetadataPath(const std::string& metadataVersion,
                                                          const std::string& dllName) {
  const std::string version =
      Text::IsBlank(metadataVersion) ? std::string(DefaultMetadataVersion) : metadataVersion;
  std::string path = platform::JoinPath(platform::ReadOnlyDataPath(), MetadataRootDirectory);
  path = platform::JoinPath(path, version);
  return platform::JoinPath(path, dllName);
}

bool MervaloAotMetadataLoader::IsPlainFileName(const std::string& name) {
  // Only the whole names "." and ".." are refused, so "a..b" passes. So does an empty string: Run
  // skips blank names beforehand, and a blank version never becomes a path part.
  return name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

bool MervaloAotMetadataLoader::IsSuccessfulMetadataLoad(platform::MetadataLoadResult result) {
  // Counting AlreadyLoaded as success lets the same list be run again in one process.
  return result == platform::MetadataLoadResult::Ok ||
         result == platform::MetadataLoadResult::AlreadyLoaded;
}

}  // namespace Mervalo::Client::RemoteContent
