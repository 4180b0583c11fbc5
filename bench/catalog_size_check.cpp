// Cost of a key's download-size check on a catalog whose one key holds N bundles (none cached),
// for N from 1,000 to 100,000: the lookup of the key's bundles, their union and one cache probe
// each. The time per check should grow in step with N (10x bundles, about 10x time).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "base/files.h"
#include "platform/linux/linux_content_system.h"
#include "support/engine_test_support.h"

namespace {

void BM_CatalogSizeCheck(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const std::string folder = std::filesystem::temp_directory_path() /
                             ("mervalo-bench-catalog-" + std::to_string(::getpid()));
  platform::CreateDirectories(folder);
  nlohmann::json bundles = nlohmann::json::array();
  nlohmann::json names = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string name = "bundle_" + std::to_string(i) + ".bundle";
    bundles.push_back({{"name", name},
                       {"internalId", "https://cdn.test/content/" + name},
                       {"size", 1000},
                       {"sha256", std::string(64, 'a')}});
    names.push_back(name);
  }
  const nlohmann::json catalog = {
      {"bundles", bundles},
      {"entries", nlohmann::json::array({{{"key", "Key"}, {"bundles", names}}})}};
  const std::string path = folder + "/catalog.json";
  platform::WriteFileDurable(path, catalog.dump());

  engine::testing::TestEngine t;
  platform::LinuxContentSystem system(
      platform::LinuxContentSettings{folder + "/cache", folder + "/none.json"});
  auto loaded = system.LoadContentCatalog(path);
  t.RunUntil([&] { return loaded.IsDone(); });
  if (!loaded.Succeeded()) state.SkipWithError("catalog did not load");

  for (auto _ : state) {
    auto size = system.GetDownloadSize({"Key"});
    t.RunUntil([&] { return size.IsDone(); });
    benchmark::DoNotOptimize(size.Result());
    size.Release();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CatalogSizeCheck)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
