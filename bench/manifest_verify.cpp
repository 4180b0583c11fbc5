// Cost of verifying a signed manifest against the bare cryptography it rests on.
//
// BM_TryVerifyEnvelope: the whole verifier (parse, canonical text, SHA-256, key import, RSA-2048
// PKCS#1 v1.5 check, payload mapping) on a 10 KB and a 100 KB manifest. Its counter
// "ratio_to_bare" divides its time by that of SHA-256 plus RSA verification of the same canonical
// bytes with a ready key, measured in the same run; BM_BareSha256RsaVerify shows that alone.

#include <benchmark/benchmark.h>

#include <chrono>
#include <map>

#include "base/crypto.h"
#include "bootstrap/MervaloJsonCanonicalizer.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "devserver/manifest_signer.h"

namespace {

using namespace Mervalo::Client::RemoteContent;

const devserver::ManifestSigner& Signer() {
  static const devserver::ManifestSigner signer = devserver::ManifestSigner::Generate(2048);
  return signer;
}

// A payload of about `bytes` bytes: the usual fields and as many game entries as it takes.
std::string Payload(std::size_t bytes) {
  std::string games;
  for (int i = 0; games.size() < bytes; ++i) {
    if (i) games += ",";
    games += R"({"id":"game-)" + std::to_string(i) + R"(","name":"Game )" + std::to_string(i) +
             R"(","title":"Caf\u00e9 Royale )" + std::to_string(i) +
             R"(","sceneName":"GameScene","label":"game","addressableLabel":"remote-game",)"
             R"("enabled":true,"visible":true,"maintenance":false,"isLocked":false,)"
             R"("interactable":true,"sortOrder":)" +
             std::to_string(i) + R"(,"iconUrl":"https://cdn.example/icons/)" + std::to_string(i) +
             R"(.png","contentVersion":"2027.1","minClientVersion":10})";
  }
  return R"({"manifestSchemaVersion":1,"contentVersion":"2027.1","keyId":"k1",)"
         R"("apiBaseUrl":"https://api.example","socketBaseUrl":"wss://api.example",)"
         R"("catalogUrl":"https://cdn.example/catalog.json","games":[)" +
         games + "]}";
}

struct Fixture {
  std::string envelope;
  std::string canonical;
  platform::Bytes signature;
  MervaloRemoteManifestPublicKey key;
};

const Fixture& FixtureFor(std::size_t bytes) {
  static std::map<std::size_t, Fixture> cache;
  auto it = cache.find(bytes);
  if (it != cache.end()) return it->second;
  Fixture f;
  const std::string payload = Payload(bytes);
  f.envelope = Signer().SignPayload(payload);
  f.canonical =
      MervaloJsonCanonicalizer::Canonicalize(MervaloJsonCanonicalizer::ParseObject(payload));
  f.signature = *platform::DecodeBase64Strict(Signer().SignCanonicalText(f.canonical));
  f.key = Signer().PublicKey();
  return cache.emplace(bytes, std::move(f)).first->second;
}

platform::RsaPublicKey ReadyKey(const Fixture& f) {
  return platform::RsaPublicKey::FromModulusExponent(
      *platform::DecodeBase64Strict(*f.key.modulusBase64),
      *platform::DecodeBase64Strict(*f.key.exponentBase64));
}

bool BareVerify(const Fixture& f, const platform::RsaPublicKey& key) {
  return key.VerifyPkcs1Sha256Digest(platform::Sha256(f.canonical), f.signature);
}

void BM_TryVerifyEnvelope(benchmark::State& state) {
  const Fixture& f = FixtureFor(static_cast<std::size_t>(state.range(0)));
  std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
  std::string error;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (!MervaloRemoteManifestVerifier::TryVerifyEnvelope(f.envelope, f.key, manifest, error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(manifest);
  }
  const double full = std::chrono::duration<double>(Clock::now() - start).count();

  const platform::RsaPublicKey key = ReadyKey(f);
  const auto bareStart = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
    benchmark::DoNotOptimize(BareVerify(f, key));
  const double bare = std::chrono::duration<double>(Clock::now() - bareStart).count();

  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.envelope.size()));
  state.counters["envelope_bytes"] = static_cast<double>(f.envelope.size());
  state.counters["ratio_to_bare"] = bare > 0 ? full / bare : 0;
}

void BM_BareSha256RsaVerify(benchmark::State& state) {
  const Fixture& f = FixtureFor(static_cast<std::size_t>(state.range(0)));
  const platform::RsaPublicKey key = ReadyKey(f);
  for (auto _ : state) benchmark::DoNotOptimize(BareVerify(f, key));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.canonical.size()));
}

BENCHMARK(BM_TryVerifyEnvelope)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSha256RsaVerify)->Arg(10 * 1024)->Arg(100 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace
