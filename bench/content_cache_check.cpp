// Cost of the content cache's check of one bundle (read, size compare, SHA-256), the work a
// download-size check does for every cached bundle, on bundles of 1 MB and 32 MB. Its counter
// "bytes_per_second" shows the throughput of the check.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/linux/linux_content_system.h"

namespace {

void BM_CacheCheck(benchmark::State& state) {
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("mervalo-bench-cache-" + std::to_string(::getpid()));
  platform::LinuxContentSystem system(platform::LinuxContentSettings{folder, "", 30});
  const std::string bytes(static_cast<std::size_t>(state.range(0)), 'b');
  const std::string sha = platform::ToHexLower(platform::Sha256(bytes));
  platform::CreateDirectories(folder);
  platform::WriteFileDurable(system.CachePath(sha), bytes);
  for (auto _ : state) benchmark::DoNotOptimize(system.IsCached(sha, state.range(0)));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CacheCheck)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
