/*
 * Runs the SQLite preference store against real files, and the in-memory fake beside it. Writes
 * are visible at once in the store that made them but reach the file, and so other stores, only
 * through Save; many tests therefore write, save, and read back through a second store. Others
 * damage the file, kill or race processes, or record which thread syncs. The order of opening,
 * saving and closing is often the very thing under test, so moving a scope or a Save changes what
 * is proved.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/fake/fake_prefs.h"
#include "base/linux/sqlite_prefs.h"
#include "base/log.h"
#include "support/process_race.h"
#include "support/slow_sync_vfs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary folder and a path in it where no file exists yet, so the first
// store opened there has to create the database.
class SqlitePrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/prefs-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = (dir_ / "prefs.sqlite3").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads the raw bytes, NULs included; a file that cannot be opened gives an empty string.
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(SqlitePrefsTest, SavedValuesAreReadBackByANewStoreAndUnsavedOnesAreVisibleAtOnce) {
  // Used as a key: it must be stored as data and not run as part of a statement.
  const std::string tricky = "x'); DROP TABLE prefs;--";
  {
    SqlitePrefs prefs(path_);
    ASSERT_TRUE(prefs.IsPersistent());
    prefs.SetString("mervalo.profile.display-name", "Zoë");
    // The explicit length keeps the NUL and the b after it, which a plain literal would lose.
    prefs.SetString(tricky, std::string("a\0b", 3));
    prefs.SetString("empty", "");
    prefs.SetInt("Mervalo.UseLocalServerMode", 1);
    prefs.SetInt("min", INT32_MIN);
    prefs.SetFloat("mervalo.wallet.cash", 1234.56f);
    prefs.SetString("gone", "soon");
    // Visible before any save, with kinds kept apart.
    EXPECT_EQ(prefs.GetString("mervalo.profile.display-name"), "Zoë");
    EXPECT_EQ(prefs.GetInt("Mervalo.UseLocalServerMode"), 1);
    // Reading a key as another kind gives the fallback, neither a conversion nor an error.
    EXPECT_EQ(prefs.GetInt("mervalo.profile.display-name", -1), -1);
    EXPECT_EQ(prefs.GetString("mervalo.wallet.cash", "fb"), "fb");
    EXPECT_TRUE(prefs.HasKey("empty"));
    ASSERT_TRUE(prefs.Save());
    prefs.DeleteKey("gone");
    prefs.SetInt("unsaved", 5);
    EXPECT_FALSE(prefs.HasKey("gone"));
    EXPECT_EQ(prefs.GetInt("unsaved"), 5);
  }  // closed without saving the last two changes
  SqlitePrefs reopened(path_);
  EXPECT_EQ(reopened.GetString("mervalo.profile.display-name"), "Zoë");
  EXPECT_EQ(reopened.GetString(tricky), std::string("a\0b", 3));
  EXPECT_TRUE(reopened.HasKey("empty"));
  EXPECT_EQ(reopened.GetInt("Mervalo.UseLocalServerMode"), 1);
  EXPECT_EQ(reopened.GetInt("min"), INT32_MIN);
  EXPECT_EQ(reopened.GetFloat("mervalo.wallet.cash"), 1234.56f);
  // The deletion was never saved, so the saved value is back.
  EXPECT_TRUE(reopened.HasKey("gone"));
  EXPECT_FALSE(reopened.HasKey("unsaved"));

  // The clear and the later write go out in one Save, and their order must hold: old keys vanish
  // while "after" stays.
  reopened.DeleteAll();
  reopened.SetString("after", "clear");
  ASSERT_TRUE(reopened.Save());
  SqlitePrefs third(path_);
  EXPECT_FALSE(third.HasKey("mervalo.profile.display-name"));
  EXPECT_EQ(third.GetString("after"), "clear");
}

TEST_F(SqlitePrefsTest, AProcessKilledAfterASaveLosesNothingSaved) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ready[0]);
    SqlitePrefs prefs(path_);
    for (int i = 0; i < 50; ++i) prefs.SetInt("k" + std::to_string(i), i);
    prefs.SetString("mervalo.device-id", "unity-device-abc");
    // Save's result is sent as one byte, which also tells the parent that the save is over and the
    // child may be killed.
    const char ok = prefs.Save() ? '1' : '0';
    prefs.SetString("never-saved", "x");
    if (write(ready[1], &ok, 1) != 1) _exit(3);
    for (;;) pause();  // killed here, with the database still open
  }
  // With the parent's write end closed, a child that dies early makes the read below return 0
  // instead of blocking forever.
  close(ready[1]);
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  close(ready[0]);
  ASSERT_EQ(kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Checked only after the child is killed and reaped, so a failed save leaves no process behind.
  ASSERT_EQ(ok, '1');

  SqlitePrefs prefs(path_);
  EXPECT_EQ(prefs.GetString("mervalo.device-id"), "unity-device-abc");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(prefs.GetInt("k" + std::to_string(i), -1), i);
  EXPECT_FALSE(prefs.HasKey("never-saved"));
}

TEST_F(SqlitePrefsTest, ACorruptFileIsMovedAsideAndTheStoreStartsEmpty) {
  // The first text lacks the SQLite signature; the second has the right 16 bytes, NUL included,
  // followed by nonsense, so the signature alone must not pass for a good database.
  for (const std::string& garbage :
       {std::string("this is not a database, just text\n"),
        std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a')}) {
    SCOPED_TRACE(garbage.size());
    // Clears the copy left by the previous round, so the one read below belongs to this round.
    fs::remove(path_ + ".corrupt");
    { std::ofstream(path_, std::ios::binary | std::ios::trunc) << garbage; }
    // Installed before the store opens, so that errors logged while opening are caught.
    CapturingLogSink log;
    SqlitePrefs prefs(path_);
    EXPECT_TRUE(prefs.IsPersistent());
    EXPECT_FALSE(prefs.HasKey("anything"));
    ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
    const std::string line = log.Texts(LogLevel::Error)[0];
    EXPECT_TRUE(line.starts_with("[Prefs] The preference file \"" + path_ + "\" is corrupt ("))
        << line;
    EXPECT_TRUE(
        line.ends_with("); moved it to \"" + path_ + ".corrupt\" and started with an empty store."))
        << line;
    EXPECT_EQ(ReadAll(path_ + ".corrupt"), garbage);  // kept for inspection

    prefs.SetString("fresh", "start");
    ASSERT_TRUE(prefs.Save());
    // A second store reads this while the first is still open, so the value comes from the new
    // file and not from the first store's memory.
    EXPECT_EQ(SqlitePrefs(path_).GetString("fresh"), "start");
  }
}

// A database in the rollback-journal format with a damaged table page: the store must not switch
// it to WAL (which rewrites the header) or write to it before it is set aside as found.
TEST_F(SqlitePrefsTest, ADamagedDatabaseIsSetAsideExactlyAsFound) {
  {
    SqlitePrefs prefs(path_);
    for (int i = 0; i < 40; ++i) prefs.SetString("key" + std::to_string(i), std::string(60, 'v'));
    ASSERT_TRUE(prefs.Save());
  }
  // Without a leftover log, the main file alone holds the data, and damaging it cannot be hidden
  // by pages kept elsewhere.
  ASSERT_FALSE(fs::exists(path_ + "-wal"));
  std::string bytes = ReadAll(path_);
  ASSERT_GE(bytes.size(), 8192u);
  ASSERT_EQ(bytes.substr(0, 16), std::string("SQLite format 3\0", 16));
  // These are the format's write and read versions; 2 would mean WAL.
  bytes[18] = bytes[19] = 1;  // the rollback-journal format
  // The page size is stored high byte first: 0x10 0x00 gives (0x10 << 8) | 0 = 4096.
  const std::size_t pageSize =
      (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
  // Offset pageSize is where the second page starts. The first page stays intact, so the file
  // still looks like a database and the damage shows only when the table is read.
  for (std::size_t i = pageSize; i < pageSize + 100; ++i) bytes[i] = '\x7f';  // the table's page
  { std::ofstream(path_, std::ios::binary | std::ios::trunc) << bytes; }

  CapturingLogSink log;
  SqlitePrefs prefs(path_);
  EXPECT_TRUE(prefs.IsPersistent());
  EXPECT_FALSE(prefs.HasKey("key1"));
  ASSERT_TRUE(fs::exists(path_ + ".corrupt"));
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing the whole binary file.
  EXPECT_TRUE(ReadAll(path_ + ".corrupt") == bytes);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "moved it to \"" + path_ + ".corrupt\""));
}

// Two stores on one file, as two processes have: a save by one is what the other's next read
// returns, while each one's unsaved writes stay visible to itself and win until saved.
TEST_F(SqlitePrefsTest, ASaveByOneStoreIsReadByTheOthersNextRead) {
  SqlitePrefs first(path_), second(path_);
  first.SetString("mervalo.player-id", "player-1");
  first.SetInt("count", 1);
  EXPECT_FALSE(second.HasKey("mervalo.player-id"));  // not saved yet
  ASSERT_TRUE(first.Save());
  EXPECT_EQ(second.GetString("mervalo.player-id"), "player-1");
  EXPECT_EQ(second.GetInt("count"), 1);

  second.SetString("mervalo.player-id", "player-2");  // unsaved in the second store
  first.SetString("mervalo.player-id", "player-3");
  first.DeleteKey("count");
  first.SetFloat("mervalo.wallet.cash", 5.5f);
  ASSERT_TRUE(first.Save());
  EXPECT_EQ(second.GetString("mervalo.player-id"), "player-2");
  // The second store has no pending change for "count", so the other's deletion shows through,
  // while its own pending player id still wins above.
  EXPECT_FALSE(second.HasKey("count"));
  EXPECT_EQ(second.GetFloat("mervalo.wallet.cash"), 5.5f);
  ASSERT_TRUE(second.Save());  // writes only what it changed
  // The last save wins for the one key both wrote; the cash value saved by the first store must
  // survive it.
  EXPECT_EQ(first.GetString("mervalo.player-id"), "player-2");
  EXPECT_EQ(first.GetFloat("mervalo.wallet.cash"), 5.5f);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SqlitePrefs other(path_);
    other.SetString("from-another-process", "yes");
    // _exit skips the destructors of the two stores inherited from the parent, and its status
    // carries the result of Save.
    _exit(other.Save() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(first.GetString("from-another-process"), "yes");
  EXPECT_EQ(second.GetString("from-another-process"), "yes");
}

// Two processes that start together on a fresh folder: neither may take the file the other is
// creating for a damaged or unreadable one, so every save of both succeeds and stays.
TEST_F(SqlitePrefsTest, TwoProcessesCreatingTheFileAtOnceBothKeepEverySave) {
  constexpr int kRounds = 40, kSaves = 150;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    // The folder does not exist yet either, so creating it is part of the race.
    const std::string path = (dir_ / ("fresh" + std::to_string(round)) / "prefs.sqlite3").string();
    const std::vector<int> failures = test_support::RunInProcessesAtOnce(2, [&](int who) {
      CapturingLogSink quiet;
      SqlitePrefs prefs(path);
      int failed = 0;
      for (int i = 0; i < kSaves; ++i) {
        prefs.SetInt("p" + std::to_string(who) + "." + std::to_string(i), i);
        if (!prefs.Save()) ++failed;
      }
      // Logged errors count as failures too, so 0 means that each save succeeded and nothing was
      // reported on the way.
      return failed + static_cast<int>(quiet.Texts(LogLevel::Error).size());
    });
    EXPECT_EQ(failures, (std::vector<int>{0, 0}));
    SqlitePrefs prefs(path);
    // Looks for keys such as "p1.17" with value 17; the fallback -1 matches no saved value, so an
    // absent key is counted.
    int missing = 0;
    for (int who = 0; who < 2; ++who)
      for (int i = 0; i < kSaves; ++i)
        if (prefs.GetInt("p" + std::to_string(who) + "." + std::to_string(i), -1) != i) ++missing;
    ASSERT_EQ(missing, 0);
    EXPECT_FALSE(fs::exists(path + ".corrupt"));
  }
}

// A slow disk must not slow the caller: every sync of a save (the commit's, the checkpoint's once
// the log has grown, the new log's header) runs on the store's own thread.
TEST_F(SqlitePrefsTest, SavesNeverSyncOnTheCallersThread) {
  // No delay is added, because this test needs only the record of which thread synced. Declared
  // ahead of the store, it also outlives it.
  test_support::SlowSyncVfs disk(std::chrono::microseconds(0));
  const auto caller = std::this_thread::get_id();
  {
    SqlitePrefs prefs(path_);
    // Lets the work of opening finish before the record is cleared, so only syncs caused by the
    // saves are judged.
    prefs.WaitUntilDurable();
    disk.Clear();
    for (int i = 0; i < 60; ++i) {
      prefs.SetString("big" + std::to_string(i),
                      std::string(128 * 1024, static_cast<char>('a' + i % 26)));
      prefs.SetInt("small" + std::to_string(i), i);
      ASSERT_TRUE(prefs.Save());
      prefs.WaitUntilDurable();
    }
    // Taken while the store is still open, so syncs made by closing it are not included.
    const auto syncs = disk.SyncThreads();
    EXPECT_FALSE(syncs.empty());  // the log outgrew its limit and was checkpointed
    for (const auto& thread : syncs) EXPECT_NE(thread, caller);
    // The strings alone come to 60 * 128 KiB = 7.5 MiB, so a log that was never checkpointed and
    // reused would exceed these 6 MiB.
    EXPECT_LT(fs::file_size(path_ + "-wal"), 6u << 20);
  }
  SqlitePrefs reopened(path_);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(reopened.GetInt("small" + std::to_string(i), -1), i);
    EXPECT_EQ(reopened.GetString("big" + std::to_string(i)).size(), 128u * 1024);
  }
}

TEST_F(SqlitePrefsTest, AnUnopenableFileIsLeftAloneAndTheStoreRunsInMemory) {
  fs::create_directory(path_);  // a directory where the file should be
  CapturingLogSink log;
  SqlitePrefs prefs(path_);
  EXPECT_FALSE(prefs.IsPersistent());
  ASSERT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  EXPECT_TRUE(log.Texts(LogLevel::Error)[0].starts_with(
      "[Prefs] Cannot open the preference file \"" + path_ + "\" ("));
  EXPECT_TRUE(log.Texts(LogLevel::Error)[0].ends_with(
      "); using an empty store that is not saved for this run."));
  prefs.SetInt("k", 3);
  EXPECT_EQ(prefs.GetInt("k"), 3);
  EXPECT_FALSE(prefs.Save());
  EXPECT_FALSE(prefs.Save());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "[Prefs] Preferences are not saved"));
  // One error came from opening and one from the first failed Save; the second Save adds none.
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 2u);  // reported once
  EXPECT_TRUE(fs::is_directory(path_));
}

TEST(FakePrefs, TellsSavedFromUnsavedAndInstallsAsCurrent) {
  FakePrefs fake;
  {
    Prefs::Scoped use(fake);
    EXPECT_EQ(&Prefs::Current(), &fake);
    Prefs::Current().SetInt("a", 1);
    EXPECT_TRUE(fake.HasUnsavedChanges());
    EXPECT_FALSE(fake.SavedValue("a").has_value());
    EXPECT_TRUE(Prefs::Current().Save());
    EXPECT_EQ(fake.SavedValue("a"), FakePrefs::Value(std::int32_t{1}));
    EXPECT_EQ(fake.SaveCount(), 1);
    // The fake keeps kinds apart as the real store does: "a" holds an integer, so a float read
    // gives the fallback.
    EXPECT_EQ(fake.GetFloat("a", 2.f), 2.f);
  }
  // SetCurrent returns what was installed before; null here shows that the scope above removed the
  // fake when it ended.
  EXPECT_EQ(Prefs::SetCurrent(nullptr), nullptr);  // the default is back
}

}  // namespace
}  // namespace platform
