#pragma once
// Publishes a code module on a development backend: its bytes are served under kModulePath and
// the signed manifest's payload names them (address, SHA-256, entry type and method), so the
// next boot downloads, checks, loads and enters it.

#include <string>

#include "devserver/dev_backend.h"

namespace devserver {

inline constexpr const char* kModulePath = "/content/modules/libsample_games.so";
inline constexpr const char* kModuleEntryType = "Mervalo.Games.Sample.GameEntry";
inline constexpr const char* kModuleEntryMethod = "Enter";

// The manifest names `entryType` and `entryMethod` as the module's entry (by default the sample
// module's).
void PublishCodeModule(DevBackend& backend, std::string bytes,
                       const std::string& entryType = kModuleEntryType,
                       const std::string& entryMethod = kModuleEntryMethod);

}  // namespace devserver
