/*
 * Runs the manifest cache against a real temporary folder: a signed envelope is promoted to the
 * active file, copied from there to the last-known-good file, and read back from that copy. The
 * cache is called through static functions, so the tests steer it by two process-wide settings,
 * the data path and the file fault hook, which have to be set before a call and put back after it.
 * Files are also written, moved and read directly, to build states that a normal promotion would
 * not leave and to check the bytes on disk. The later tests repeat this with a fault at each file
 * step, from a forked process and from two processes at once.
 */
#include "bootstrap/MervaloRemoteManifestCache.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "base/files.h"
#include "base/paths.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "bootstrap/manifest_test_support.h"
#include "support/process_race.h"

namespace Mervalo::Client::RemoteContent {
namespace {

using Cache = MervaloRemoteManifestCache;

class MervaloRemoteManifestCacheTest : public ::testing::Test {
 protected:
  // The cache functions take no folder argument, so this setting is what leads them to the
  // temporary folder. Setting it for each test also undoes a test that points it elsewhere.
  void SetUp() override { platform::SetPersistentDataPath(dir_.Path()); }
  // A failed ASSERT returns from a test early, and one test ends with its hook still installed.
  // Without this reset the injected faults would carry over into the next test.
  void TearDown() override { platform::SetFileFaultHook(nullptr); }

  // An empty name gives the folder itself, which the two-process test lists.
  std::string CachePath(const std::string& name) const {
    return dir_.File(std::string("remote-content/") + name);
  }
  std::string Active() const { return CachePath(Cache::ActiveManifestFileName); }
  std::string LastGood() const { return CachePath(Cache::LastKnownGoodManifestFileName); }
  std::string Backup() const { return Active() + ".bak"; }

  static bool Verifies(const std::string& text) {
    std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
    std::string error;
    auto key = manifest_test::Key();
    return MervaloRemoteManifestVerifier::TryVerifyEnvelope(text, key, manifest, error);
  }

