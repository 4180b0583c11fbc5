/*
 * Drives envelope verification from JSON text to a mapped manifest, with keys and signatures made
 * during the run. An envelope carries a payload, the SHA-256 of its canonical text and an RSA
 * signature over that same text. The cases pin the order of the checks: parsing, presence of the
 * payload, form of the hash, canonicalization, hash comparison, signature, and mapping to fields
 * last. Verify wraps the call and returns the flag, manifest and error together. The support
 * helpers share one signing key for the whole test program, so envelopes built in different tests
 * fit the same public key.
 */
#include "bootstrap/MervaloRemoteManifestVerifier.h"

#include <gtest/gtest.h>

#include "bootstrap/manifest_test_support.h"

namespace Mervalo::Client::RemoteContent {
namespace {

using manifest_test::CanonicalOf;
using manifest_test::Envelope;
using manifest_test::HashOf;
using manifest_test::Key;
using manifest_test::SignedEnvelope;
using manifest_test::Signer;

// The members are deliberately out of canonical order: sorted, they run catalogUrl,
// contentVersion, manifestSchemaVersion. A test that compares canonical text therefore can't pass
// by getting the payload back as written.
const std::string kPayload =
    R"({"manifestSchemaVersion":1,"contentVersion":"2027.01.01","catalogUrl":"https://cdn.example/catalog.json"})";

struct Result {
  bool ok;
  std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
  std::string error;
};

// Both outputs start with leftovers, a dummy manifest and the text "stale". A failure must
// therefore reset the manifest to null and a success must clear the error; an output left
// untouched would show up in the checks.
Result Verify(const std::string& envelope, const MervaloRemoteManifestPublicKey* key) {
  Result r;
  r.manifest = std::make_shared<MervaloVerifiedRemoteManifest>(MervaloRemoteManifestPayload{}, "x",
                                                               "x", "x", "x", platform::Bytes{});
  r.error = "stale";
  r.ok = MervaloRemoteManifestVerifier::TryVerifyEnvelope(envelope, key, r.manifest, r.error);
  return r;
}

// The key is a local copy that lives until the inner call returns, which is long enough because
// Result holds no pointer to it.
Result Verify(const std::string& envelope) {
  const auto key = Key();
  return Verify(envelope, &key);
}

TEST(MervaloRemoteManifestVerifier, GenuineEnvelopeGivesEveryField) {
  const std::string signature = Signer().SignCanonicalText(CanonicalOf(kPayload));
  // Puts blanks around both texts: two spaces and an escaped newline at the signature, a space and
  // an escaped CR LF at the hash. The hash is reported trimmed, while the signature is trimmed for
  // checking but kept as it stood. The unknown member "extra" is ignored.
  const std::string envelope = R"({"signature":"  )" + signature + "\\n\",\"payloadHash\":\" " +
                               HashOf(kPayload) +
                               "\\r\\n\",\"extra\":[1,2],\"payload\":" + kPayload + "}";
  Result r = Verify(envelope);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.manifest->Payload().manifestSchemaVersion, 1);
  EXPECT_EQ(r.manifest->Payload().catalogUrl, "https://cdn.example/catalog.json");
  EXPECT_EQ(r.manifest->PayloadHash(), HashOf(kPayload));
  EXPECT_EQ(r.manifest->Signature(), "  " + signature + "\n");  // as found, not trimmed
  EXPECT_EQ(r.manifest->CanonicalPayloadJson(), CanonicalOf(kPayload));
  EXPECT_EQ(r.manifest->EnvelopeJson(), envelope);
  EXPECT_EQ(platform::ToHexLower(r.manifest->PayloadHashBytes()), HashOf(kPayload));
}

