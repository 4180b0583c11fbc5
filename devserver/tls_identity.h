#pragma once
// A throw-away certificate authority and one server certificate it signed, made in memory at start
// (EC P-256 keys, SHA-256 signatures, valid from an hour ago for 30 days). The server certificate
// names every host given, as DNS subject alternative names. CaFile() is a PEM file in a private
// temporary folder, removed with the identity, for clients to trust.

#include <string>
#include <vector>

namespace devserver {

class TlsIdentity {
 public:
  explicit TlsIdentity(const std::vector<std::string>& hostNames);
  ~TlsIdentity();
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;

  const std::string& CaCertificatePem() const { return caPem_; }
  const std::string& ServerCertificatePem() const { return serverPem_; }
  const std::string& ServerKeyPem() const { return serverKeyPem_; }
  const std::string& CaFile() const { return caFile_; }

 private:
  std::string caPem_;
  std::string serverPem_;
  std::string serverKeyPem_;
  std::string folder_;
  std::string caFile_;
};

}  // namespace devserver
