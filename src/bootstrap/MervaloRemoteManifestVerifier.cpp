#include "bootstrap/MervaloRemoteManifestVerifier.h"

#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/text.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteManifestPayloadReader.h"

namespace Mervalo::Client::RemoteContent {
namespace {

using platform::JsonToken;

constexpr char kNoKey[] = "Manifest public key is not configured.";
constexpr char kNoPayload[] = "Manifest envelope is missing payload.";
constexpr char kBadHashText[] = "Manifest payloadHash must be a 64-character SHA-256 hex string.";
constexpr char kHashMismatch[] = "Manifest payloadHash does not match canonical payload.";
constexpr char kBadSignatureText[] = "Manifest signature must be base64.";
constexpr char kSignatureRejected[] = "Manifest RSA signature verification failed.";
constexpr char kRsaError[] = "Manifest RSA verification failed: ";

// A string member as text: missing or JSON null is empty; another kind has no text form here,
// so the envelope fails at that member's own check.
std::optional<std::string_view> MemberText(JsonToken envelope, std::string_view name) {
  const JsonToken value = envelope.Find(name);
  if (value.kind() == JsonToken::Kind::Null) return std::string_view();
  if (value.kind() != JsonToken::Kind::String) return std::nullopt;
  return value.text();
}

platform::Bytes DecodeKeyField(const std::optional<std::string>& text, const char* what) {
  auto bytes = platform::DecodeBase64Strict(platform::Text::Trim(text));
  if (!bytes) throw platform::CryptoError(std::string(what) + " is not valid Base64.");
  return *bytes;
}

platform::RsaPublicKey ImportKey(const MervaloRemoteManifestPublicKey& publicKey) {
  return publicKey.HasRsaParameters()
             ? platform::RsaPublicKey::FromModulusExponent(
                   DecodeKeyField(publicKey.modulusBase64, "Modulus"),
                   DecodeKeyField(publicKey.exponentBase64, "Exponent"))
             : platform::RsaPublicKey::FromXml(platform::Text::Trim(publicKey.xml));
}

// Importing an RSA key costs more than checking a signature with it, and the app checks every
// manifest against the same few keys: the last keys imported are kept by their exact text.
// Import errors are not kept, so a bad key fails the same way each time.
std::shared_ptr<const platform::RsaPublicKey> CachedKey(
    const MervaloRemoteManifestPublicKey& publicKey) {
  constexpr std::size_t kKept = 4;
  std::string id = publicKey.HasRsaParameters() ? "rsa\n" + publicKey.modulusBase64.value_or("") +
                                                      "\n" + publicKey.exponentBase64.value_or("")
                                                : "xml\n" + publicKey.xml.value_or("");
  static std::mutex mutex;
  static std::vector<std::pair<std::string, std::shared_ptr<const platform::RsaPublicKey>>> kept;
  {
    std::lock_guard lock(mutex);
    for (const auto& [keptId, key] : kept)
      if (keptId == id) return key;
  }
  auto key = std::make_shared<const platform::RsaPublicKey>(ImportKey(publicKey));
  std::lock_guard lock(mutex);
  if (kept.size() == kKept) kept.erase(kept.begin());
  kept.emplace_back(std::move(id), key);
  return key;
}

}  // namespace

int MervaloRemoteManifestVerifier::FromHex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool MervaloRemoteManifestVerifier::TryReadSha256Hex(std::string_view value,
                                                     platform::Bytes& bytes) {
  bytes.clear();
  if (value.size() != Sha256ByteLength * 2) return false;
  platform::Bytes out(Sha256ByteLength);
  for (std::size_t i = 0; i < Sha256ByteLength; ++i) {
    int high = FromHex(value[2 * i]);
    int low = FromHex(value[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>((high << 4) | low);
  }
  bytes = std::move(out);
  return true;
}

bool MervaloRemoteManifestVerifier::VerifyPkcs1Sha256Hash(
    const platform::Bytes& payloadHash, const platform::Bytes& signature,
    const MervaloRemoteManifestPublicKey& publicKey, std::string& error) {
  error.clear();
  try {
    const auto key = CachedKey(publicKey);
    if (!key->VerifyPkcs1Sha256Digest(payloadHash, signature)) {
      error = kSignatureRejected;
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    error = std::string(kRsaError) + e.what();
    return false;
  }
}

bool MervaloRemoteManifestVerifier::TryVerifyEnvelope(
    std::string_view envelopeJson, const MervaloRemoteManifestPublicKey* publicKey,
    std::shared_ptr<const MervaloVerifiedRemoteManifest>& manifest, std::string& error) {
  manifest.reset();
  error.clear();
  if (publicKey == nullptr || !publicKey->HasAnyKey()) {
    error = kNoKey;
    return false;
  }
  try {
    // The manifest keeps this copy of the envelope; the tree reads it in place until then.
    std::string envelopeText(envelopeJson);
    const platform::JsonTree tree = MervaloJsonCanonicalizer::ParseObjectInPlace(envelopeText);
    const JsonToken envelope = tree.Root();

    const JsonToken payload = envelope.Find("payload");
    if (!payload.IsObject()) {
      error = kNoPayload;
      return false;
    }

    platform::Bytes declaredHash;
    auto hashText = MemberText(envelope, "payloadHash");
    if (!hashText || !TryReadSha256Hex(platform::Text::Trim(*hashText), declaredHash)) {
      error = kBadHashText;
      return false;
    }

    std::string canonical;
    platform::WriteCanonical(payload, canonical);
    platform::Bytes digest = platform::Sha256(canonical);
    if (!platform::FixedTimeEquals(declaredHash, digest)) {
      error = kHashMismatch;
      return false;
    }

    auto signatureText = MemberText(envelope, "signature");
    std::optional<platform::Bytes> signature;
    if (signatureText)
      signature = platform::DecodeBase64Strict(platform::Text::Trim(*signatureText));
    if (!signature) {
      error = kBadSignatureText;
      return false;
    }

    std::string rsaError;
    if (!VerifyPkcs1Sha256Hash(digest, *signature, *publicKey, rsaError)) {
      error = rsaError;
      return false;
    }

    MervaloRemoteManifestPayload record = ReadMervaloRemoteManifestPayload(payload);
    std::string digestHex = platform::ToHexLower(digest);
    manifest = std::make_shared<const MervaloVerifiedRemoteManifest>(
        std::move(record), std::move(digestHex), std::string(*signatureText), std::move(canonical),
        std::move(envelopeText), std::move(digest));
    return true;
  } catch (const std::exception& e) {
    manifest.reset();
    error = e.what();
    return false;
  }
}

}  // namespace Mervalo::Client::RemoteContent
