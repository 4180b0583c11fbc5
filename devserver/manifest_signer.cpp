#include "devserver/manifest_signer.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "base/crypto.h"
#include "base/json_tree.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"

namespace devserver {
namespace {

using platform::Bytes;
using platform::CryptoError;

[[noreturn]] void Fail(const char* what) {
  ERR_clear_error();
  throw CryptoError(what);
}

struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};

Bytes BigEndianParam(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1 || bn == nullptr)
    Fail("RSA key parameter missing.");
  Bytes out(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  BN_free(bn);
  return out;
}

}  // namespace

struct ManifestSigner::Impl {
  EVP_PKEY* key = nullptr;
  ~Impl() { EVP_PKEY_free(key); }
};

ManifestSigner::ManifestSigner(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ManifestSigner::ManifestSigner(ManifestSigner&&) noexcept = default;
ManifestSigner& ManifestSigner::operator=(ManifestSigner&&) noexcept = default;
ManifestSigner::~ManifestSigner() = default;

ManifestSigner ManifestSigner::Generate(int bits) {
  auto impl = std::make_unique<Impl>();
  impl->key = EVP_RSA_gen(static_cast<unsigned int>(bits));
  if (impl->key == nullptr) Fail("RSA key generation failed.");
  return ManifestSigner(std::move(impl));
}

ManifestSigner ManifestSigner::FromPrivateKeyPem(std::string_view pem) {
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) Fail("Cannot read the private key.");
  auto impl = std::make_unique<Impl>();
  impl->key = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
  if (impl->key == nullptr) Fail("The text is not a PEM private key.");
  if (!EVP_PKEY_is_a(impl->key, "RSA")) Fail("The private key is not an RSA key.");
  return ManifestSigner(std::move(impl));
}

std::string ManifestSigner::SignCanonicalText(std::string_view canonicalText) const {
  const Bytes digest = platform::Sha256(canonicalText);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_pkey(nullptr, impl_->key, nullptr));
  std::size_t length = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_sign(ctx.get(), nullptr, &length, digest.data(), digest.size()) != 1) {
    Fail("RSA signer could not be set up.");
  }
  Bytes signature(length);
  if (EVP_PKEY_sign(ctx.get(), signature.data(), &length, digest.data(), digest.size()) != 1)
    Fail("RSA signing failed.");
  signature.resize(length);
  return platform::EncodeBase64(signature);
}

std::string ManifestSigner::SignPayload(std::string_view payloadJson) const {
  using Mervalo::Client::RemoteContent::MervaloJsonCanonicalizer;
  const std::string canonical =
      MervaloJsonCanonicalizer::Canonicalize(MervaloJsonCanonicalizer::ParseObject(payloadJson));
  std::string envelope = "{\"payload\":";
  envelope += canonical;
  envelope += ",\"payloadHash\":\"";
  envelope += platform::ToHexLower(platform::Sha256(canonical));
  envelope += "\",\"signature\":\"";
  envelope += SignCanonicalText(canonical);
  envelope += "\"}";
  return envelope;
}

Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey ManifestSigner::PublicKey() const {
  Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey key;
  key.modulusBase64 = platform::EncodeBase64(BigEndianParam(impl_->key, OSSL_PKEY_PARAM_RSA_N));
  key.exponentBase64 = platform::EncodeBase64(BigEndianParam(impl_->key, OSSL_PKEY_PARAM_RSA_E));
  return key;
}

std::string ManifestSigner::PublicKeyXml() const {
  auto key = PublicKey();
  return "<RSAKeyValue><Modulus>" + *key.modulusBase64 + "</Modulus><Exponent>" +
         *key.exponentBase64 + "</Exponent></RSAKeyValue>";
}

std::string ManifestSigner::PrivateKeyPem() const {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), impl_->key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
    Fail("Cannot write the private key.");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string PublicKeyRecordJson(
    const Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey& key) {
  std::string out = "{";
  auto field = [&out](const char* name, const std::optional<std::string>& value, bool last) {
    platform::WriteCanonicalString(name, out);
    out += ':';
    if (value)
      platform::WriteCanonicalString(*value, out);
    else
      out += "null";
    if (!last) out += ',';
  };
  field("xml", key.xml, false);
  field("modulusBase64", key.modulusBase64, false);
  field("exponentBase64", key.exponentBase64, true);
  out += "}";
  return out;
}

}  // namespace devserver
