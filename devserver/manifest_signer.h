#pragma once
// Signs content manifests the way the app verifies them: the payload object is parsed strictly,
// written in canonical form, hashed with SHA-256 and signed with RSASSA-PKCS1-v1_5 (SHA-256).
// The envelope is {"payload":<canonical payload>,"payloadHash":"<hex>","signature":"<base64>"}.
// Used by the development backend to serve signed manifests and by mervalo-sign-manifest.
// Errors (bad key, payload that is not a canonicalizable object) raise std::runtime_error kinds.

#include <memory>
#include <string>
#include <string_view>

#include "bootstrap/MervaloRemoteManifestPublicKey.h"

namespace devserver {

class ManifestSigner {
 public:
  // A fresh RSA key pair (development and tests).
  static ManifestSigner Generate(int bits = 2048);
  // An RSA private key in PEM (PKCS#8 or traditional). Raises platform::CryptoError.
  static ManifestSigner FromPrivateKeyPem(std::string_view pem);

  ManifestSigner(ManifestSigner&&) noexcept;
  ManifestSigner& operator=(ManifestSigner&&) noexcept;
  ~ManifestSigner();

  // The signed envelope text for a payload object text.
  std::string SignPayload(std::string_view payloadJson) const;
  // The Base64 signature of UTF-8 bytes, as the envelope carries it.
  std::string SignCanonicalText(std::string_view canonicalText) const;

  // The key record the app needs: modulus and exponent, and the same key as RSAKeyValue XML.
  Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey PublicKey() const;
  std::string PublicKeyXml() const;
  std::string PrivateKeyPem() const;

 private:
  struct Impl;
  explicit ManifestSigner(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The key record as a JSON object with the fields "xml", "modulusBase64", "exponentBase64".
std::string PublicKeyRecordJson(
    const Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey& key);

}  // namespace devserver
