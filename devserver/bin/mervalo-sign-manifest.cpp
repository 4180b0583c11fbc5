// mervalo-sign-manifest: writes a signed manifest envelope for a payload file.
//
//   mervalo-sign-manifest --key <private-key.pem> --payload <payload.json> --out <envelope.json>
//
// The payload must be a JSON object with integers only (no fractions or exponents) whose members
// the app can map onto its payload record; the envelope is checked as the app checks it. The
// envelope is written in canonical form with its SHA-256 payloadHash and RSA PKCS#1 v1.5 signature;
// the public key record the app needs (modulus, exponent and XML form) is printed to standard
// output.

#include <cstdio>
#include <exception>
#include <string>

#include "base/files.h"
#include "base/text.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "devserver/manifest_signer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: mervalo-sign-manifest --key <private-key.pem> --payload <payload.json> "
               "--out <envelope.json>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string keyPath, payloadPath, outPath;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    if (arg == "--key") {
      keyPath = argv[++i];
    } else if (arg == "--payload") {
      payloadPath = argv[++i];
    } else if (arg == "--out") {
      outPath = argv[++i];
    } else {
      return Usage();
    }
  }
  if (keyPath.empty() || payloadPath.empty() || outPath.empty()) return Usage();
  try {
    auto signer = devserver::ManifestSigner::FromPrivateKeyPem(platform::ReadFileBytes(keyPath));
    std::string payload = platform::ReadTextFile(payloadPath);
    const std::string envelope = signer.SignPayload(payload);
    // The app's own check, so a payload it would refuse (a member of the wrong type, say) is
    // reported here rather than on a phone.
    auto record = signer.PublicKey();
    std::shared_ptr<const Mervalo::Client::RemoteContent::MervaloVerifiedRemoteManifest> manifest;
    std::string error;
    if (!Mervalo::Client::RemoteContent::MervaloRemoteManifestVerifier::TryVerifyEnvelope(
            envelope, record, manifest, error)) {
      std::fprintf(stderr, "mervalo-sign-manifest: %s\n", error.c_str());
      return 1;
    }
    platform::ReplaceFileDurable(outPath, envelope + "\n");
    record.xml = signer.PublicKeyXml();
    std::printf("%s\n", devserver::PublicKeyRecordJson(record).c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mervalo-sign-manifest: %s\n", e.what());
    return 1;
  }
}
