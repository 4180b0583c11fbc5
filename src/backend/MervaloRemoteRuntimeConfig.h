#pragma once
// The endpoints and content version of the verified content manifest applied in this run.
// The boot applies each verified manifest; endpoint resolution (ServerConfig) reads the API and
// socket base URLs before any override. All four values are "" from process start until the
// first apply; the holder is never persisted and does not check the URLs it holds.
// Main thread only.

#include <string>
#include <string_view>

#include "backend/MervaloRemoteManifestPayload.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteRuntimeConfig {
 public:
  MervaloRemoteRuntimeConfig() = delete;

  // The manifest's API base URL, trimmed and without trailing '/'; "" when none.
  static const std::string& ApiBaseUrl();
  // The manifest's socket base URL, normalised the same way.
  static const std::string& SocketBaseUrl();
  // The manifest's content version, trimmed ("" when absent).
  static const std::string& ContentVersion();
  // Where the applied manifest came from, trimmed, as the boot names it.
  static const std::string& Source();

  // A null payload clears the holder.
  static void ApplyFromManifest(const MervaloRemoteManifestPayload* payload,
                                std::string_view source);
  static void Clear();
};

}  // namespace Mervalo::Client::RemoteContent