// Inputs that break several rules show which check comes first. For example, {"payload":{}} lacks
// both hash and signature and gets the hash message, so changing the order of checks in the
// verifier changes these texts.
TEST(MervaloRemoteManifestVerifier, EveryFailureHasItsOwnText) {
  const std::string sig = Signer().SignCanonicalText(CanonicalOf(kPayload));
  const std::string hash = HashOf(kPayload);
  std::string upperHash = hash;
  for (auto& c : upperHash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // This payload is paired below with the hash of another one, yet the Float message is expected,
  // because canonicalization must succeed before there is anything to compare.
  const std::string floatPayload = R"({"manifestSchemaVersion":1.0})";
  // One more than 2147483647, the largest 32-bit signed integer. It is signed correctly, so it
  // passes the hash and signature checks and fails only when mapped to the field.
  const std::string bigPayload = R"({"manifestSchemaVersion":2147483648})";
  // Well-formed and of the right length, but made over "{}", so it reaches the RSA check itself.
  const std::string otherSig = Signer().SignCanonicalText("{}");
  std::string wrongHash = hash;
  // Swaps one digit for another valid one, so the text still has the form of a hash and fails at
  // the comparison, not at the format check.
  wrongHash[0] = wrongHash[0] == '0' ? '1' : '0';

  struct Case {
    const char* name;
    std::string envelope;
    std::string error;
  };
  // Offsets count from 0. The malformed text is 12 characters long, so its end is reported at 12.
  // A duplicate member is reported at the start of the object that holds it: 0 for the envelope,
  // 11 for the payload, since {"payload": takes up 0 to 10. A missing signature is not a Base64
  // error; it fails as a signature that doesn't verify.
  const std::vector<Case> cases = {
      {"blank", " \n\t ", "JSON is empty."},
      {"malformed", R"({"payload":{)", "Invalid JSON at offset 12: unexpected end of text."},
      {"duplicate payload", R"({"payload":{},"payload":{}})",
       "Invalid JSON at offset 0: duplicate member name in object."},
      {"duplicate in payload", R"({"payload":{"a":1,"a":2}})",
       "Invalid JSON at offset 11: duplicate member name in object."},
      {"root array", "[" + Envelope(kPayload, hash, sig) + "]", "JSON root must be an object."},
      {"no payload", R"({"payloadHash":")" + hash + "\"}", "Manifest envelope is missing payload."},
      {"null payload", R"({"payload":null})", "Manifest envelope is missing payload."},
      {"array payload", R"({"payload":[]})", "Manifest envelope is missing payload."},
      {"missing hash", R"({"payload":{}})",
       "Manifest payloadHash must be a 64-character SHA-256 hex string."},
      {"upper-case hash", Envelope(kPayload, upperHash, sig),
       "Manifest payloadHash must be a 64-character SHA-256 hex string."},
      {"short hash", Envelope(kPayload, hash.substr(1), sig),
       "Manifest payloadHash must be a 64-character SHA-256 hex string."},
      {"numeric hash", R"({"payload":{},"payloadHash":12})",
       "Manifest payloadHash must be a 64-character SHA-256 hex string."},
      {"float in payload", Envelope(floatPayload, hash, sig),
       "Unsupported manifest JSON token type for canonicalization: Float"},
      {"hash mismatch", Envelope(kPayload, wrongHash, sig),
       "Manifest payloadHash does not match canonical payload."},
      {"signature not base64", Envelope(kPayload, hash, sig.substr(0, 10) + "*" + sig.substr(11)),
       "Manifest signature must be base64."},
      {"signature with inner space",
       Envelope(kPayload, hash, sig.substr(0, 10) + " " + sig.substr(10)),
       "Manifest signature must be base64."},
      {"missing signature", R"({"payload":)" + kPayload + R"(,"payloadHash":")" + hash + "\"}",
       "Manifest RSA signature verification failed."},
      {"signature of other text", Envelope(kPayload, hash, otherSig),
       "Manifest RSA signature verification failed."},
      {"unmappable payload", SignedEnvelope(bigPayload),
       "Cannot map manifest payload member 'manifestSchemaVersion': the number is outside the "
       "32-bit integer range."},
  };
  for (const auto& c : cases) {
    Result r = Verify(c.envelope);
    EXPECT_FALSE(r.ok) << c.name;
    // Verify passed in a non-null manifest, so null here means the verifier cleared it.
    EXPECT_EQ(r.manifest, nullptr) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
}

