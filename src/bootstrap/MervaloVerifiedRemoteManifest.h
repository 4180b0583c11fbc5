#pragma once
// A manifest whose envelope passed verification: the mapped payload, its digest, the signature
// text as found, the canonical payload text that was hashed and the envelope text as verified.
// Immutable once made.

#include <string>
#include <utility>

#include "backend/MervaloRemoteManifestPayload.h"
#include "base/crypto.h"

namespace Mervalo::Client::RemoteContent {

class MervaloVerifiedRemoteManifest {
 public:
  MervaloVerifiedRemoteManifest(MervaloRemoteManifestPayload payload, std::string payloadHash,
                                std::string signature, std::string canonicalPayloadJson,
                                std::string envelopeJson, platform::Bytes payloadHashBytes)
      : payload_(std::move(payload)),
        payloadHash_(std::move(payloadHash)),
        signature_(std::move(signature)),
        canonicalPayloadJson_(std::move(canonicalPayloadJson)),
        envelopeJson_(std::move(envelopeJson)),
        payloadHashBytes_(std::move(payloadHashBytes)) {}

  const MervaloRemoteManifestPayload& Payload() const { return payload_; }
  const std::string& PayloadHash() const { return payloadHash_; }
  const std::string& Signature() const { return signature_; }
  const std::string& CanonicalPayloadJson() const { return canonicalPayloadJson_; }
  const std::string& EnvelopeJson() const { return envelopeJson_; }
  const platform::Bytes& PayloadHashBytes() const { return payloadHashBytes_; }

 private:
  MervaloRemoteManifestPayload payload_;
  std::string payloadHash_;
  std::string signature_;
  std::string canonicalPayloadJson_;
  std::string envelopeJson_;
  platform::Bytes payloadHashBytes_;
};

}  // namespace Mervalo::Client::RemoteContent