  // gtest builds a new fixture object for each test, so no test sees the files of another.
  manifest_test::TempDir dir_;
};

// Signed once, on first use, and then kept, so comparisons within a process are with the same
// bytes even if signing the same text twice gave different envelopes.
const std::string& EnvelopeA() {
  static const std::string text = manifest_test::SignedEnvelope(R"({"contentVersion":"A"})");
  return text;
}
// Differs from A in length as well as in version. The new-process test relies on both the version
// "B" and the single game.
const std::string& EnvelopeB() {
  static const std::string text =
      manifest_test::SignedEnvelope(R"({"contentVersion":"B","games":[{"id":"g1"}]})");
  return text;
}

TEST_F(MervaloRemoteManifestCacheTest, FirstLaunchHasNoLastKnownGoodAndCreatesNothing) {
  // The old text shows that a failed read clears the output instead of leaving it as it was.
  std::string json = "stale", error;
  EXPECT_FALSE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(json, "");
  EXPECT_EQ(error, "Last-known-good manifest does not exist.");
  EXPECT_FALSE(platform::DirectoryExists(dir_.File("remote-content")));

  // This has to follow the folder check above: unlike the read, this call tries to create the
  // folder, as the unwritable-folder test shows.
  EXPECT_FALSE(Cache::PromoteActiveToLastKnownGood(error));
  EXPECT_EQ(error, "Active manifest does not exist.");
}

TEST_F(MervaloRemoteManifestCacheTest, PromotionsAndTheLastKnownGoodCopy) {
  // A successful call must clear an error left from before, not just leave it alone.
  std::string error = "stale";
  ASSERT_TRUE(Cache::PromoteVerifiedManifestJson(EnvelopeA(), error)) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(platform::ReadFileBytes(Active()), EnvelopeA());
  EXPECT_FALSE(platform::FileExists(Backup()));
  EXPECT_FALSE(platform::FileExists(CachePath(Cache::TempManifestFileName)));

  // Makes A the last-known-good copy before B becomes active, so that the read further down can
  // tell which of the two files it came from.
  ASSERT_TRUE(Cache::PromoteActiveToLastKnownGood(error));
  // A backup left by an interrupted earlier promotion goes before the next one.
  platform::WriteFileDurable(Backup(), "left over");
  ASSERT_TRUE(Cache::PromoteVerifiedManifestJson(EnvelopeB(), error)) << error;
  EXPECT_EQ(platform::ReadFileBytes(Active()), EnvelopeB());
  EXPECT_FALSE(platform::FileExists(Backup()));

  std::string json;
  ASSERT_TRUE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(json, EnvelopeA());  // still the copy the lobby opened with
  ASSERT_TRUE(Cache::PromoteActiveToLastKnownGood(error));
  ASSERT_TRUE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(json, EnvelopeB());  // replaced
  EXPECT_FALSE(platform::FileExists(LastGood() + ".tmp"));
}

TEST_F(MervaloRemoteManifestCacheTest, LastKnownGoodTextIsReadAsUtf8) {
  std::string json, error;
  platform::CreateDirectories(dir_.File("remote-content"));
  // Whitespace alone counts as no manifest. The result is false with an empty error, so a caller
  // has to go by the return value and not by the error text.
  platform::WriteFileDurable(LastGood(), " \n\t");
  EXPECT_FALSE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(error, "");  // blank: no text and no error
  platform::WriteFileDurable(LastGood(), "\xEF\xBB\xBF" + EnvelopeA());
  ASSERT_TRUE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(json, EnvelopeA());  // the byte-order mark is dropped

  // A hook that returns true makes that step fail. The file exists and json still holds envelope
  // A, so the checks below show both that the read error is passed on and that the old text is
  // cleared.
  platform::SetFileFaultHook(
      [](platform::FileStep step, const std::string&) { return step == platform::FileStep::Read; });
  EXPECT_FALSE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(json, "");
  EXPECT_EQ(error, "File read failed for '" + LastGood() + "': injected fault");
}

TEST_F(MervaloRemoteManifestCacheTest, ACachedManifestLargerThanADownloadIsNotRead) {
  std::string json, error;
  platform::CreateDirectories(dir_.File("remote-content"));
  // One byte over the limit. The content is all spaces, which in a smaller file would give an
  // empty error as in the blank case, so the size message shows that the limit is applied before
  // the text is looked at.
  platform::WriteFileDurable(LastGood(), std::string(Cache::MaxManifestBytes + 1, ' '));
  EXPECT_FALSE(Cache::TryReadLastKnownGoodManifestJson(json, error));
  EXPECT_EQ(error, "File read failed for '" + LastGood() + "': larger than " +
                       std::to_string(Cache::MaxManifestBytes) + " bytes");
}

TEST_F(MervaloRemoteManifestCacheTest, UnwritableFolderFailsWithTheSystemsMessage) {
  // A regular file stands where the data folder should be, so no directory can be made below it.
  // This fails for every user, whereas permission bits would not stop root.
  platform::WriteFileDurable(dir_.File("blocker"), "x");
  platform::SetPersistentDataPath(dir_.File("blocker"));
  std::string error;
  EXPECT_FALSE(Cache::PromoteVerifiedManifestJson(EnvelopeA(), error));
  // Only the start of the message is compared, because the rest is the system's own wording.
  EXPECT_NE(error.find("File create-directory failed for '" + dir_.File("blocker/remote-content")),
            std::string::npos)
      << error;
  // There is no active manifest here either, yet the error is about the directory: the folder is
  // prepared before the active file is looked for.
  EXPECT_FALSE(Cache::PromoteActiveToLastKnownGood(error));
  EXPECT_NE(error.find("create-directory"), std::string::npos) << error;
}

// Runs `operation` once with a fault at step k, or (crash) at step k and every step after it, as
// when the process dies there. Gives the number of steps seen without faults when k < 0.
int RunWithFault(const std::function<bool()>& operation, int k, bool crash,
                 bool* result = nullptr) {
  // The hook holds this local by reference, so it must be removed before the function returns.
  int seen = 0;
  platform::SetFileFaultHook([&](platform::FileStep, const std::string&) {
    int index = seen++;
    // With k = 2 a fault hits index 2 alone, so the operation can still clean up; a crash hits 2,
    // 3, 4 and so on, so no later step works. With k = -1 each step is counted and none fails.
    return k >= 0 && (crash ? index >= k : index == k);
  });
  bool ok = operation();
  if (result) *result = ok;
  platform::SetFileFaultHook(nullptr);
  return seen;
}

TEST_F(MervaloRemoteManifestCacheTest, FaultAtEveryStepOfEverySwapLeavesAManifestThatVerifies) {
  struct Swap {
    const char* name;
    std::function<void()> prepare;  // the state before the swap
    std::function<bool()> run;
    std::string file;  // the file the swap replaces
  };
  // Deletes the whole folder first, so that a backup or temporary file from the previous round
  // cannot affect the next one. It must run with no hook installed, or its own writes would be
  // counted and could fail.
  auto reset = [&](const std::string& active, const std::string& lastGood) {
    std::filesystem::remove_all(dir_.File("remote-content"));
    platform::CreateDirectories(dir_.File("remote-content"));
    platform::WriteFileDurable(Active(), active);
    platform::WriteFileDurable(LastGood(), lastGood);
  };
  std::string error;
  // In each case the swap replaces envelope A with envelope B, which lets the loop below use one
  // set of checks for all of them.
  const Swap swaps[] = {
      {"promote", [&] { reset(EnvelopeA(), EnvelopeA()); },
       [&] { return Cache::PromoteVerifiedManifestJson(EnvelopeB(), error); }, Active()},
      {"promote over a stale backup",
       [&] {
         // The active file is whole and the backup is torn, so restoring the backup at any step
         // would leave a manifest that does not verify.
         reset(EnvelopeA(), EnvelopeA());
         platform::WriteFileDurable(Backup(), "{\"torn");
       },
       [&] { return Cache::PromoteVerifiedManifestJson(EnvelopeB(), error); }, Active()},
      {"last-known-good copy", [&] { reset(EnvelopeB(), EnvelopeA()); },
       [&] { return Cache::PromoteActiveToLastKnownGood(error); }, LastGood()},
  };
  for (const auto& swap : swaps) {
    swap.prepare();
    // A run without faults finds how many steps there are; k then goes through each of them.
    const int steps = RunWithFault(swap.run, -1, false);
    // Without this, a hook that was never called would give zero steps, and the loops below would
    // pass without testing anything.
    ASSERT_GE(steps, 5) << swap.name;
    for (bool crash : {false, true}) {
      for (int k = 0; k < steps; ++k) {
        SCOPED_TRACE(std::string(swap.name) + (crash ? " crash" : " fault") + " at step " +
                     std::to_string(k));
        swap.prepare();
        bool ok = false;
        RunWithFault(swap.run, k, crash, &ok);
        // Both manifest files are there, whole, and verify: the old envelope or the new one.
        for (const std::string& path : {Active(), LastGood()}) {
          ASSERT_TRUE(platform::FileExists(path)) << path;
          const std::string text = platform::ReadFileBytes(path);
          EXPECT_TRUE(text == EnvelopeA() || text == EnvelopeB()) << path;
          EXPECT_TRUE(Verifies(text)) << path;
        }
        std::string json;
        ASSERT_TRUE(Cache::TryReadLastKnownGoodManifestJson(json, error)) << error;
        EXPECT_TRUE(Verifies(json));
        // After a crash the steps that would undo the swap fail as well, so either envelope may be
        // in place and only the checks above apply.
        if (!crash) {
          // Success means the new envelope is in place; a reported failure of a promotion
          // restores the previous one.
          ASSERT_TRUE(platform::FileExists(swap.file));
          const std::string now = platform::ReadFileBytes(swap.file);
          // A failed last-known-good copy matches neither branch: it may leave A or B, and the
          // checks above have already shown that the file is whole.
          if (ok) {
            EXPECT_EQ(now, EnvelopeB());
          } else if (swap.file == Active()) {
            EXPECT_EQ(now, EnvelopeA());
          }
        }
        // The next run promotes normally.
        ASSERT_TRUE(Cache::PromoteVerifiedManifestJson(EnvelopeB(), error)) << error;
        ASSERT_TRUE(Cache::PromoteActiveToLastKnownGood(error)) << error;
        ASSERT_TRUE(Cache::TryReadLastKnownGoodManifestJson(json, error));
        EXPECT_EQ(json, EnvelopeB());
      }
    }
  }
}

TEST_F(MervaloRemoteManifestCacheTest, ReportedPromotionFailureKeepsThePreviousActiveFile) {
  std::string error;
  ASSERT_TRUE(Cache::PromoteVerifiedManifestJson(EnvelopeA(), error));
  // Fail the rename of the new file into place.
  platform::SetFileFaultHook([&](platform::FileStep step, const std::string& path) {
    // The path test lets any other rename through, so the fault falls exactly where the new file
    // would take the active name.
    return step == platform::FileStep::Rename && path == CachePath(Cache::TempManifestFileName);
  });
  EXPECT_FALSE(Cache::PromoteVerifiedManifestJson(EnvelopeB(), error));
  EXPECT_EQ(error, "File rename failed for '" + CachePath(Cache::TempManifestFileName) +
                       "': injected fault");
  platform::SetFileFaultHook(nullptr);
  EXPECT_EQ(platform::ReadFileBytes(Active()), EnvelopeA());
  EXPECT_FALSE(platform::FileExists(Backup()));
}

// A swap interrupted between moving the active file aside and moving the new one in (as an
// older build did it) left only the backup: the cache puts it back before using the active file.
TEST_F(MervaloRemoteManifestCacheTest, AnOrphanedBackupIsRestoredBeforeTheActiveFileIsUsed) {
  std::string error;
  platform::CreateDirectories(dir_.File("remote-content"));
  // Only the backup exists. If it were not restored, the next call would fail with "Active
  // manifest does not exist."
  platform::WriteFileDurable(Backup(), EnvelopeA());
  ASSERT_TRUE(Cache::PromoteActiveToLastKnownGood(error)) << error;
  EXPECT_EQ(platform::ReadFileBytes(Active()), EnvelopeA());
  EXPECT_EQ(platform::ReadFileBytes(LastGood()), EnvelopeA());
  EXPECT_FALSE(platform::FileExists(Backup()));

  // Builds the same state again, this time ahead of a promotion instead of a copy.
  platform::MoveFile(Active(), Backup());
  ASSERT_TRUE(Cache::PromoteVerifiedManifestJson(EnvelopeB(), error)) << error;
  EXPECT_EQ(platform::ReadFileBytes(Active()), EnvelopeB());
  EXPECT_FALSE(platform::FileExists(Backup()));
}

TEST_F(MervaloRemoteManifestCacheTest, LastKnownGoodWorksFromANewProcess) {
  std::string error;
  ASSERT_TRUE(Cache::PromoteVerifiedManifestJson(EnvelopeB(), error));
  ASSERT_TRUE(Cache::PromoteActiveToLastKnownGood(error));
  const std::string folder = dir_.Path();
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A fresh start: nothing in memory but where the data folder is.
    platform::SetPersistentDataPath(folder);
    std::string json, readError;
    std::shared_ptr<const MervaloVerifiedRemoteManifest> manifest;
    // The order matters: && stops at the first failure, so the manifest is dereferenced only after
    // it has been read and verified.
    bool ok = Cache::TryReadLastKnownGoodManifestJson(json, readError) &&
              MervaloRemoteManifestVerifier::TryVerifyEnvelope(json, manifest_test::Key(), manifest,
                                                               readError) &&
              manifest->Payload().contentVersion == "B" && manifest->Payload().games->size() == 1;
    // Leaves without running destructors or exit handlers, so the child neither goes on with the
    // test run nor tears down the fixture whose folder the parent still uses.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The exit status has meaning only after a normal exit; a child killed by a signal fails at the
  // first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Two processes on one data folder, each promoting its own 100 manifests as fast as it can (and
// copying every tenth to last-known-good): each promotion succeeds as it would alone, every
// active and last-known-good file read meanwhile is one whole envelope, none is left torn and no
// temporary or backup stays behind.
TEST_F(MervaloRemoteManifestCacheTest, TwoProcessesPromotingAtOnceNeverMixAFile) {
  constexpr int kPerProcess = 100;
  std::vector<std::string> envelopes;
  // The id length is (i % 7) * 900, from 0 to 5400 characters, so neighbouring envelopes differ in
  // size and a short one written over a long one would show a leftover tail.
  for (int i = 0; i < 2 * kPerProcess; ++i)
    envelopes.push_back(manifest_test::SignedEnvelope(
        R"({"contentVersion":"v)" + std::to_string(i) + R"(","games":[{"id":")" +
        std::string(static_cast<std::size_t>(i % 7) * 900, 'g') + R"("}]})"));
  const std::set<std::string> known(envelopes.begin(), envelopes.end());
  const std::string folder = dir_.Path();
  const auto results = test_support::RunInProcessesAtOnce(2, [&](int p) {
    platform::SetPersistentDataPath(folder);
    int failures = 0;
    for (int i = 0; i < kPerProcess; ++i) {
      std::string error;
      // Process 0 promotes envelopes 0 to 99 and process 1 promotes 100 to 199; for p = 1 and i =
      // 5 that is number 105.
      if (!Cache::PromoteVerifiedManifestJson(envelopes[p * kPerProcess + i], error)) ++failures;
      // The other process may have promoted in between, so the file can hold any known envelope
      // and not necessarily the one just written.
      if (known.count(platform::ReadFileBytes(Active())) == 0) ++failures;
      if (i % 10 == 0) {
        std::string json;
        if (!Cache::PromoteActiveToLastKnownGood(error) ||
            !Cache::TryReadLastKnownGoodManifestJson(json, error) || known.count(json) == 0)
          ++failures;
      }
    }
    // Failures are counted and returned, so that the parent can assert on the result of each
    // process.
    return failures;
  });
  EXPECT_EQ(results, (std::vector<int>{0, 0}));
  EXPECT_TRUE(Verifies(platform::ReadFileBytes(Active())));
  EXPECT_TRUE(Verifies(platform::ReadFileBytes(LastGood())));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(CachePath("")))
    names.insert(entry.path().filename().string());
  // Comparing the whole set rejects any leftover file. The lock file is expected to stay in the
  // folder.
  EXPECT_EQ(names, (std::set<std::string>{Cache::ActiveManifestFileName,
                                          Cache::LastKnownGoodManifestFileName, "swap.lock"}));
}

}  // namespace
}  // namespace Mervalo::Client::RemoteContent