TEST(MervaloRemoteManifestVerifier, KeyProblemsAreReported) {
  const std::string envelope = SignedEnvelope(kPayload);
  EXPECT_EQ(Verify(envelope, nullptr).error, "Manifest public key is not configured.");
  // The default exponent is still set, but without a modulus it makes no key, so this gives the
  // same message as a null pointer.
  MervaloRemoteManifestPublicKey blank;
  blank.xml = "  \n";
  blank.modulusBase64 = "";
  EXPECT_EQ(Verify(envelope, &blank).error, "Manifest public key is not configured.");

  struct Case {
    MervaloRemoteManifestPublicKey key;
    std::string error;
  };
  // A key that is present but unusable gets the prefix "Manifest RSA verification failed:" and a
  // reason, which sets it apart from a signature that merely doesn't match.
  MervaloRemoteManifestPublicKey badModulus;
  badModulus.modulusBase64 = "not base64!";
  MervaloRemoteManifestPublicKey badXml;
  badXml.xml = "<RSAKeyValue><Modulus>AQAB</Modulus>";
  MervaloRemoteManifestPublicKey wrongRoot;
  wrongRoot.xml = "<KeyValue><Modulus>AQAB</Modulus><Exponent>AQAB</Exponent></KeyValue>";
  // The default exponent completes a separate modulus but not an XML key, which must name its own.
  MervaloRemoteManifestPublicKey noExponent;
  noExponent.xml = "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>";
  for (const auto& [key, error] : std::vector<Case>{
           {badModulus, "Manifest RSA verification failed: Modulus is not valid Base64."},
           {badXml, "Manifest RSA verification failed: Key XML is malformed."},
           {wrongRoot,
            "Manifest RSA verification failed: Key XML root element must be RSAKeyValue."},
           {noExponent, "Manifest RSA verification failed: Key XML has no Exponent element."},
       }) {
    Result r = Verify(envelope, &key);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, error);
  }
}

TEST(MervaloRemoteManifestVerifier, KeyFormsAndTheirPrecedence) {
  const std::string envelope = SignedEnvelope(kPayload);
  const auto params = Key();

  MervaloRemoteManifestPublicKey xmlOnly;
  // Drops the default exponent as well, so the XML is the sole source of the key. The line break
  // put in below lands 20 characters before the end of the modulus, inside its Base64 text, and
  // must be skipped there.
  xmlOnly.exponentBase64 = std::nullopt;
  std::string xml = Signer().PublicKeyXml();
  // As pasted into a multi-line setting: declaration, line breaks, a wrapped modulus.
  xml.insert(xml.find("</Modulus>") - 20, "\n    ");
  xmlOnly.xml = "<?xml version=\"1.0\"?>\n" + xml + "\n";
  EXPECT_TRUE(Verify(envelope, &xmlOnly).ok) << Verify(envelope, &xmlOnly).error;

  // Both forms: the RSA parameters are used, so broken XML does not matter...
  MervaloRemoteManifestPublicKey both = params;
  both.xml = "<broken";
  EXPECT_TRUE(Verify(envelope, &both).ok);
  // ...and a wrong modulus fails even beside a right XML key.
  MervaloRemoteManifestPublicKey wrongParams =
      devserver::ManifestSigner::Generate(1024).PublicKey();
  wrongParams.xml = Signer().PublicKeyXml();
  EXPECT_EQ(Verify(envelope, &wrongParams).error, "Manifest RSA signature verification failed.");

  // Trimmed key texts.
  MervaloRemoteManifestPublicKey spaced = params;
  // Blanks around the modulus are allowed, although a signature with a space inside is refused
  // above.
  spaced.modulusBase64 = " \n" + *params.modulusBase64 + "\n";
  EXPECT_TRUE(Verify(envelope, &spaced).ok);
}

