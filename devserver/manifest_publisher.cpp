#include "devserver/manifest_publisher.h"

namespace devserver {
namespace {

std::string SocketBase(const std::string& baseUrl) {
  if (baseUrl.rfind("https://", 0) == 0) return "wss://" + baseUrl.substr(8);
  if (baseUrl.rfind("http://", 0) == 0) return "ws://" + baseUrl.substr(7);
  return baseUrl;
}

}  // namespace

ManifestPublisher::ManifestPublisher(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {
  payload_ = {{"manifestSchemaVersion", 1},
              {"contentVersion", "dev-1"},
              {"keyId", "devserver"},
              {"apiBaseUrl", baseUrl_},
              {"socketBaseUrl", SocketBase(baseUrl_)},
              {"bootstrapMinVersion", 1},
              {"hotUpdateApiVersion", 1},
              {"catalogUrl", baseUrl_ + "/content/catalog.json"},
              {"catalogHash", "dev-1"},
              {"forceApkUpdate", false},
              {"games", nlohmann::json::array()}};
}

const ManifestSigner& ManifestPublisher::Signer() const {
  if (!signer_) signer_ = std::make_unique<ManifestSigner>(ManifestSigner::Generate());
  return *signer_;
}

nlohmann::json ManifestPublisher::Payload() const {
  std::lock_guard lock(mutex_);
  return payload_;
}

void ManifestPublisher::SetPayload(nlohmann::json payload) {
  std::lock_guard lock(mutex_);
  payload_ = std::move(payload);
}

void ManifestPublisher::SetInline(bool inlineManifest) {
  std::lock_guard lock(mutex_);
  inline_ = inlineManifest;
}

std::string ManifestPublisher::Envelope() const {
  std::lock_guard lock(mutex_);
  return Signer().SignPayload(payload_.dump());
}

Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey ManifestPublisher::PublicKey()
    const {
  std::lock_guard lock(mutex_);
  return Signer().PublicKey();
}

std::string ManifestPublisher::PublicKeyJson() const { return PublicKeyRecordJson(PublicKey()); }

void ManifestPublisher::AddRoutes(Server& server) {
  server.Route("GET", "/api/config/unity-content", [this](const Request&) {
    bool inlineManifest;
    {
      std::lock_guard lock(mutex_);
      inlineManifest = inline_;
    }
    nlohmann::json config = {{"requireSignedManifest", true}};
    if (inlineManifest)
      config["signedManifest"] = nlohmann::json::parse(Envelope());
    else
      config["signedManifestUrl"] = baseUrl_ + "/content/manifest.json";
    return Response::Json(200, config);
  });
  server.Route("GET", "/content/manifest.json", [this](const Request&) {
    try {
      return Response{200, Envelope(), {{"Content-Type", "application/json"}}};
    } catch (const std::exception&) {
      return Response::Error(500, "The manifest payload cannot be signed.");
    }
  });
}

}  // namespace devserver
