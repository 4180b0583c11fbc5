#pragma once
// Decides whether a signed-manifest envelope is genuine.
//
// An envelope is a JSON object with "payload" (object), "payloadHash" (SHA-256 of the payload's
// canonical UTF-8 text, 64 lower-case hexadecimal digits) and "signature" (Base64 of an
// RSASSA-PKCS1-v1_5 SHA-256 signature of that canonical text). TryVerifyEnvelope checks, in this
// order: a configured key, the envelope parse, the payload, the hash text, the hash against the
// canonical payload (in constant time), the signature's Base64, the RSA signature, and the
// mapping of the payload onto its record. It never raises: a failure is false with one text, and
// success is true with the verified manifest and an empty error. No state, no files.

#include <memory>
#include <string>
#include <string_view>

#include "bootstrap/MervaloRemoteManifestPublicKey.h"
#include "bootstrap/MervaloVerifiedRemoteManifest.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteManifestVerifier {
 public:
  MervaloRemoteManifestVerifier() = delete;

  static constexpr std::size_t Sha256ByteLength = 32;

  // `publicKey` may be nullptr (no key configured).
  static bool TryVerifyEnvelope(std::string_view envelopeJson,
                                const MervaloRemoteManifestPublicKey* publicKey,
                                std::shared_ptr<const MervaloVerifiedRemoteManifest>& manifest,
                                std::string& error);
  static bool TryVerifyEnvelope(std::string_view envelopeJson,
                                const MervaloRemoteManifestPublicKey& publicKey,
                                std::shared_ptr<const MervaloVerifiedRemoteManifest>& manifest,
                                std::string& error) {
    return TryVerifyEnvelope(envelopeJson, &publicKey, manifest, error);
  }

 private:
  static bool VerifyPkcs1Sha256Hash(const platform::Bytes& payloadHash,
                                    const platform::Bytes& signature,
                                    const MervaloRemoteManifestPublicKey& publicKey,
                                    std::string& error);
  static bool TryReadSha256Hex(std::string_view value, platform::Bytes& bytes);
  static int FromHex(char c);
};

}  // namespace Mervalo::Client::RemoteContent