TEST(MervaloRemoteManifestVerifier, FormOfThePayloadTextDoesNotMatter) {
  const std::string compact = R"({"a":"hello","b":[1,{"y":true,"x":null}],"c":-25})";
  const std::string variants[] = {
      compact,
      R"({ "c" : -25 , "b" : [ 1 , { "x" : null , "y" : true } ] , "a" : "hello" })",
      "{\n\t\"b\": [1, {\"x\": null, \"y\": true}],\r\n\"a\": \"h\\u0065llo\", \"c\": -25}",
      R"({"\u0062":[1,{"y":true,"x":null}],"a":"hel\u006co","c":-25})",
  };
  const std::string hash = HashOf(compact);
  const std::string sig = Signer().SignCanonicalText(CanonicalOf(compact));
  for (const auto& payload : variants) {
    Result r = Verify(Envelope(payload, hash, sig));
    EXPECT_TRUE(r.ok) << payload << ": " << r.error;
  }
  // A single added character changes the canonical text, so the old hash no longer matches.
  EXPECT_FALSE(
      Verify(Envelope(R"({"a":"hello!","b":[1,{"y":true,"x":null}],"c":-25})", hash, sig)).ok);
}

TEST(MervaloRemoteManifestVerifier, FloatsFailAndIntegersPass) {
  // The spelling decides, not the value: 1e3 is a whole number but still counts as a float because
  // of its exponent.
  for (const char* number : {"1.0", "1e3", "0.5", "-0.0", "1E-2"}) {
    // The signer cannot produce such a payload; hash and signature are those of another one.
    Result r = Verify(Envelope(R"({"x":[)" + std::string(number) + "]}", HashOf(kPayload),
                               Signer().SignCanonicalText(CanonicalOf(kPayload))));
    EXPECT_EQ(r.error, "Unsupported manifest JSON token type for canonicalization: Float")
        << number;
  }
  // The 30-digit integer is beyond 64 bits and must keep every digit, and the text that looks like
  // a date must stay a plain string, since any reformatting would change the signed text.
  Result r = Verify(SignedEnvelope(
      R"({"x":[10,-25,123456789012345678901234567890],"keyId":"2027-01-01T06:00:00.000Z"})"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.manifest->CanonicalPayloadJson(),
            R"({"keyId":"2027-01-01T06:00:00.000Z","x":[10,-25,123456789012345678901234567890]})");
  EXPECT_EQ(r.manifest->Payload().keyId, "2027-01-01T06:00:00.000Z");
}

TEST(MervaloRemoteManifestVerifier, TextAfterTheEnvelopeIsIgnored) {
  EXPECT_TRUE(Verify(SignedEnvelope(kPayload) + " trailing {garbage").ok);
}

TEST(MervaloRemoteManifestVerifier, SignatureOfTheWrongLengthDoesNotVerify) {
  const std::string sig = Signer().SignCanonicalText(CanonicalOf(kPayload));
  // A 2048-bit key gives signatures of 256 bytes. Dropping one and encoding again keeps the Base64
  // valid, so the length alone causes the failure. The empty text below decodes to no bytes and
  // ends with the same message.
  auto bytes = *platform::DecodeBase64Strict(sig);
  bytes.pop_back();
  EXPECT_EQ(Verify(Envelope(kPayload, HashOf(kPayload), platform::EncodeBase64(bytes))).error,
            "Manifest RSA signature verification failed.");
  EXPECT_EQ(Verify(Envelope(kPayload, HashOf(kPayload), "")).error,
            "Manifest RSA signature verification failed.");
}

// The signer outside the app is the openssl command-line tool over the canonical text.
TEST(MervaloRemoteManifestVerifier, EnvelopeSignedByOpensslVerifies) {
  manifest_test::TempDir dir;
  const std::string keyPath = dir.File("key.pem");
  ASSERT_EQ(manifest_test::Run({"openssl", "genpkey", "-quiet", "-algorithm", "RSA", "-pkeyopt",
                                "rsa_keygen_bits:2048", "-out", keyPath}),
            0);
  const std::string payload =
      R"({"z":1,"\u00e9t\u00e9":"caf\u00e9","a":{"\ud83d\ude00":"x","\ue000":"y"},"n":-0})";
  const std::string canonical = CanonicalOf(payload);
  // openssl must sign the canonical text, not the payload as spelled above, because that is what
  // the verifier rebuilds.
  platform::WriteFileDurable(dir.File("canonical.txt"), canonical);
  ASSERT_EQ(manifest_test::Run({"openssl", "dgst", "-sha256", "-sign", keyPath, "-out",
                                dir.File("sig.bin"), dir.File("canonical.txt")}),
            0);
  ASSERT_EQ(manifest_test::Run({"openssl", "rsa", "-in", keyPath, "-noout", "-modulus"},
                               dir.File("modulus.txt")),
            0);
  std::string modulusLine = platform::ReadFileBytes(dir.File("modulus.txt"));
  ASSERT_EQ(modulusLine.rfind("Modulus=", 0), 0u);
  // Skips the 8 characters of "Modulus="; the rest is hex, two digits to a byte, so "C3" becomes
  // 195.
  std::string hex = modulusLine.substr(8);
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
  platform::Bytes modulus;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    modulus.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));

  std::string sig = platform::ReadFileBytes(dir.File("sig.bin"));
  MervaloRemoteManifestPublicKey key;
  // Only the modulus is set, so this relies on openssl generating keys with the exponent that the
  // record has by default.
  key.modulusBase64 = platform::EncodeBase64(modulus);
  Result r = Verify(Envelope(payload, HashOf(payload),
                             platform::EncodeBase64(platform::Bytes(sig.begin(), sig.end()))),
                    &key);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.manifest->CanonicalPayloadJson(),
            "{\"a\":{\"\U0001F600\":\"x\",\"\uE000\":\"y\"},\"n\":0,\"z\":1,\"\u00e9t\u00e9\":"
            "\"caf\u00e9\"}");
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent

