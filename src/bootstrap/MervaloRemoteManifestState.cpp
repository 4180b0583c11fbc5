#include "bootstrap/MervaloRemoteManifestState.h"

namespace Mervalo::Client::RemoteContent {
namespace {

std::shared_ptr<const MervaloVerifiedRemoteManifest>& Slot() {
  static std::shared_ptr<const MervaloVerifiedRemoteManifest> current;
  return current;
}

}  // namespace

const std::shared_ptr<const MervaloVerifiedRemoteManifest>& MervaloRemoteManifestState::Current() {
  return Slot();
}

const MervaloRemoteManifestPayload* MervaloRemoteManifestState::CurrentPayload() {
  return Slot() ? &Slot()->Payload() : nullptr;
}

void MervaloRemoteManifestState::SetCurrent(
    std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest) {
  Slot() = std::move(manifest);
}

}  // namespace Mervalo::Client::RemoteContent
