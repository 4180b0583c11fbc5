/*
 * Checks how the data folder is classed as writable, read-only or untrusted, and how the
 * preference and credential stores behave in each case. Tests that change mounts or process-wide
 * stores do so in a forked child, which sends its failures back through a pipe as text; an empty
 * report means success. Two tests call CheckDataFolder themselves, while the middle one sets the
 * persistent data path and uses the default stores that depend on it. Conditions are mostly real
 * ones, made with mounts, modes, links and ownership, with the file-fault hook for the rest.
 */
#include "base/data_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/credentials.h"
#include "base/files.h"
#include "base/linux/file_credential_store.h"
#include "base/linux/sqlite_prefs.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/prefs.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Used only by the cases added when running as root, because giving a file away needs that
// privilege. chown takes the number whether or not an account has it.
constexpr uid_t kOtherUser = 54321;

// The mask keeps the setuid, setgid and sticky bits as well, so a stray one fails the comparison.
// A missing path gives 0, which matches none of the expected modes.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Runs `body` in a forked process (where process-wide state starts afresh) and gives what it
// reported: "" when every check held, else the failures, or "skip: ..." when it could not run.
std::string InChild(const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return "pipe failed";
  const pid_t child = ::fork();
  // The child leaves through _exit, which skips exit handlers and the flushing of output buffers
  // copied from the parent, so neither happens twice.
  if (child == 0) {
    ::close(out[0]);
    const std::string report = body();
    [[maybe_unused]] auto ignored = ::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  // The parent has closed its own write end by now; otherwise the loop below would never see the
  // end of the pipe.
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child stopped by a signal counts as a failure even when its report is empty.
  if (!WIFEXITED(status)) return "the child died: " + report;
  return report;
}

// Adds the text of the condition to the report and goes on, so one run can list several failures.
#define CHILD_EXPECT(failures, condition) \
  if (!(condition)) (failures) += std::string("failed: " #condition "; ")

// A private mount namespace with a tmpfs at `folder`, for a child that remounts it read-only.
bool MountPrivateTmpfs(const std::string& folder) {
  // The ids are read first because inside a new user namespace they show as the overflow id until
  // the maps are written.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  // A mount namespace alone needs privilege. Without it, one is requested together with a user
  // namespace, which some systems refuse; the caller then skips the test.
  if (::unshare(CLONE_NEWNS) != 0) {
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    // The kernel lets an unprivileged process write gid_map only after setgroups has been denied.
    WriteText("/proc/self/setgroups", "deny");
    // Maps a single id to itself, for example "1000 1000 1", so files keep the owner they had
    // outside.
    WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
    WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
  }
  // Stops mount events from spreading, so the tmpfs stays invisible outside this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  // Without the mode option the root of a tmpfs is open to all users, and the folder would be
  // untrusted instead of read-only.
  return ::mount("none", folder.c_str(), "tmpfs", 0, "mode=0700") == 0;
}

// A remount keeps the files already there, so what was saved before stays readable while writes
// fail.
bool RemountReadOnly(const std::string& folder) {
  return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

// SetUp leaves folder_ uncreated; the test that mounts over it makes it first.
class DataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/data-folder-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    folder_ = root_ / "data";
  }
  void TearDown() override {
    // A hook still set here could make file operations of a later test fail.
    SetFileFaultHook(nullptr);
    fs::remove_all(root_);
  }

  fs::path root_, folder_;
};

// What an ext4 folder becomes after an I/O error: the saved session and the device identity are
// still read, writes live in memory for the run, and nothing in the folder changes.
TEST_F(DataFolderTest, AReadOnlyFolderIsReadAndWritesStayInMemory) {
  fs::create_directories(folder_);
  // The mount belongs to the child's namespace and disappears with it, so the parent has an
  // ordinary folder to remove.
  const std::string report = InChild([&] {
    if (!MountPrivateTmpfs(folder_.string())) return std::string("skip: no private mounts here");
    const std::string prefsPath = (folder_ / kPrefsFileName).string();
    const std::string credentials = (folder_ / kCredentialFolderName).string();
    {
      // The inner block closes the database before the remount, since the kernel refuses to make a
      // file system read-only while a file on it is open for writing.
      SqlitePrefs prefs(prefsPath);
      prefs.SetString("mervalo.device-id", "device-7");
      prefs.SetInt("mervalo.session.is-guest", 1);
      prefs.Save();
      FileCredentialStore(credentials).Write("mervalo.refresh-token", "refresh-1");
    }
    if (!RemountReadOnly(folder_.string())) return std::string("skip: no read-only remount");
    std::string failures;
    CapturingLogSink log;
    const DataFolderCheck check = CheckDataFolder(folder_.string());
    CHILD_EXPECT(failures, check.access == DataFolderAccess::ReadOnly);
    CHILD_EXPECT(failures, check.problem.find("Read-only file system") != std::string::npos);
    // Asking for ReadWrite must end up the same as asking for ReadOnly. The second round expects
    // "device-7" again although the first one set "device-8", which shows that the change stayed
    // in memory.
    for (const auto access : {SqlitePrefs::Access::ReadWrite, SqlitePrefs::Access::ReadOnly}) {
      SqlitePrefs prefs(prefsPath, access);
      CHILD_EXPECT(failures, prefs.IsReadOnly() && !prefs.IsPersistent());
      CHILD_EXPECT(failures, prefs.GetString("mervalo.device-id") == "device-7");
      CHILD_EXPECT(failures, prefs.GetInt("mervalo.session.is-guest") == 1);
      prefs.SetString("mervalo.device-id", "device-8");
      prefs.DeleteKey("mervalo.session.is-guest");
      // Save answers false because nothing reached the disk, but the changed values stay visible
      // in this object.
      CHILD_EXPECT(failures, !prefs.Save());
      CHILD_EXPECT(failures, prefs.GetString("mervalo.device-id") == "device-8");
      CHILD_EXPECT(failures, !prefs.HasKey("mervalo.session.is-guest"));
    }
    FileCredentialStore store(credentials, FileCredentialStore::Access::ReadOnly);
    CHILD_EXPECT(failures, store.Read("mervalo.refresh-token") == "refresh-1");
    // Unlike Save, a credential write held only in memory still answers true.
    CHILD_EXPECT(failures, store.Write("mervalo.refresh-token", "refresh-2"));
    CHILD_EXPECT(failures, store.Read("mervalo.refresh-token") == "refresh-2");
    CHILD_EXPECT(failures, store.Delete("mervalo.refresh-token"));
    CHILD_EXPECT(failures, !store.Read("mervalo.refresh-token"));
    // A read-only folder is an expected state: it may produce warnings but no errors.
    CHILD_EXPECT(failures, log.Texts(LogLevel::Error).empty());
    CHILD_EXPECT(failures, log.Contains(LogLevel::Warning,
                                        "[Prefs] Preferences are kept in memory for this "
                                        "run: nothing is saved on this device."));
    CHILD_EXPECT(failures, log.Contains(LogLevel::Warning,
                                        "[CredentialStore] Credentials are kept "
                                        "in memory for this run"));
    // A fresh store on the same folder still finds what was saved before it went read-only.
    CHILD_EXPECT(failures, SqlitePrefs(prefsPath).GetString("mervalo.device-id") == "device-7");
    return failures;
  });
  // GTEST_SKIP returns from the function it stands in, so it has to be used here and not in the
  // child's body.
  if (report.starts_with("skip:")) GTEST_SKIP() << report;
  EXPECT_EQ(report, "");
}

// The process's own stores follow the check of its data folder, and the player is told once.
TEST_F(DataFolderTest, TheProcessStoresFollowTheFolderAndTellThePlayerOnce) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    bool saved;         // the store is written to the folder
    bool readsSession;  // what was saved before is read
    // Empty when there is nothing to tell the player.
    const char* notice;
  };
  // Uses stores on explicit paths, so planting does not touch the process's default ones.
  const auto plantSession = [](const fs::path& folder) {
    fs::create_directories(folder / kCredentialFolderName);
    {
      SqlitePrefs prefs((folder / kPrefsFileName).string());
      prefs.SetString("mervalo.device-id", "device-7");
      prefs.Save();
    }
    FileCredentialStore((folder / kCredentialFolderName).string())
        .Write("mervalo.refresh-token", "refresh-1");
  };
  const std::vector<Case> cases = {
      {"private", plantSession, true, true, ""},
      {"read-only",
       [&](const fs::path& folder) {
         plantSession(folder);
         // The hook stays set after this function returns, so it holds its own copy of the folder.
         // It fails only an open for writing on the folder path itself, which gives a read-only
         // verdict without needing mount rights.
         SetFileFaultHook([folder](FileStep step, const std::string& path) {
           return step == FileStep::OpenForWrite && path == folder.string();
         });
       },
       false, true,
       "This device's storage cannot be written: nothing will be saved on this device."},
      {"open to others",
       [&](const fs::path& folder) {
         plantSession(folder);
         // Others may now write here, so even the session saved earlier must not be read.
         fs::permissions(folder, fs::perms::all);
       },
       false, false,
       "The app's data folder is open to other users: nothing will be saved on this device."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path folder = root_ / test.name;
    // The data path, the default stores and the notice belong to the process, so each case gets a
    // child of its own.
    const std::string report = InChild([&] {
      std::string failures;
      test.prepare(folder);
      // Capturing starts before the path is set, so a warning logged by the folder check is
      // counted.
      CapturingLogSink log;
      SetPersistentDataPath(folder.string());
      // Taking the notice uses it up: the second call must be empty, while NothingSavedNotice goes
      // on giving the text.
      const std::string notice = TakeNothingSavedNotice();
      CHILD_EXPECT(failures, notice == test.notice);
      CHILD_EXPECT(failures, TakeNothingSavedNotice().empty());
      CHILD_EXPECT(failures, NothingSavedNotice() == test.notice);
      CHILD_EXPECT(failures, log.Texts(LogLevel::Warning).size() == (notice.empty() ? 0u : 1u));
      Prefs& prefs = Prefs::Default();
      CredentialStore& credentials = CredentialStore::Default();
      CHILD_EXPECT(failures, prefs.HasKey("mervalo.device-id") == test.readsSession);
      CHILD_EXPECT(failures,
                   credentials.Read("mervalo.refresh-token").has_value() == test.readsSession);
      prefs.SetString("mervalo.device-id", "device-9");
      CHILD_EXPECT(failures, prefs.Save() == test.saved);
      CHILD_EXPECT(failures, prefs.GetString("mervalo.device-id") == "device-9");
      // Holds in all three cases, because a write kept in memory also counts as done.
      CHILD_EXPECT(failures, credentials.Write("mervalo.refresh-token", "refresh-9"));
      CHILD_EXPECT(failures, credentials.Read("mervalo.refresh-token") == "refresh-9");
      // The fault must be gone before the disk is examined, or it could affect the fresh store
      // below.
      SetFileFaultHook(nullptr);
      // A separate store reads the file itself. It finds "device-9" only where saving was allowed,
      // and the planted "device-7" in the other two cases.
      const std::string onDisk =
          SqlitePrefs((folder / kPrefsFileName).string(), SqlitePrefs::Access::ReadOnly)
              .GetString("mervalo.device-id");
      CHILD_EXPECT(failures, onDisk == (test.saved ? "device-9" : "device-7"));
      return failures;
    });
    EXPECT_EQ(report, "");
  }
}

