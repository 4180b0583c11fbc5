/*
 * Keeps credentials as one JSON object in a private folder and replaces the file whole when it is
 * written. A write or deletion goes through Change to the file worker, where Modify prepares the
 * folder, takes the lock, loads the entries, applies the change and stores the result. Until that
 * job is done the new value sits in queued_, and Read looks there before it opens the file.
 * Without write access, changes go to kept_ and no job is posted. Modify has to load under the
 * lock: entries read earlier could miss another process's change and then overwrite it.
 */
#include "base/linux/file_credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "base/file_lock.h"
#include "base/file_worker.h"
#include "base/files.h"
#include "base/log.h"

namespace platform {
namespace {

constexpr std::string_view kTag = "[CredentialStore] ";
constexpr std::string_view kTempPrefix = ".credentials.";
constexpr std::chrono::hours kStaleTempAge{1};

std::string ErrnoText(int error) { return std::strerror(error); }

// A step the file-fault hook fails sets errno to EIO, as a failing disk would.
bool Faulted(FileStep step, const std::string& path) {
  if (!FileFaultInjected(step, path)) return false;
  errno = EIO;
  return true;
}

bool WriteAll(int fd, const std::string& data, const std::string& path) {
  if (FileFaultInjected(FileStep::Write, path)) {
    // A torn write: part of the data reaches the file before the failure.
    [[maybe_unused]] const auto ignored = ::write(fd, data.data(), data.size() / 2);
    errno = EIO;
    return false;
  }
  // One write call may take fewer bytes than offered, so the loop goes on where the last one
  // stopped: if 4096 of 10000 bytes were taken, the next call offers the other 5904. EINTR only
  // repeats the call.
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileCredentialStore::FileCredentialStore(std::string folder, Access access)
    : folder_(std::move(folder)), access_(access) {}

// A deletion is kept as an empty optional instead of erasing the key, so that Read stops there and
// does not find the old value still in the file.
bool FileCredentialStore::Keep(std::string_view key, std::optional<std::string> value) {
  if (!reportedKept_)
    Log::Warning(std::string(kTag) +
                 "Credentials are kept in memory for this run: nothing is saved on this device.");
  reportedKept_ = true;
  kept_.insert_or_assign(std::string(key), std::move(value));
  return true;
}

bool FileCredentialStore::EnsureFolder() {
  std::error_code error;
  const auto parent = std::filesystem::path(folder_).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  // EEXIST also comes back when a file or a link has this name, hence the type check below. A
  // parent that could not be created shows up here too, as mkdir's own error.
  if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
    Log::Error(std::string(kTag) + "Could not create the credential folder (" + ErrnoText(errno) +
               ").");
    return false;
  }
  struct stat info {};
  // lstat looks at the name itself, so a link to a folder is refused as well.
  if (::lstat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    Log::Error(std::string(kTag) + "The credential folder is not a directory.");
    return false;
  }
  if ((info.st_mode & 077) != 0 && ::chmod(folder_.c_str(), 0700) != 0) {
    Log::Error(std::string(kTag) + "Could not make the credential folder private (" +
               ErrnoText(errno) + ").");
    return false;
  }
  return true;
}

// Failed means the content is unknown and must not be overwritten; Untrusted means it is given up
// and may be replaced. A missing file is Ok with no entries. The entries are cleared first, so
// Read, which ignores the result, simply finds nothing after a failure.
FileCredentialStore::LoadResult FileCredentialStore::Load(Entries& entries) const {
  entries.clear();
  const std::string path = FilePath();
  const auto report = [&](const std::string& text, LoadResult result) {
    // The flag stays set until a Store succeeds; without it each Read of a bad file would log
    // again.
    if (!reportedUnreadable_) Log::Error(std::string(kTag) + text);
    reportedUnreadable_ = true;
    return result;
  };
  const auto failed = [&](int error) {
    return report("Cannot read the credential file (" + ErrnoText(error) + ").",
                  LoadResult::Failed);
  };
  if (FileFaultInjected(FileStep::OpenForRead, path)) return failed(EIO);
  // O_NONBLOCK keeps the open from hanging on a FIFO in the file's place; O_NOFOLLOW turns a link
  // into ELOOP.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return LoadResult::Ok;
    // A link or something else in place of the file is not ours: the next write replaces it.
    if (errno == ELOOP)
      return report("The credential file is not a regular file; treating it as empty.",
                    LoadResult::Untrusted);
    return failed(errno);
  }
  struct stat info {};
  // This and the next check ask the open descriptor, so they hold for the very file that is read
  // even if the name is replaced meanwhile.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return report("The credential file is not a regular file; treating it as empty.",
                  LoadResult::Untrusted);
  }
  // Only the write bits count here: mode 0644 passes, while 0664 leaves 0020 under the mask and is
  // refused.
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    return report("The credential file can be written by another user; treating it as empty.",
                  LoadResult::Untrusted);
  }
  std::string text;
  char buffer[4096];
  int readError = FileFaultInjected(FileStep::Read, path) ? EIO : 0;
  while (readError == 0) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (readError != 0) return failed(readError);
  // With exceptions turned off, bad JSON gives a discarded value, which is not an object; an empty
  // file ends up there too.
  const nlohmann::json tree = nlohmann::json::parse(text, nullptr, false);
  if (!tree.is_object())
    return report("The credential file is malformed; treating it as empty.", LoadResult::Untrusted);
  for (const auto& [key, value] : tree.items())
    if (value.is_string()) entries.emplace(key, value.get<std::string>());
  return LoadResult::Ok;
}

