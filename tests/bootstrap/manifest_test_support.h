#pragma once
// Helpers for the manifest tests: a temporary folder, one signing key per test program, envelope
// builders that keep the payload text exactly as given, and a runner for fixed command lines.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crypto.h"
#include "base/files.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "devserver/manifest_signer.h"

extern char** environ;

namespace manifest_test {

class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "mervalo-manifest-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline const devserver::ManifestSigner& Signer() {
  static const devserver::ManifestSigner signer = devserver::ManifestSigner::Generate(2048);
  return signer;
}

inline Mervalo::Client::RemoteContent::MervaloRemoteManifestPublicKey Key() {
  return Signer().PublicKey();
}

inline std::string CanonicalOf(const std::string& payloadText) {
  using Mervalo::Client::RemoteContent::MervaloJsonCanonicalizer;
  return MervaloJsonCanonicalizer::Canonicalize(MervaloJsonCanonicalizer::ParseObject(payloadText));
}

inline std::string HashOf(const std::string& payloadText) {
  return platform::ToHexLower(platform::Sha256(CanonicalOf(payloadText)));
}

// An envelope holding `payloadText` exactly as written, with the given hash and signature texts.
inline std::string Envelope(const std::string& payloadText, const std::string& hash,
                            const std::string& signature) {
  return "{\"payload\":" + payloadText + ",\"payloadHash\":\"" + hash + "\",\"signature\":\"" +
         signature + "\"}";
}

// A correctly signed envelope whose payload stays as written.
inline std::string SignedEnvelope(const std::string& payloadText) {
  const std::string canonical = CanonicalOf(payloadText);
  return Envelope(payloadText, HashOf(payloadText), Signer().SignCanonicalText(canonical));
}

// Runs a program with fixed arguments (no shell), standard output to `stdoutPath` when given.
// Gives the exit status, or -1 when it could not run.
inline int Run(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace manifest_test
