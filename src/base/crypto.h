#pragma once
// Cryptographic primitives on OpenSSL 3 (EVP APIs only).
//
// Sha256: the 32-byte digest of a byte string. Sha256Hasher gives the same digest of bytes that
// arrive in parts (a file read in blocks), without holding them.
// DecodeBase64Strict: standard alphabet, "=" padding required, no white space anywhere and
// nothing after the padding; the empty text decodes to no bytes. Gives nothing for any other
// text. EncodeBase64 writes the same form.
// FixedTimeEquals: byte-wise equality whose running time does not depend on where the inputs
// differ (only on the shorter length).
// RsaPublicKey: an RSA public key made from its modulus and exponent (big-endian unsigned
// integers) or from an RSAKeyValue element of W3C XML Signature. VerifyPkcs1Sha256Digest checks
// an RSASSA-PKCS1-v1_5 signature of a SHA-256 digest. Failures to build a key or to run the check
// raise CryptoError; a signature that does not verify is a plain false.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kSha256ByteLength = 32;

class CryptoError : public std::runtime_error {
 public:
  explicit CryptoError(const std::string& message) : std::runtime_error(message) {}
};

Bytes Sha256(std::string_view data);
inline Bytes Sha256(const Bytes& data) {
  return Sha256(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Update(std::string_view data);
  // The digest of everything given; the hasher then starts afresh.
  Bytes Finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

std::optional<Bytes> DecodeBase64Strict(std::string_view text);
std::string EncodeBase64(const Bytes& bytes);

bool FixedTimeEquals(const Bytes& left, const Bytes& right);

std::string ToHexLower(const Bytes& bytes);

class RsaPublicKey {
 public:
  // Raises CryptoError for an empty or zero modulus or exponent.
  static RsaPublicKey FromModulusExponent(const Bytes& modulus, const Bytes& exponent);
  // <RSAKeyValue><Modulus>..</Modulus><Exponent>..</Exponent></RSAKeyValue>, Base64 values
  // (white space inside a value is allowed, as XML Signature allows it). An optional XML
  // declaration, comments and other child elements are skipped. Raises CryptoError.
  static RsaPublicKey FromXml(std::string_view xml);

  RsaPublicKey(RsaPublicKey&&) noexcept;
  RsaPublicKey& operator=(RsaPublicKey&&) noexcept;
  ~RsaPublicKey();

  // True when `signature` is a valid PKCS#1 v1.5 signature of the 32-byte SHA-256 `digest`.
  // A signature of the wrong length does not verify. Raises CryptoError when the check cannot
  // run (digest of the wrong length, library failure).
  bool VerifyPkcs1Sha256Digest(const Bytes& digest, const Bytes& signature) const;

  // Size of the modulus in bits.
  int Bits() const;

 private:
  struct Impl;
  explicit RsaPublicKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
