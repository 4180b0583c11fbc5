#pragma once
// A TLS peer on 127.0.0.1 whose self-signed certificate (for the address 127.0.0.1) is valid only
// between two instants given relative to now, so a client on the real clock sees a certificate
// not yet valid or expired, as a device with a wrong clock does. It performs handshakes and
// answers nothing. CaFile() is a PEM file of the certificate, for the client to trust.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "support/parted_http_peer.h"

namespace contenttest {

class DatedTlsPeer {
 public:
  DatedTlsPeer(long notBeforeSeconds, long notAfterSeconds, const std::string& caFile)
      : caFile_(caFile) {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), notBeforeSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert_), notAfterSeconds);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
      X509_add_ext(cert_, ext, -1);
      X509_EXTENSION_free(ext);
    }
    X509_sign(cert_, key_, EVP_sha256());
    if (FILE* out = std::fopen(caFile_.c_str(), "w")) {
      PEM_write_X509(out, cert_);
      std::fclose(out);
    }
    tls_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(tls_, cert_);
    SSL_CTX_use_PrivateKey(tls_, key_);
    listener_ = testsupport::ListenOnLoopback(port_);
    thread_ = std::thread([this] { Serve(); });
  }
  ~DatedTlsPeer() {
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(tls_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  DatedTlsPeer(const DatedTlsPeer&) = delete;
  DatedTlsPeer& operator=(const DatedTlsPeer&) = delete;

  bool Listening() const { return listener_ >= 0; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  void Serve() {
    while (!stopping_) {
      const int peer = ::accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      SSL* ssl = SSL_new(tls_);
      SSL_set_fd(ssl, peer);
      SSL_accept(ssl);  // the client refuses the certificate and hangs up
      SSL_free(ssl);
      ::close(peer);
    }
  }

  std::string caFile_;
  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  SSL_CTX* tls_ = nullptr;
  int port_ = 0;
  int listener_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace contenttest