bool FileCredentialStore::Store(const Entries& entries) {
  std::string text;
  try {
    nlohmann::json tree = nlohmann::json::object();
    for (const auto& [key, value] : entries) tree[key] = value;
    // dump throws on a string that is not valid UTF-8. Doing this before any file is created
    // leaves the old one untouched.
    text = tree.dump();
  } catch (const nlohmann::json::exception&) {
    Log::Error(std::string(kTag) + "Could not write the credential file (a value is not UTF-8).");
    return false;
  }
  // Temporaries of writers that died hold old secrets and are never read; a live writer's
  // temporary is young (and, under the lock, there is none but ours).
  SweepStaleFiles(
      folder_, [](std::string_view name) { return name.starts_with(kTempPrefix); }, kStaleTempAge);
  // The fault hook sees each step of the replacement with the credential file's path.
  const std::string path = FilePath();
  // The temporary lives in the same folder because rename cannot replace a file across file
  // systems. mkstemp writes the unique name into this string, and the later rename and unlink use
  // it.
  std::string temp = folder_ + "/" + std::string(kTempPrefix) + "XXXXXX";
  const int fd = Faulted(FileStep::OpenForWrite, path) ? -1 : ::mkstemp(temp.data());
  if (fd < 0) {
    Log::Error(std::string(kTag) + "Could not write the credential file (" + ErrnoText(errno) +
               ").");
    return false;
  }
  // The data is synced before the rename, so the final name does not come to stand for content
  // that a crash could still lose. The first failing step ends the chain, and its errno is saved
  // before close can change it.
  bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text, path) && !Faulted(FileStep::Sync, path) &&
            ::fsync(fd) == 0;
  int error = ok ? 0 : errno;
  const bool closeFaulted = Faulted(FileStep::Close, path);
  // close comes first in the condition so that the descriptor is released whatever happened
  // before; its own error counts only when everything else went well.
  if ((::close(fd) != 0 || closeFaulted) && ok) {
    ok = false;
    error = closeFaulted ? EIO : errno;
  }
  if (ok && (Faulted(FileStep::Rename, path) || ::rename(temp.c_str(), path.c_str()) != 0)) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    Log::Error(std::string(kTag) + "Could not write the credential file (" + ErrnoText(error) +
               ").");
    return false;
  }
  // Syncing the folder makes the rename itself durable. The new file is already in place by now,
  // so a failure here does not turn the result into false.
  const int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  reportedUnreadable_ = false;
  return true;
}

bool FileCredentialStore::Modify(const std::function<bool(Entries&)>& change) {
  if (!EnsureFolder()) return false;
  FileLock lock(LockPath());
  if (!lock.Held()) {
    Log::Error(std::string(kTag) + "Could not lock the credential file (" +
               ErrnoText(lock.Error()) + ").");
    return false;
  }
  Entries entries;
  if (Load(entries) == LoadResult::Failed) {
    Log::Error(std::string(kTag) +
               "The credential file was not changed: its entries could not be read.");
    return false;
  }
  // False means there is nothing to write, as when the key to delete is absent; that is a success
  // and spares a rewrite.
  if (!change(entries)) return true;
  return Store(entries);
}

std::optional<std::string> FileCredentialStore::Read(std::string_view key) const {
  // Changes held in memory are newer than the file, so they are looked up first. A hit with an
  // empty optional is a deletion and ends the search.
  if (const auto kept = kept_.find(key); kept != kept_.end()) return kept->second;
  if (const auto queued = queued_.find(key); queued != queued_.end()) return queued->second.first;
  if (access_ == Access::Memory) return std::nullopt;
  Entries entries;
  Load(entries);
  const auto it = entries.find(key);
  if (it == entries.end()) return std::nullopt;
  return it->second;
}

bool FileCredentialStore::Change(std::string_view key, std::optional<std::string> value,
                                 std::function<bool(Entries&)> change) {
  // The number tells apart changes to one key. If changes 1 and 2 are both queued for it, the end
  // of job 1 finds number 2 in queued_ and leaves it, so reads do not fall back to the older
  // value.
  const std::uint64_t number = ++changes_;
  const std::string name(key);
  queued_.insert_or_assign(name, std::pair{std::move(value), number});
  // Shared because the job may run after this call has returned.
  auto ok = std::make_shared<bool>(false);
  FileWorker::Shared().Post(
      [this, ok, change = std::move(change)] {
        *ok = Modify(change);
        return std::string();
      },
      [this, name, number](const std::string&) {
        // The file now holds the change (or it failed, was logged, and the file is the truth).
        if (const auto it = queued_.find(name); it != queued_.end() && it->second.second == number)
          queued_.erase(it);
      });
  // With the worker started the outcome may still be open, so true only says that the change was
  // queued.
  return FileWorker::Shared().Started() || *ok;
}

bool FileCredentialStore::Write(std::string_view key, std::string_view value) {
  if (access_ != Access::ReadWrite) return Keep(key, std::string(value));
  return Change(key, std::string(value),
                [key = std::string(key), value = std::string(value)](Entries& entries) {
                  entries.insert_or_assign(key, value);
                  return true;
                });
}

bool FileCredentialStore::Delete(std::string_view key) {
  if (access_ != Access::ReadWrite) return Keep(key, std::nullopt);
  return Change(key, std::nullopt, [key = std::string(key)](Entries& entries) {
    const auto it = entries.find(key);
    if (it == entries.end()) return false;
    entries.erase(it);
    return true;
  });
}

}  // namespace platform
