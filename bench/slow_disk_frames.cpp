// Frames on a slow disk and a stuck log: each iteration is one frame's worth of work.
// - A frame that saves the preference store while every disk sync of SQLite (and of the store's
//   own syncer) takes 0, 20 or 200 ms: the frame takes microseconds whatever the delay, since no
//   save syncs on it. "max_frame_ms" is the slowest frame seen and "frames_over_5ms" their count:
//   a frame that saves while the syncer starts the log afresh (once per few megabytes saved; this
//   frame saves without pause, the app a few times a session) waits for that one sync.
// - A frame that keeps a durable cache write going on the file worker while every fsync takes 0,
//   20 or 200 ms: the frame only posts and polls.
// - A frame that logs 2,000 lines while standard error is a pipe nobody reads: it returns at once
//   (the log folds, caps and drops, and never waits on the pipe).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/file_worker.h"
#include "base/files.h"
#include "base/linux/sqlite_prefs.h"
#include "base/log.h"
#include "support/slow_sync_vfs.h"

namespace {

using Clock = std::chrono::steady_clock;

void PrefsSaveFrames(benchmark::State& state) {
  const auto delay = std::chrono::milliseconds(state.range(0));
  char pattern[] = "/tmp/slow-disk-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return state.SkipWithError("no temporary folder");
  const std::string folder = pattern;
  {
    test_support::SlowSyncVfs disk(delay);
    // The syncer's own fdatasync of the log is slowed alike.
    platform::SetFileFaultHook([delay](platform::FileStep step, const std::string&) {
      if (step == platform::FileStep::Sync) std::this_thread::sleep_for(delay);
      return false;
    });
    platform::SqlitePrefs prefs(folder + "/prefs.sqlite3");
    prefs.WaitUntilDurable();
    double slowest = 0;
    int frame = 0, slow = 0;
    for (auto _ : state) {
      const auto start = Clock::now();
      prefs.SetInt("mervalo.frame", frame);
      prefs.SetString("mervalo.session.player-id", "player-" + std::to_string(frame++ % 7));
      benchmark::DoNotOptimize(prefs.Save());
      const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      slowest = std::max(slowest, took);
      if (took > 5) ++slow;
    }
    state.counters["max_frame_ms"] = slowest;
    state.counters["frames_over_5ms"] = slow;
    prefs.WaitUntilDurable();
    platform::SetFileFaultHook(nullptr);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(PrefsSaveFrames)->Arg(0)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

// A frame that keeps a cache write on the file worker (a new one as soon as the last is done)
// while each fsync takes 0, 20 or 200 ms: the frame only posts and polls.
void CacheWriteFrames(benchmark::State& state) {
  const auto delay = std::chrono::milliseconds(state.range(0));
  char pattern[] = "/tmp/slow-disk-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return state.SkipWithError("no temporary folder");
  const std::string folder = pattern;
  platform::SetFileFaultHook([delay](platform::FileStep step, const std::string&) {
    if (step == platform::FileStep::Sync || step == platform::FileStep::SyncDirectory)
      std::this_thread::sleep_for(delay);
    return false;
  });
  platform::FileWorker worker;
  worker.Start();
  const std::string bytes(64 * 1024, 'm');
  double slowest = 0;
  long written = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (worker.Pending() == 0)
      worker.Post(
          [&] {
            platform::ReplaceFileDurable(folder + "/manifest.active.json", bytes);
            return std::string();
          },
          [&](const std::string& error) { written += error.empty(); });
    worker.Poll();
    slowest =
        std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  worker.Stop();
  platform::SetFileFaultHook(nullptr);
  state.counters["max_frame_ms"] = slowest;
  state.counters["writes"] = static_cast<double>(written);
  std::filesystem::remove_all(folder);
}
BENCHMARK(CacheWriteFrames)->Arg(0)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

void LogFloodIntoAPipeNobodyReads(benchmark::State& state) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return state.SkipWithError("no pipe");
  const int savedStderr = dup(STDERR_FILENO);
  dup2(ends[1], STDERR_FILENO);
  double slowest = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < 2000; ++i)
      platform::Log::Info("[Module] tick " + std::to_string(i % 13) + " of a flood");
    slowest =
        std::max(slowest, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  state.counters["max_frame_ms"] = slowest;
  dup2(savedStderr, STDERR_FILENO);
  close(savedStderr);
  close(ends[0]);
  close(ends[1]);
}
BENCHMARK(LogFloodIntoAPipeNobodyReads)->Unit(benchmark::kMicrosecond);

}  // namespace
