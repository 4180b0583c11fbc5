#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "devserver/dev_backend.h"
#include "http/http_test_support.h"

namespace {

using Mervalo::Client::RemoteContent::MervaloRemoteManifestVerifier;
using Mervalo::Client::RemoteContent::MervaloVerifiedRemoteManifest;
using nlohmann::json;

class ManifestPublisherTest : public ::testing::Test {
 protected:
  json GetJson(const std::string& path) {
    platform::HttpResponse response = client.Run(client.Get(path));
    EXPECT_EQ(response.status, 200) << path;
    return json::parse(response.body);
  }

  std::shared_ptr<const MervaloVerifiedRemoteManifest> Verify(const std::string& envelope) {
    std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
    std::string error;
    auto key = backend.manifests().PublicKey();
    EXPECT_TRUE(MervaloRemoteManifestVerifier::TryVerifyEnvelope(envelope, key, manifest, error))
        << error;
    return manifest;
  }

  devserver::DevBackend backend;
  httptest::LoopbackClient client{backend.server()};
};

TEST_F(ManifestPublisherTest, ConfigurationNamesASignedManifestThatVerifiesWithThePrintedKey) {
  json config = GetJson("/api/config/unity-content");
  EXPECT_TRUE(config["requireSignedManifest"].get<bool>());
  std::string url = config["signedManifestUrl"];
  ASSERT_EQ(url, backend.BaseUrl() + "/content/manifest.json");

  platform::HttpResponse envelope = client.Run(client.Get("/content/manifest.json"));
  ASSERT_EQ(envelope.status, 200);
  auto manifest = Verify(envelope.body);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->Payload().apiBaseUrl, backend.BaseUrl());
  EXPECT_EQ(manifest->Payload().manifestSchemaVersion, 1);
  EXPECT_EQ(manifest->Payload().socketBaseUrl.value_or("").rfind("wss://", 0), 0u);
}

TEST_F(ManifestPublisherTest, InlineManifestAndChangedPayloadAreSignedAfresh) {
  json payload = backend.manifests().Payload();
  payload["contentVersion"] = "dev-2";
  backend.manifests().SetPayload(payload);
  backend.manifests().SetInline(true);

  json config = GetJson("/api/config/unity-content");
  ASSERT_TRUE(config.contains("signedManifest"));
  EXPECT_FALSE(config.contains("signedManifestUrl"));
  auto manifest = Verify(config["signedManifest"].dump());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->Payload().contentVersion, "dev-2");
}

TEST_F(ManifestPublisherTest, PayloadTheAppWouldRefuseIsAServerErrorNotABadSignature) {
  backend.manifests().SetPayload({{"contentVersion", "x"}, {"ratio", 0.5}});
  platform::HttpResponse response = client.Run(client.Get("/content/manifest.json"));
  EXPECT_EQ(response.status, 500);
}

}  // namespace
