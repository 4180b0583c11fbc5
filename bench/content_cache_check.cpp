// Cost of the content cache's check of one bundle (read, size compare, SHA-256), the work a
// download-size check does for every cached bundle, on bundles of 1 MB and 32 MB. Its counter
// "ratio_to_bare" divides the throughput of the check by that of a bare OpenSSL SHA-256 of the
// same bytes held in memory, measured in the same run (BM_BareSha256 shows that alone).

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "base/crypto.h"
#include "base/files.h"
#include "platform/linux/linux_content_system.h"

namespace {

void BareSha256(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  benchmark::DoNotOptimize(digest);
}

void BM_CacheCheck(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("mervalo-bench-cache-" + std::to_string(::getpid()));
  platform::LinuxContentSystem system(platform::LinuxContentSettings{folder, "", 30});
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'b');
  const std::string sha = platform::ToHexLower(platform::Sha256(bytes));
  platform::CreateDirectories(folder);
  platform::WriteFileDurable(system.CachePath(sha), bytes);
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto _ : state) {
    if (!system.IsCached(sha, state.range(0))) {
      state.SkipWithError("the cached bundle did not check");
      break;
    }
  }
  const double check = std::chrono::duration<double>(Clock::now() - start).count();
  const auto bareStart = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) BareSha256(bytes);
  const double bare = std::chrono::duration<double>(Clock::now() - bareStart).count();
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["ratio_to_bare"] = check > 0 ? bare / check : 0;
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CacheCheck)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

void BM_BareSha256(benchmark::State& state) {
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'b');
  for (auto _ : state) BareSha256(bytes);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareSha256)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