namespace Mervalo::Client::RemoteContent {
namespace {

TEST(MervaloRemoteManifestVerifier, HostileInputFailsCleanly) {
  const std::string hash = manifest_test::HashOf(R"({"a":1})");
  const std::string sig = Signer().SignCanonicalText(CanonicalOf(R"({"a":1})"));
  // A million digits fit no machine integer, so the number has to be carried as text from parsing
  // to canonical output.
  const std::string hugeNumber(1000000, '7');
  struct Case {
    const char* name;
    std::string envelope;
    std::string error;
  };
  // The root object is level 1, so the 127 brackets at offsets 11 to 137 reach level 128 and the
  // next, at 138, is refused. The bad UTF-8 byte follows {"payload":{"n":" and so stands at 17.
  // The NUL case passes its length of 15, as the string would otherwise end at the NUL. The huge
  // integer parses and fails only at the hash.
  const std::vector<Case> cases = {
      {"deep nesting", "{\"payload\":" + std::string(100000, '['),
       "Invalid JSON at offset 138: nesting deeper than 128 levels."},
      {"huge integer", Envelope("{\"n\":" + hugeNumber + "}", hash, sig),
       "Manifest payloadHash does not match canonical payload."},
      {"invalid UTF-8", Envelope("{\"n\":\"\xff\xfe\"}", hash, sig),
       "Invalid JSON at offset 17: invalid UTF-8 in string."},
      {"NUL byte", std::string("{\"payload\":{\0}}", 15),
       "Invalid JSON at offset 12: expected member name."},
  };
  for (const auto& c : cases) {
    Result r = Verify(c.envelope);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.error) << c.name;
  }
  // A huge integer that is signed verifies and is kept exactly.
  Result r = Verify(manifest_test::SignedEnvelope("{\"n\":-" + hugeNumber + "}"));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.manifest->CanonicalPayloadJson(), "{\"n\":-" + hugeNumber + "}");
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
