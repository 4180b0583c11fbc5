// Fuzzes the strict parse, the canonical writer, the payload mapping and envelope verification
// with arbitrary text. Nothing may crash, and canonical text must be a fixed point: parsing and
// writing it again gives the same bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteManifestPayloadReader.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "platform/crypto.h"

namespace {

using namespace Mervalo::Client::RemoteContent;

const MervaloRemoteManifestPublicKey& Key() {
  // Any odd 2048-bit number serves: no input can carry a signature that verifies against it.
  static const MervaloRemoteManifestPublicKey key = [] {
    MervaloRemoteManifestPublicKey k;
    platform::Bytes modulus(256, 0xC5);
    modulus.back() = 0x01;
    k.modulusBase64 = platform::EncodeBase64(modulus);
    return k;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  try {
    platform::JsonToken object = MervaloJsonCanonicalizer::ParseObject(text);
    std::string canonical;
    try {
      canonical = MervaloJsonCanonicalizer::Canonicalize(object);
    } catch (const std::exception&) {
      canonical.clear();  // a Float somewhere
    }
    if (!canonical.empty()) {
      const std::string again =
          MervaloJsonCanonicalizer::Canonicalize(MervaloJsonCanonicalizer::ParseObject(canonical));
      if (again != canonical) std::abort();
    }
    try {
      ReadMervaloRemoteManifestPayload(object);
    } catch (const std::exception&) {
    }
  } catch (const std::exception&) {
  }

  std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
  std::string error;
  if (MervaloRemoteManifestVerifier::TryVerifyEnvelope(text, Key(), manifest, error)) std::abort();
  if (manifest || error.empty()) std::abort();
  return 0;
}