// Whatever the umask, the data folder and what is made in it are private; what was left open by
// an older run is narrowed; what another user could have written is not trusted, and is set aside
// when the folder is ours, so that the next run starts clean.
TEST_F(DataFolderTest, TheFolderIsPrivateAndWhatOthersCouldWriteIsNotTrusted) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    DataFolderAccess access;
    // An empty string is found in any text, so the writable cases accept whatever the check
    // reports.
    const char* problem;   // a part of the reason
    const char* setAside;  // a file renamed to "<name>.untrusted"
  };
  const auto prefsFile = [](const fs::path& folder) { return folder / kPrefsFileName; };
  // Sets 0700 explicitly, because with the umask at 0 the new folder would be 0777 and the verdict
  // would come from the folder instead of the file in it.
  const auto makePrivate = [](const fs::path& folder) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
  };
  const auto credentialFile = [](const fs::path& folder) {
    return folder / kCredentialFolderName / "credentials.json";
  };
  const std::vector<Case> cases = {
      {"missing", [](const fs::path&) {}, DataFolderAccess::Writable, "", nullptr},
      {"readable by others",
       [&](const fs::path& folder) {
         fs::create_directories(folder / "caches" / "bundles");
         // SQLite accepts a file of zero length as an empty database, so the store can still open
         // it later in this case.
         WriteText(prefsFile(folder), "");
         WriteText(folder / "caches" / "bundles" / "a.bundle", "x");
         // The modes planted here are 0755 for the folder, 0644 for the preference file, 0777 for
         // the caches folder and 0604 for the bundle.
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
         fs::permissions(prefsFile(folder), fs::perms::owner_read | fs::perms::owner_write |
                                                fs::perms::group_read | fs::perms::others_read);
         fs::permissions(folder / "caches", fs::perms::all);  // made under umask 000
         fs::permissions(folder / "caches" / "bundles" / "a.bundle",
                         fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
       },
       DataFolderAccess::Writable, "", nullptr},
      {"writable by others",
       [](const fs::path& folder) {
         fs::create_directories(folder);
         // The folder is narrowed to 0700 by the check but still counts as untrusted in this run,
         // since others could have written to it before.
         fs::permissions(folder, fs::perms::all);
       },
       DataFolderAccess::Untrusted, "can be written by other users", nullptr},
      {"preference file writable by others",
       [&](const fs::path& folder) {
         makePrivate(folder);
         WriteText(prefsFile(folder), "planted");
         fs::permissions(prefsFile(folder), fs::perms::all);
       },
       DataFolderAccess::Untrusted, "prefs.sqlite3\" can be written by other users",
       kPrefsFileName},
      {"a link in place of the preference file",
       [&](const fs::path& folder) {
         makePrivate(folder);
         // The link itself is the problem, whatever its target holds.
         fs::create_symlink("/etc/hostname", prefsFile(folder));
       },
       DataFolderAccess::Untrusted, "is not a plain file", kPrefsFileName},
  };
  // The list above is constant, so the cases that need root are added to a copy.
  std::vector<Case> all = cases;
  if (root) {
    all.push_back({"preference file of another user",
                   [&](const fs::path& folder) {
                     makePrivate(folder);
                     WriteText(prefsFile(folder), "planted");
                     ::chmod(prefsFile(folder).c_str(), 0600);
                     // ASSERT_EQ leaves only this function when it fails; the test goes on with
                     // the case and records the failure.
                     ASSERT_EQ(::chown(prefsFile(folder).c_str(), kOtherUser, kOtherUser), 0);
                   },
                   DataFolderAccess::Untrusted, "belongs to another user", kPrefsFileName});
    all.push_back({"credential file of another user",
                   [&](const fs::path& folder) {
                     makePrivate(folder);
                     makePrivate(folder / kCredentialFolderName);
                     WriteText(credentialFile(folder), "{}");
                     ::chmod(credentialFile(folder).c_str(), 0600);
                     ASSERT_EQ(::chown(credentialFile(folder).c_str(), kOtherUser, kOtherUser), 0);
                   },
                   DataFolderAccess::Untrusted, "belongs to another user",
                   "credentials/credentials.json"});
    all.push_back({"folder of another user",
                   [](const fs::path& folder) {
                     fs::create_directories(folder);
                     ASSERT_EQ(::chown(folder.c_str(), kOtherUser, kOtherUser), 0);
                   },
                   DataFolderAccess::Untrusted, "belongs to another user", nullptr});
  }
  // With no umask, new files and folders get wide modes unless the code asks for narrow ones, so
  // the private modes below cannot come from the environment. The mask belongs to the process and
  // is restored after the loop.
  const mode_t previousMask = ::umask(0);
  for (const Case& test : all) {
    SCOPED_TRACE(test.name);
    const fs::path folder = root_ / "case" / "data";
    // All cases share one path, so what the last one left is removed first. In the "missing" case
    // the parent folder is absent too, and the check has to create both.
    fs::remove_all(root_ / "case");
    test.prepare(folder);
    // The case is recognised by its name, here and for "readable by others" below, so renaming one
    // means changing the comparison too.
    const bool othersFolder = std::string(test.name) == "folder of another user";
    const DataFolderCheck check = CheckDataFolder(folder.string());
    EXPECT_EQ(check.access, test.access);
    EXPECT_NE(check.problem.find(test.problem), std::string::npos) << check.problem;
    EXPECT_EQ(ModeOf(folder), othersFolder ? 0777u : 0700u);  // another's is left as it is
    if (test.setAside) {
      // symlink_status looks at the link itself, so a renamed link counts as present even if its
      // target does not exist.
      EXPECT_TRUE(
          fs::exists(fs::symlink_status(folder / (std::string(test.setAside) + ".untrusted"))));
      EXPECT_FALSE(fs::exists(fs::symlink_status(folder / test.setAside)));
    }
    if (std::string(test.name) == "readable by others") {
      // Group and other bits are gone while the owner's are kept, for instance 0644 to 0600. The
      // bundle two levels down shows that narrowing goes through the whole tree.
      EXPECT_EQ(ModeOf(prefsFile(folder)), 0600u);
      EXPECT_EQ(ModeOf(folder / "caches"), 0700u);
      EXPECT_EQ(ModeOf(folder / "caches" / "bundles" / "a.bundle"), 0600u);
    }
    if (test.access == DataFolderAccess::Writable) {
      // What the stores make in it is private too.
      SqlitePrefs prefs(prefsFile(folder).string());
      prefs.SetInt("k", 1);
      EXPECT_TRUE(prefs.Save());
      EXPECT_EQ(ModeOf(prefsFile(folder)), 0600u);
      // Checked while prefs is still open, because SQLite normally deletes the "-wal" file when
      // the last connection closes.
      EXPECT_EQ(ModeOf(prefsFile(folder).string() + "-wal"), 0600u);
      EXPECT_EQ(ModeOf(prefsFile(folder).string() + ".lock"), 0600u);
      CreateDirectories((folder / "caches" / "manifest").string());
      EXPECT_EQ(ModeOf(folder / "caches" / "manifest"), 0700u);
      WriteFileDurable((folder / "caches" / "manifest" / "m.json").string(), "{}");
      EXPECT_EQ(ModeOf(folder / "caches" / "manifest" / "m.json"), 0600u);
    }
  }
  ::umask(previousMask);
}

}  // namespace
}  // namespace platform
