/*
 * Builds the authority first, then a server certificate that takes its issuer name, key identifier
 * and signature from it, and keeps both certificates and the server key as PEM text. Only the
 * authority's certificate is written to disk. The authority's private key lives no longer than the
 * constructor, so nothing more can be signed with it afterwards. A failed step that goes through
 * Check throws, which ends construction.
 */
#include "devserver/tls_identity.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace devserver {
namespace {

struct Deleter {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
  void operator()(X509* p) const { X509_free(p); }
  void operator()(BIO* p) const { BIO_free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter>;
using Cert = std::unique_ptr<X509, Deleter>;

void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS identity: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation failed");
  return key;
}

// The value is in OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. The context supplies the keys that "hash" and "keyid" are computed from, so the subject's
// public key must already be set. X509_add_ext stores a copy, hence the free at the end.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "bad extension");
  Check(X509_add_ext(cert, ext, -1) == 1, "cannot add extension");
  X509_EXTENSION_free(ext);
}

// The result has no issuer, extensions or signature yet; the caller adds them in that order.
Cert NewCertificate(EVP_PKEY* subjectKey, const std::string& commonName) {
  Cert cert(X509_new());
  Check(cert != nullptr, "out of memory");
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  unsigned char serial[16];
  Check(RAND_bytes(serial, sizeof serial) == 1, "no random bytes");
  // Clearing the top bit (0xFF becomes 0x7F) keeps the serial within 16 bytes in DER, which would
  // otherwise put a zero byte in front to keep it positive.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 30L * 24 * 3600);
  X509_set_pubkey(cert.get(), subjectKey);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Mervalo development"), -1, -1,
                             0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  return cert;
}

std::string ToPem(X509* cert) {
  std::unique_ptr<BIO, Deleter> bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), cert) == 1, "cannot write certificate");
  char* data = nullptr;
  // The pointer leads into the BIO's own memory, so the text is copied out before the BIO is
  // freed.
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

std::string ToPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, Deleter> bio(BIO_new(BIO_s_mem()));
  // No cipher is passed, so the key is written unencrypted.
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
        "cannot write key");
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TlsIdentity::TlsIdentity(const std::vector<std::string>& hostNames) {
  Check(!hostNames.empty(), "no host name");
  Key caKey = NewKey();
  Cert ca = NewCertificate(caKey.get(), "Mervalo development CA");
  // Issuer and subject are the same: the authority signs itself.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Needed before the server certificate is made, whose "keyid:always" copies this identifier and
  // fails without it.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the extensions; X509_sign returns the
  // signature's length, not 1.
  Check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "cannot sign CA");

  Key serverKey = NewKey();
  Cert server = NewCertificate(serverKey.get(), hostNames.front());
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  std::string names;
  // Hosts "a.test" and "b.test" give "DNS:a.test,DNS:b.test".
  for (const auto& host : hostNames) names += (names.empty() ? "DNS:" : ",DNS:") + host;
  AddExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca.get(), NID_subject_alt_name, names);
  AddExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "cannot sign server certificate");

  caPem_ = ToPem(ca.get());
  serverPem_ = ToPem(server.get());
  serverKeyPem_ = ToPem(serverKey.get());

  std::string pattern =
      (std::filesystem::temp_directory_path() / "mervalo-devserver-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so the pattern then holds the real folder name.
  Check(mkdtemp(pattern.data()) != nullptr, "cannot create temporary folder");
  folder_ = pattern;
  caFile_ = folder_ + "/ca.pem";
  std::ofstream out(caFile_, std::ios::binary);
  out << caPem_;
  // Flushing here brings a failed write to light before the path is handed out.
  Check(static_cast<bool>(out.flush()), "cannot write CA file");
}

TlsIdentity::~TlsIdentity() {
  // With an error code, remove_all reports failure without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace devserver
