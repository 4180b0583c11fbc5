// The signing program end to end, against keys and checks of the openssl command-line tool.

#include <gtest/gtest.h>

#include "base/text.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "bootstrap/manifest_test_support.h"

namespace Mervalo::Client::RemoteContent {
namespace {

// MERVALO_BINARY_DIR must come from the build as a string, and the signing program has to be built
// before these tests run.
const std::string kProgram = std::string(MERVALO_BINARY_DIR) + "/devserver/mervalo-sign-manifest";

// GoogleTest creates a new fixture object for each test, so no key, payload or envelope carries
// over from one test to the next. If the key can't be generated, the fatal assertion in SetUp
// keeps the test body from running.
class MervaloSignManifest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(manifest_test::Run({"openssl", "genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt",
                                  "rsa_keygen_bits:2048", "-out", dir_.File("key.pem")}),
              0);
  }
  // Returns the program's exit status. Every call in a test reuses the same file names, with the
  // envelope going to a file and standard output, the key record, to record.json.
  int Sign(const std::string& payload) {
    platform::WriteFileDurable(dir_.File("payload.json"), payload);
    return manifest_test::Run({kProgram, "--key", dir_.File("key.pem"), "--payload",
                               dir_.File("payload.json"), "--out", dir_.File("envelope.json")},
                              dir_.File("record.json"));
  }
  manifest_test::TempDir dir_;
};

TEST_F(MervaloSignManifest, WritesACanonicalEnvelopeAndPrintsTheKeyRecord) {
  const std::string payload =
      "{\n  \"contentVersion\": \"caf\\u00e9\",\n  \"manifestSchemaVersion\": 1,\n"
      "  \"games\": [ {\"id\": \"a\", \"sortOrder\": 2} ]\n}\n";
  ASSERT_EQ(Sign(payload), 0);
  const std::string envelope = platform::ReadFileBytes(dir_.File("envelope.json"));
  const std::string canonical = manifest_test::CanonicalOf(payload);
  // rfind with position 0 matches only at the start, so this is a prefix check. The signature
  // value after it is left to the verification below.
  EXPECT_EQ(envelope.rfind("{\"payload\":" + canonical + ",\"payloadHash\":\"" +
                               manifest_test::HashOf(payload) + "\",\"signature\":\"",
                           0),
            0u)
      << envelope;

  auto record =
      MervaloJsonCanonicalizer::ParseObject(platform::ReadFileBytes(dir_.File("record.json")));
  MervaloRemoteManifestPublicKey params;
  params.modulusBase64 = record.Root().Find("modulusBase64").text();
  params.exponentBase64 = record.Root().Find("exponentBase64").text();
  // With no modulus set, the default exponent doesn't count as RSA parameters, so this record
  // verifies through its XML alone.
  MervaloRemoteManifestPublicKey xml;
  xml.xml = record.Root().Find("xml").text();
  for (const auto& key : {params, xml}) {
    std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
    std::string error;
    ASSERT_TRUE(MervaloRemoteManifestVerifier::TryVerifyEnvelope(envelope, key, manifest, error))
        << error;
    EXPECT_EQ(manifest->Payload().contentVersion, "caf\u00e9");
    EXPECT_EQ(manifest->Payload().games->at(0).sortOrder, 2);
  }

  // openssl accepts the signature over the canonical text.
  auto parsed = MervaloJsonCanonicalizer::ParseObject(envelope);
  auto signature = platform::DecodeBase64Strict(parsed.Root().Find("signature").text());
  ASSERT_TRUE(signature);
  // openssl reads the signature as raw bytes, so the Base64 text is decoded first.
  platform::WriteFileDurable(dir_.File("sig.bin"),
                             std::string(signature->begin(), signature->end()));
  platform::WriteFileDurable(dir_.File("canonical.txt"), canonical);
  ASSERT_EQ(manifest_test::Run({"openssl", "pkey", "-in", dir_.File("key.pem"), "-pubout", "-out",
                                dir_.File("pub.pem")}),
            0);
  // Exit status 0 means that openssl accepted the signature; the message it prints goes to a file
  // and isn't examined.
  EXPECT_EQ(manifest_test::Run({"openssl", "dgst", "-sha256", "-verify", dir_.File("pub.pem"),
                                "-signature", dir_.File("sig.bin"), dir_.File("canonical.txt")},
                               dir_.File("verify.txt")),
            0);
}

// Status 1 stands for a refused payload and 2 for an incomplete command line. The payloads fail on
// a float, a duplicate member, a root that is no object, and text where an integer field is
// expected.
TEST_F(MervaloSignManifest, RefusesPayloadsTheAppWouldRefuse) {
  EXPECT_EQ(Sign(R"({"price":1.5})"), 1);
  EXPECT_EQ(Sign(R"({"a":1,"a":2})"), 1);
  EXPECT_EQ(Sign("[]"), 1);
  EXPECT_EQ(Sign(R"({"manifestSchemaVersion":"1"})"), 1);
  // The four calls shared one output path, so its absence shows that none of them left an envelope
  // behind.
  EXPECT_FALSE(platform::FileExists(dir_.File("envelope.json")));
  EXPECT_EQ(manifest_test::Run({kProgram, "--key", dir_.File("key.pem")}), 2);
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
