// The whole road as separate processes on one data folder: the shell is killed with SIGKILL at
// random instants and started again, and two shells run at once. After each kill the folder holds
// a manifest and a module cache that verify and one whole saved session (or none), and the next
// launch boots to the lobby with exactly that session.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "road/shell_processes.h"

namespace roadtest {
namespace {

// Sanitizer builds run each launch several times slower; they kill fewer times.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultKills = 80;
#else
constexpr int kDefaultKills = 200;
#endif

int KillsToRun() {
  if (const char* text = std::getenv("MERVALO_ROAD_KILLS")) {
    const int kills = std::atoi(text);
    if (kills > 0) return kills;
  }
  return kDefaultKills;
}

class ShellProcessesTest : public ::testing::Test, protected ShellProcessesFixture {};

TEST_F(ShellProcessesTest, KilledAtRandomInstantsTheNextLaunchBootsWithOneWholeSessionOrNone) {
  const int kills = KillsToRun();
  // A first whole road gives the time a road takes; kills land anywhere within it.
  const auto firstStart = Clock::now();
  auto first = Start(1, "first.log");
  ASSERT_TRUE(first->Started());
  ASSERT_TRUE(first->Finish(30)) << LogTail("first.log");
  ASSERT_TRUE(first->Said("done")) << first->Lines().size();
  const double roadSeconds = std::chrono::duration<double>(Clock::now() - firstStart).count();

  std::mt19937 random(20270101);
  // The window follows the latest road that finished before its kill instant (a first road on
  // empty caches is slower than the later ones).
  double window = roadSeconds;
  int killed = 0, restarts = 1, restored = 0, mixes = 0, lobbies = 0, beforeLobby = 0;
  // The whole test stays under two minutes: past that it stops and says how far it came.
  const auto deadline = firstStart + std::chrono::seconds(115);
  for (int round = 0; killed < kills && round < 2 * kills; ++round) {
    if (Clock::now() > deadline) {
      ADD_FAILURE() << "out of time after " << killed << " kills";
      break;
    }
    SCOPED_TRACE("round " + std::to_string(round));
    // The road, killed at a random instant (unless it finished first).
    auto road = Start(1, "road.log");
    ++restarts;
    ASSERT_TRUE(road->Started());
    const auto started = Clock::now();
    const double at = std::uniform_real_distribution<double>(0, window)(random);
    const bool ended =
        road->ReadUntil(started + std::chrono::microseconds(static_cast<long>(at * 1e6)));
    if (!ended) {
      road->Kill();
      ++killed;
      beforeLobby += !road->Said("lobby");
    } else {
      ASSERT_TRUE(road->Finish(1)) << LogTail("road.log");
      window = 0.95 * std::chrono::duration<double>(Clock::now() - started).count();
      continue;  // not killed: nothing to check for
    }
    EXPECT_FALSE(road->Said("wallet failed"));

    // What the process left behind.
    const std::string latest = LastLoginSession();
    std::string saved;
    const std::string session = CheckSession(saved);
    if (!session.empty()) ++mixes;
    EXPECT_EQ(session, "");
    EXPECT_TRUE(saved.empty() || saved == latest) << saved << " / " << latest;
    EXPECT_EQ(CheckManifest(true), "");
    EXPECT_EQ(CheckModuleCache(true), "");
    EXPECT_EQ(CheckNoTokenInPreferences(), "");

    // The next launch boots to the lobby, with that session or none.
    auto next = Start(-1, "next.log");
    ++restarts;
    ASSERT_TRUE(next->Started());
    ASSERT_TRUE(next->Finish(20)) << LogTail("next.log");
    ASSERT_TRUE(next->Said("lobby")) << "the launch after a kill did not reach the lobby";
    ++lobbies;
    if (next->Said("lobby restored")) {
      ++restored;
      EXPECT_TRUE(next->Said("lobby restored " + saved)) << "saved " << saved;
    }
    if (saved.empty()) {
      EXPECT_TRUE(next->Said("lobby signed-out"));
    }
    EXPECT_EQ(CheckManifest(true), "");
    EXPECT_EQ(CheckModuleCache(true), "");
    if (HasFailure()) break;
  }
  std::printf(
      "[ figures  ] kills %d (%d before the lobby), restarts %d, lobbies after a kill %d, "
      "sessions restored %d, mixes found %d; the first road took %.3f s, the whole test %.1f s\n",
      killed, beforeLobby, restarts, lobbies, restored, mixes, roadSeconds,
      std::chrono::duration<double>(Clock::now() - firstStart).count());
  EXPECT_EQ(killed, kills);
  EXPECT_EQ(mixes, 0);
}

// Two shells on one data folder at once, each signing in and out 50 times: both finish without a
// crash, and the session left behind is one whole session (no credential entry of it lost, no
// part of another). The shells share one saved session, so one's logout or restore can end the
// other's sign-in under way; the driver then taps again, and those retries are counted.
TEST_F(ShellProcessesTest, TwoShellsOnOneFolderSignInAndOutFiftyTimesEach) {
  constexpr int kSignIns = 50;
  // A first launch fills the caches, so both start from the same place.
  ASSERT_TRUE(Start(-1, "first.log")->Finish(30)) << LogTail("first.log");
  auto a = Start(kSignIns, "a.log");
  auto b = Start(kSignIns, "b.log");
  ASSERT_TRUE(a->Started() && b->Started());
  const auto deadline = Clock::now() + std::chrono::seconds(90);
  a->ReadUntil(deadline);
  b->ReadUntil(deadline);
  const bool aClean = a->Finish(1), bClean = b->Finish(1);
  EXPECT_TRUE(aClean) << LogTail("a.log");
  EXPECT_TRUE(bClean) << LogTail("b.log");
  std::size_t signIns = 0, retries = 0, wallets = 0, walletFailures = 0;
  for (ShellProcess* shell : {a.get(), b.get()}) {
    signIns += shell->Count("signed-in ") + shell->Count("lobby restored ");
    retries += shell->Count("sign-in failed");
    wallets += shell->Count("wallet");
    walletFailures += shell->Count("wallet failed");
  }
  std::string saved;
  const std::string session = CheckSession(saved);
  std::printf(
      "[ figures  ] 2 shells x %d sign-ins: sign-ins %zu (taps again after the other ended one "
      "%zu), wallet refreshes %zu (%zu with the other's session gone), clean exits %d, mixed "
      "sessions %d\n",
      kSignIns, signIns, retries, wallets, walletFailures, aClean + bClean,
      session.empty() ? 0 : 1);
  EXPECT_EQ(signIns, 2u * (kSignIns + 1));
  EXPECT_EQ(session, "");
  EXPECT_FALSE(saved.empty());  // both end signed in
  EXPECT_EQ(CheckNoTokenInPreferences(), "");
  EXPECT_EQ(CheckManifest(true), "");
  EXPECT_EQ(CheckModuleCache(true), "");
}

}  // namespace
}  // namespace roadtest
