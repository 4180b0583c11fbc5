#pragma once
// The public key that manifest signatures are checked with: an RSAKeyValue XML text, or the
// modulus and exponent as Base64 of big-endian unsigned integers. The values come from the start
// scene's settings; the app holds no key in code. The RSA parameters win when both forms are set.

#include <optional>
#include <string>

namespace Mervalo::Client::RemoteContent {

struct MervaloRemoteManifestPublicKey {
  std::optional<std::string> xml;
  std::optional<std::string> modulusBase64;
  std::optional<std::string> exponentBase64 = "AQAB";  // 65537

  bool HasXmlKey() const;
  bool HasRsaParameters() const;
  bool HasAnyKey() const { return HasXmlKey() || HasRsaParameters(); }
};

}  // namespace Mervalo::Client::RemoteContent
