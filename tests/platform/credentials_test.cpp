/*
 * Runs the file-backed credential store against a real temporary folder, then checks how the fake
 * store is installed as the current one. Each fixture test gets a fresh root in which the
 * credentials subfolder does not exist yet, so the test or the store has to create it. Failures
 * come from real obstacles, such as a directory in the file's place, or from a file-fault hook
 * that a test sets before the calls and clears afterwards. Several tests capture the log as well,
 * to check both the message and that no stored value is quoted in it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <set>

#include "base/fake/fake_credential_store.h"
#include "base/files.h"
#include "base/linux/file_credential_store.h"
#include "base/linux/sqlite_prefs.h"
#include "base/log.h"
#include "support/process_race.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// After SetUp folder_ is just a path: a test that needs the folder beforehand, to give it a wide
// mode or a planted file, creates it before constructing the store.
class FileCredentialStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/credentials-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = (root_ / "credentials").string();
  }
  void TearDown() override {
    // Entries can be removed only from a directory its owner may write and search, so those bits
    // are put back before remove_all.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add);
    std::error_code ignored;
    // The credentials folder may not exist; this overload reports that through the error code
    // instead of throwing.
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_);
  }

  // lstat describes a symbolic link itself, not its target, and the mask drops the file type so
  // the result compares directly with 0600 or 0700.
  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
  }
  // Writing into an existing file keeps its inode number, while renaming another file over the
  // name changes it.
  static ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_ino;
  }
  // The iterator also lists dot files, so a leftover ".credentials.*" temporary makes a comparison
  // fail. A set makes the result independent of directory order.
  std::set<std::string> FolderNames() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.insert(entry.path().filename().string());
    return names;
  }
  // The empty braces are the end-of-stream iterator. A file that cannot be opened gives an empty
  // string.
  static std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path root_;
  std::string folder_;
};

TEST_F(FileCredentialStoreTest, KeepsValuesInAPrivateFileReplacedAtomically) {
  FileCredentialStore store(folder_);
  EXPECT_FALSE(store.Read("mervalo.access-token").has_value());
  ASSERT_TRUE(store.Write("mervalo.access-token", "access-1"));
  // An empty value is still an entry: the reopened store below must return an optional holding "",
  // not an empty optional.
  ASSERT_TRUE(store.Write("mervalo.refresh-token", ""));
  EXPECT_EQ(ModeOf(folder_), 0700u);
  EXPECT_EQ(ModeOf(store.FilePath()), 0600u);

  // The old file keeps its inode until the rename, so the replacement cannot have been given the
  // same number by reuse.
  const ino_t before = InodeOf(store.FilePath());
  ASSERT_TRUE(store.Write("mervalo.access-token", "access-2"));
  EXPECT_NE(InodeOf(store.FilePath()), before);  // a new file renamed into place
  EXPECT_EQ(ModeOf(store.FilePath()), 0600u);
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"credentials.json", "credentials.lock"}));
  EXPECT_EQ(ModeOf(store.LockPath()), 0600u);

  // A temporary left by a writer that died is never read and goes with a write once it is an
  // hour old; a younger one may be another process's write in flight and stays.
  std::ofstream(folder_ + "/.credentials.Ab12Cd") << "{\"mervalo.access-token\":\"stale\"}";
  std::ofstream(folder_ + "/.credentials.Young1") << "{}";
  // 61 minutes puts this file just past the one-hour limit, while the other keeps the time of its
  // creation a moment ago.
  fs::last_write_time(folder_ + "/.credentials.Ab12Cd",
                      fs::file_time_type::clock::now() - std::chrono::minutes(61));
  EXPECT_EQ(store.Read("mervalo.access-token"), std::optional<std::string>("access-2"));
  // The value does not change, yet the call still has to clear out the old temporary.
  ASSERT_TRUE(store.Write("mervalo.access-token", "access-2"));
  EXPECT_FALSE(fs::exists(folder_ + "/.credentials.Ab12Cd"));
  EXPECT_TRUE(fs::exists(folder_ + "/.credentials.Young1"));
  fs::remove(folder_ + "/.credentials.Young1");

  // A second store on the same folder shows that the values live in the file. The last check goes
  // the other way: the first store must notice a deletion made through the second.
  FileCredentialStore reopened(folder_);
  EXPECT_EQ(reopened.Read("mervalo.access-token"), std::optional<std::string>("access-2"));
  EXPECT_EQ(reopened.Read("mervalo.refresh-token"), std::optional<std::string>(""));
  ASSERT_TRUE(reopened.Delete("mervalo.access-token"));
  // Deleting a key that does not exist counts as success.
  ASSERT_TRUE(reopened.Delete("never-there"));
  EXPECT_FALSE(store.Read("mervalo.access-token").has_value());
}

TEST_F(FileCredentialStoreTest, NarrowsAWideFolderAndNeverFollowsALinkedFile) {
  // The mode is set separately by chmod because the one create_directory gives depends on the
  // umask.
  fs::create_directory(folder_);
  ::chmod(folder_.c_str(), 0755);
  const std::string elsewhere = (root_ / "elsewhere.txt").string();
  std::ofstream(elsewhere) << "not yours";
  fs::create_symlink(elsewhere, folder_ + "/credentials.json");

  CapturingLogSink log;
  FileCredentialStore store(folder_);
  EXPECT_FALSE(store.Read("k").has_value());
  // Renaming over a link replaces the link and leaves its target alone, so the other file must
  // keep its text.
  ASSERT_TRUE(store.Write("k", "secret-value"));
  EXPECT_EQ(ModeOf(folder_), 0700u);
  EXPECT_FALSE(fs::is_symlink(store.FilePath()));
  EXPECT_EQ(ReadAll(elsewhere), "not yours");
  EXPECT_EQ(store.Read("k"), std::optional<std::string>("secret-value"));
  // Searching for a piece of the value also catches a message that quotes only part of it.
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
}

TEST_F(FileCredentialStoreTest, AMalformedFileReadsAsEmptyWithoutQuotingIt) {
  fs::create_directory(folder_);
  std::ofstream(folder_ + "/credentials.json") << "{\"k\": \"tok-123\"";  // cut short
  CapturingLogSink log;
  FileCredentialStore store(folder_);
  EXPECT_FALSE(store.Read("k").has_value());
  // The exact list below holds one message for two reads, so the second read of the same bad file
  // must not log again.
  EXPECT_FALSE(store.Read("k").has_value());
  EXPECT_EQ(log.Texts(LogLevel::Error),
            std::vector<std::string>{
                "[CredentialStore] The credential file is malformed; treating it as empty."});
  // Malformed content does not block a write, unlike a file whose reading fails.
  ASSERT_TRUE(store.Write("k", "tok-456"));
  EXPECT_EQ(FileCredentialStore(folder_).Read("k"), std::optional<std::string>("tok-456"));
}

TEST_F(FileCredentialStoreTest, AFailedWriteReportsFalseLeavesNoTemporaryAndLogsNoValue) {
  // A file cannot be renamed over a directory, which holds for root too, whom permission bits
  // would not stop.
  fs::create_directories(folder_ + "/credentials.json/blocker");  // rename cannot replace it
  CapturingLogSink log;
  FileCredentialStore store(folder_);
  EXPECT_FALSE(store.Write("k", "new-secret"));
  ASSERT_FALSE(log.Texts(LogLevel::Error).empty());
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "[CredentialStore] Could not write the credential file ("));
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos);
  // Here "credentials.json" is the blocking directory itself.
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"credentials.json", "credentials.lock"}));
}

// A file that is there but cannot be read reads as empty, yet no change rewrites it without the
// entries it could not read.
TEST_F(FileCredentialStoreTest, AFailedReadFailsTheWriteOrDeleteAndKeepsTheFile) {
  FileCredentialStore store(folder_);
  ASSERT_TRUE(store.Write("mervalo.access-token", "access-1"));
  ASSERT_TRUE(store.Write("mervalo.refresh-token", "refresh-1"));
  const std::string before = ReadAll(store.FilePath());
  for (FileStep step : {FileStep::OpenForRead, FileStep::Read}) {
    SCOPED_TRACE(FileStepName(step));
    CapturingLogSink log;
    // Returning true makes that step fail, and the path test spares the other files, such as the
    // lock. The hook refers to loop variables, so it must be cleared before the iteration ends.
    SetFileFaultHook(
        [&](FileStep s, const std::string& path) { return s == step && path == store.FilePath(); });
    EXPECT_FALSE(store.Read("mervalo.refresh-token").has_value());
    EXPECT_FALSE(store.Write("mervalo.access-token", "access-2"));
    EXPECT_FALSE(store.Delete("mervalo.access-token"));
    SetFileFaultHook(nullptr);
    EXPECT_EQ(ReadAll(store.FilePath()), before);
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             "[CredentialStore] The credential file was not changed: its entries "
                             "could not be read."));
  }
  // Once the fault is gone the entry is readable again, so a failed read must not be remembered.
  EXPECT_EQ(store.Read("mervalo.refresh-token"), std::optional<std::string>("refresh-1"));
}

// Two processes on one folder, each writing its own entries as fast as it can, then deleting
// every other one: no change of one is lost to the other.
TEST_F(FileCredentialStoreTest, TwoProcessesWritingAtOnceLoseNoEntry) {
  constexpr int kEntries = 150;
  // p is 0 or 1 and prefixes the keys, so the processes share the file but no entry. Failures are
  // counted and returned because the parent compares only the returned codes.
  const auto results = test_support::RunInProcessesAtOnce(2, [&](int p) {
    FileCredentialStore store(folder_);
    int failures = 0;
    for (int i = 0; i < kEntries; ++i)
      if (!store.Write("p" + std::to_string(p) + ".k" + std::to_string(i), "v" + std::to_string(i)))
        ++failures;
    // Deletes 0, 2, ... 148, which is 75 of the 150 entries. The 75 odd ones left by each of two
    // processes make 150 again, so the expected total equals kEntries.
    for (int i = 0; i < kEntries; i += 2)
      if (!store.Delete("p" + std::to_string(p) + ".k" + std::to_string(i))) ++failures;
    return failures == 0 ? 0 : 1;
  });
  EXPECT_EQ(results, (std::vector<int>{0, 0}));
  FileCredentialStore store(folder_);
  int kept = 0, back = 0;
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < kEntries; ++i) {
      const auto value = store.Read("p" + std::to_string(p) + ".k" + std::to_string(i));
      if (i % 2 == 0) {
        back += value.has_value();
      } else {
        // Comparing whole optionals means that neither a missing entry nor one with the wrong text
        // is counted.
        kept += value == std::optional<std::string>("v" + std::to_string(i));
      }
    }
  std::printf("[ figures  ] 2 processes x %d writes: entries kept %d of %d, deleted ones back %d\n",
              kEntries, kept, kEntries, back);
  EXPECT_EQ(kept, kEntries);
  EXPECT_EQ(back, 0);
  EXPECT_EQ(FolderNames(), (std::set<std::string>{"credentials.json", "credentials.lock"}));
}

// Each step of replacing the file fails in turn (the file-fault hook binds root too): the write
// answers false with the system's reason, the old value stays, and no temporary is left behind.
TEST_F(FileCredentialStoreTest, AFailedWriteKeepsTheOldValue) {
  FileCredentialStore store(folder_);
  ASSERT_TRUE(store.Write("k", "old-secret"));
  // The steps are listed in the order a replacement takes them, so each round fails one step later
  // than the one before.
  for (FileStep step : {FileStep::OpenForWrite, FileStep::Write, FileStep::Sync, FileStep::Close,
                        FileStep::Rename}) {
    SCOPED_TRACE(FileStepName(step));
    CapturingLogSink log;
    SetFileFaultHook(
        [&](FileStep s, const std::string& path) { return s == step && path == store.FilePath(); });
    EXPECT_FALSE(store.Write("k", "new-secret"));
    EXPECT_FALSE(store.Delete("k"));
    SetFileFaultHook(nullptr);
    EXPECT_EQ(store.Read("k"), std::optional<std::string>("old-secret"));
    EXPECT_EQ(FolderNames(), (std::set<std::string>{"credentials.json", "credentials.lock"}));
    // Two equal messages, one from Write and one from Delete, since a deletion replaces the file
    // as well. The text in brackets is the system's wording for EIO.
    EXPECT_EQ(
        log.Texts(LogLevel::Error),
        std::vector<std::string>(
            2, "[CredentialStore] Could not write the credential file (Input/output error)."));
  }
  EXPECT_TRUE(store.Write("k", "new-secret"));
  EXPECT_EQ(store.Read("k"), std::optional<std::string>("new-secret"));
}

TEST_F(FileCredentialStoreTest, TokensNeverReachThePreferenceFile) {
  SqlitePrefs prefs((root_ / "prefs.sqlite3").string());
  FileCredentialStore store(folder_);
  prefs.SetString("mervalo.device-id", "unity-device-1");
  ASSERT_TRUE(store.Write("mervalo.refresh-token", "refresh-TOKEN-value"));
  ASSERT_TRUE(prefs.Save());
  // Walking the whole root also covers files that the database keeps beside itself, not just the
  // one named above.
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (!entry.is_regular_file() || entry.path().parent_path() == folder_) continue;
    EXPECT_EQ(ReadAll(entry.path()).find("refresh-TOKEN-value"), std::string::npos) << entry.path();
  }
  EXPECT_FALSE(prefs.HasKey("mervalo.refresh-token"));
}

TEST(FakeCredentialStore, InstallsAsCurrent) {
  FakeCredentialStore fake;
  {
    CredentialStore::Scoped use(fake);
    ASSERT_TRUE(CredentialStore::Current().Write("mervalo.access-token", "a"));
    EXPECT_EQ(fake.Entries().at("mervalo.access-token"), "a");
  }
  // SetCurrent hands back what was installed before, so null shows that leaving the block removed
  // the fake.
  EXPECT_EQ(CredentialStore::SetCurrent(nullptr), nullptr);  // the default is back
}

}  // namespace
}  // namespace platform
