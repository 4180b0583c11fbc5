// Download, verify and cache 50 bundles of 1 MB from the development content server over TLS on
// loopback, against `curl --parallel` fetching the same 50 files in the same run. The counter
// "ratio_to_curl" divides the content system's time by curl's (at most 1.0 is the goal). curl
// missing: the benchmark reports it and skips.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/files.h"
#include "devserver/content_routes.h"
#include "devserver/server.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"
#include "support/engine_test_support.h"
#include "support/loopback_http.h"

namespace {

constexpr int kBundles = 50;
// 1 << 20 is 1,048,576, so one iteration moves 50 x 1,048,576 = 52,428,800 bytes of filler, the
// figure behind the reported throughput.
constexpr std::size_t kBundleBytes = 1 << 20;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_Download50Bundles(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id in the name keeps two runs at the same time from sharing, or deleting, each
  // other's files.
  const std::string folder =
      fs::temp_directory_path() / ("mervalo-bench-downloads-" + std::to_string(::getpid()));
  platform::CreateDirectories(folder);
  devserver::Server server;
  auto served = devserver::AddContentRoutes(server);
  std::vector<std::string> names;
  for (int i = 0; i < kBundles; ++i) {
    names.push_back("bundle_" + std::to_string(i) + ".bundle");
    served->PutBundle(names.back(), devserver::BuildBundle(
                                        {}, {{"filler", std::string(kBundleBytes, 'a' + i % 26)}}));
  }
  served->PutEntry("All", false, names, {"Remote_All"});
  const platform::HttpSettings settings = server.ClientSettings();
  // Installs a pointer to the local `settings`, which must therefore stay alive until the previous
  // pointer is put back at the end.
  const platform::HttpSettings* previousSettings = platform::HttpSettings::SetCurrent(&settings);

  engine::testing::TestEngine t;
  engine::testing::LoopbackHttp http(t);

  // curl fetches the same files, all at once, to /dev/null.
  const std::string config = folder + "/curl.txt";
  {
    // The inner scope closes the stream, so the whole list is on disk before curl reads it.
    std::ofstream out(config);
    for (const auto& name : names)
      out << "url = \"" << served->BundleUrl(name) << "\"\noutput = \"/dev/null\"\n";
  }
  // --fail turns an HTTP error into a non-zero exit status, which the loop checks; without it an
  // error page would count as a fetched file. The 50 here is a literal and has to follow kBundles.
  std::string curl =
      "curl --silent --fail --parallel --parallel-max 50 --cacert '" + settings.caFile + "'";
  // Each --resolve entry has the form host:port:address, so curl reaches the server without DNS
  // while still checking the certificate against the host name.
  for (const auto& m : settings.hostMappings)
    curl += " --resolve '" + m.host + ":" + std::to_string(m.port) + ":" + m.address + "'";
  curl += " --config '" + config + "'";

  double ours = 0, theirs = 0;
  for (auto _ : state) {
    // Bundles kept from the iteration before would be found in the cache and leave nothing to
    // download.
    fs::remove_all(folder + "/cache");
    platform::LinuxContentSystem system(
        platform::LinuxContentSettings{folder + "/cache", folder + "/none.json", 30});
    auto catalog = system.LoadContentCatalog(served->CatalogUrl());
    t.RunUntil([&] { return catalog.IsDone(); }, 100000, 0.001);
    if (!catalog.Succeeded()) {
      state.SkipWithError("the catalog did not load");
      break;
    }
    // The clock starts once the catalog is in, so its loading is not part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    auto download = system.DownloadDependencies({"All"});
    t.RunUntil([&] { return download.IsDone(); }, 1000000, 0.001);
    const double took = Seconds(start);
    ours += took;
    state.SetIterationTime(took);
    if (!download.Succeeded()) {
      state.SkipWithError("the download failed");
      break;
    }
    const auto curlStart = std::chrono::steady_clock::now();
    // The measured time includes starting the shell and the curl process.
    if (std::system(curl.c_str()) != 0) {
      state.SkipWithError("curl --parallel failed (is curl installed?)");
      break;
    }
    theirs += Seconds(curlStart);
  }
  // Sums over all iterations are compared: 0.6 s against 0.5 s gives 1.2. Zero means no curl run
  // finished.
  state.counters["ratio_to_curl"] = theirs > 0 ? ours / theirs : 0;
  state.counters["curl_ms"] = state.iterations() ? theirs * 1e3 / state.iterations() : 0;
  state.SetBytesProcessed(state.iterations() * kBundles * static_cast<int64_t>(kBundleBytes));
  // Failures leave the loop with break, not return, so this restore and the folder's removal still
  // happen.
  platform::HttpSettings::SetCurrent(previousSettings);
  fs::remove_all(folder);
}
// The time shown is the content system's alone.
BENCHMARK(BM_Download50Bundles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
