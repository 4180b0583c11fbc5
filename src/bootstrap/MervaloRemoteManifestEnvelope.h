#pragma once
// The signed-manifest envelope as a record: the payload object, its SHA-256 hash text and the
// Base64 signature. The verifier reads an envelope's members directly; this record is for code
// that builds or reads envelopes.

#include <optional>
#include <string>

#include "base/json_tree.h"

namespace Mervalo::Client::RemoteContent {

struct MervaloRemoteManifestEnvelope {
  platform::JsonTree payload;  // its root is the payload object
  std::optional<std::string> payloadHash;
  std::optional<std::string> signature;
};

}  // namespace Mervalo::Client::RemoteContent
