#pragma once
// Shared pieces of the loader tests: the built sample module's bytes, payloads naming it, and a
// fixture with temporary data folders, a captured log and a fresh loaded-module state.

#include <gtest/gtest.h>

#include <string>

#include "backend/MervaloRemoteManifestPayload.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/manifest_test_support.h"

namespace loaders_test {

using Mervalo::Client::RemoteContent::MervaloHotUpdateLoader;
using Mervalo::Client::RemoteContent::MervaloRemoteManifestPayload;

inline const std::string& SampleModuleBytes() {
  static const std::string bytes =
      platform::ReadFileBytes(MERVALO_BINARY_DIR "/modules/libsample_games.so");
  return bytes;
}

inline std::string HashOf(const std::string& bytes) {
  return MervaloHotUpdateLoader::ComputeSha256Hex(bytes);
}

// A payload whose module is `bytes` at `url`, entered by type/method.
inline MervaloRemoteManifestPayload ModulePayload(
    const std::string& url, const std::string& bytes,
    std::string type = "Mervalo.Games.Sample.GameEntry", std::string method = "Enter") {
  MervaloRemoteManifestPayload payload;
  payload.contentVersion = "2027.01";
  payload.hotUpdateDllUrl = url;
  payload.hotUpdateHash = HashOf(bytes);
  payload.hotUpdateEntryType = std::move(type);
  payload.hotUpdateEntryMethod = std::move(method);
  return payload;
}

// Temporary persistent and read-only folders, a captured log, no loaded module.
class LoaderFixture : public ::testing::Test {
 protected:
  LoaderFixture() {
    platform::CreateDirectories(persistent_.Path());
    platform::SetPersistentDataPath(persistent_.Path());
    platform::SetReadOnlyDataPath(readOnly_.Path());
    MervaloHotUpdateLoader::ResetSessionForTests();
  }
  ~LoaderFixture() override {
    platform::SetFileFaultHook(nullptr);
    MervaloHotUpdateLoader::ResetSessionForTests();
  }

  std::string CacheFile(const std::string& name) const {
    return persistent_.File(std::string("hot-update/") + name);
  }

  manifest_test::TempDir persistent_;
  manifest_test::TempDir readOnly_;
  platform::CapturingLogSink log_;
};

}  // namespace loaders_test
