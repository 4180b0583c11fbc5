// The development backend's own work for one guest login (find the device's player, make a new
// one, issue a session and its tokens, settle the indexes and, on a data folder, write it
// through), after 0 and after 100,000 earlier logins, each with a device of its own. No transport:
// what the state does under its lock, which must not grow with the logins made.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "devserver/backend_state.h"

namespace {

void GuestLogin(devserver::BackendState& state, const std::string& deviceId) {
  state.With([&](devserver::BackendState& s) {
    devserver::Player* player = s.FindPlayerByDevice(deviceId);
    bool isNew = player == nullptr;
    if (isNew) {
      player = &s.NewPlayer("guest");
      player->deviceId = deviceId;
    }
    benchmark::DoNotOptimize(s.IssueLogin(*player, "guest", deviceId, isNew));
  });
}

void Logins(benchmark::State& run, bool onDisk) {
  std::string folder;
  if (onDisk) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-logins-XXXXXX").string();
    folder = mkdtemp(pattern.data());
  }
  {
    auto state = std::make_unique<devserver::BackendState>("https://bench.test", folder);
    const auto earlier = static_cast<int>(run.range(0));
    for (int i = 0; i < earlier; ++i) GuestLogin(*state, "earlier-" + std::to_string(i));
    int next = 0;
    for (auto _ : run) GuestLogin(*state, "measured-" + std::to_string(next++));
    run.SetItemsProcessed(run.iterations());
  }
  if (onDisk) std::filesystem::remove_all(folder);
}

void BM_GuestLoginInMemory(benchmark::State& run) { Logins(run, false); }
void BM_GuestLoginOnDataFolder(benchmark::State& run) { Logins(run, true); }

BENCHMARK(BM_GuestLoginInMemory)
    ->Arg(0)
    ->Arg(100000)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuestLoginOnDataFolder)
    ->Arg(0)
    ->Arg(100000)
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
