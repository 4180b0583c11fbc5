#pragma once
// The manifest applied in this process (fresh or last-known-good; the last one set wins).
// Empty at start, never cleared. Main thread only.

#include <memory>

#include "bootstrap/MervaloVerifiedRemoteManifest.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteManifestState {
 public:
  MervaloRemoteManifestState() = delete;

  static const std::shared_ptr<const MervaloVerifiedRemoteManifest>& Current();
  // Payload of Current, or nullptr when there is none.
  static const MervaloRemoteManifestPayload* CurrentPayload();
  // nullptr is accepted.
  static void SetCurrent(std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest);
};

}  // namespace Mervalo::Client::RemoteContent
