// Fuzzes the strict parse, the canonical writer, the payload mapping and envelope verification
// with arbitrary text. Nothing may crash, canonical text must be a fixed point (parsing and
// writing it again gives the same bytes), and copying text already canonical must give the same
// bytes as writing every value afresh.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "base/crypto.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteManifestPayloadReader.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"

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
    const platform::JsonTree object = MervaloJsonCanonicalizer::ParseObject(text);
    std::string canonical;
    try {
      canonical = MervaloJsonCanonicalizer::Canonicalize(object);
    } catch (const std::exception&) {
      canonical.clear();  // a Float somewhere
    }
    if (!canonical.empty()) {
      // Copying text that is already canonical must give what writing it afresh gives.
      std::string fresh;
      platform::WriteCanonical(object.Root(), fresh, false);
      if (fresh != canonical) std::abort();
      const platform::JsonTree again = MervaloJsonCanonicalizer::ParseObject(canonical);
      fresh.clear();
      platform::WriteCanonical(again.Root(), fresh, false);
      if (fresh != canonical || MervaloJsonCanonicalizer::Canonicalize(again) != canonical)
        std::abort();
    }
    try {
      ReadMervaloRemoteManifestPayload(object.Root());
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
