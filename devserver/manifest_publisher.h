#pragma once
// Serves the content configuration and a signed content manifest, as the boot fetches them:
//   GET /api/config/unity-content  {"signedManifestUrl": <base>/content/manifest.json,
//                                   "requireSignedManifest": true}
//                                  or, with SetInline(true), the envelope inline as
//                                  "signedManifest"
//   GET /content/manifest.json     the envelope of the current payload, signed on each request
// The signing key is made on first use (RSA-2048), so backends that never sign pay nothing.
// The default payload names this server as the API and socket base. Thread-safe: routes run on
// the server's threads while tests change the payload.

#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "bootstrap/MervaloRemoteManifestPublicKey.h"
#include "devserver/manifest_signer.h"
#include "devserver/server.h"

namespace devserver {

class ManifestPublisher {
 public:
  explicit ManifestPublisher(std::string baseUrl);

  void AddRoutes(Server& server);

  nlohmann::json Payload() const;
  void SetPayload(nlohmann::json payload);
  void SetInline(bool inlineManifest);
  // The current payload signed into an envelope text.
  std::string Envelope() const;
  // The key record the app verifies with, and the same as the JSON record the program prints.
  Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey PublicKey() const;
  std::string PublicKeyJson() const;

 private:
  const ManifestSigner& Signer() const;  // under mutex_

  std::string baseUrl_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<ManifestSigner> signer_;
  nlohmann::json payload_;
  bool inline_ = false;
};

}  // namespace devserver
