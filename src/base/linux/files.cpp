#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/file_io_queue.h"
#include "base/text.h"

namespace platform {
namespace {

// The hook is set by a test's thread and run by whichever thread does the step (the file worker,
// the preference store's syncer): each use takes a copy under the lock.
std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}
FileFaultHook& Hook() {
  static FileFaultHook hook;
  return hook;
}

std::atomic<int>& InjectedErrno() {
  static std::atomic<int> error{0};
  return error;
}

[[noreturn]] void Raise(FileStep step, const std::string& path, const std::string& reason,
                        int code = 0) {
  throw FileError(
      std::string("File ") + FileStepName(step) + " failed for '" + path + "': " + reason, code);
}

[[noreturn]] void RaiseErrno(FileStep step, const std::string& path, int error) {
  Raise(step, path, std::strerror(error), error);
}

[[noreturn]] void RaiseInjected(FileStep step, const std::string& path) {
  if (const int error = InjectedErrno(); error != 0) RaiseErrno(step, path, error);
  Raise(step, path, "injected fault");
}

// Runs the fault hook for one step; a chosen step fails as the system would.
bool Injected(FileStep step, const std::string& path) {
  FileFaultHook hook;
  {
    std::lock_guard lock(HookMutex());
    hook = Hook();
  }
  return hook && hook(step, path);
}

void Check(FileStep step, const std::string& path) {
  if (Injected(step, path)) RaiseInjected(step, path);
}

// Closes a descriptor once, on every exit path.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  void Close(const std::string& path) {
    Check(FileStep::Close, path);
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) RaiseErrno(FileStep::Close, path, errno);
  }

 private:
  int fd_;
};

void WriteAll(int fd, const std::string& path, std::string_view bytes) {
  if (Injected(FileStep::Write, path)) {
    // A torn write: part of the data reaches the file before the failure.
    std::string_view half = bytes.substr(0, bytes.size() / 2);
    [[maybe_unused]] auto ignored = ::write(fd, half.data(), half.size());
    RaiseInjected(FileStep::Write, path);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(FileStep::Write, path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

const char* FileStepName(FileStep step) {
  switch (step) {
    case FileStep::CreateDirectory:
      return "create-directory";
    case FileStep::OpenForRead:
      return "open-for-read";
    case FileStep::Read:
      return "read";
    case FileStep::OpenForWrite:
      return "open-for-write";
    case FileStep::Write:
      return "write";
    case FileStep::Sync:
      return "sync";
    case FileStep::Close:
      return "close";
    case FileStep::Rename:
      return "rename";
    case FileStep::Link:
      return "link";
    case FileStep::Remove:
      return "remove";
    case FileStep::SyncDirectory:
      return "sync-directory";
  }
  return "step";
}

void SetFileFaultHook(FileFaultHook hook) {
  std::lock_guard lock(HookMutex());
  Hook() = std::move(hook);
}
void SetFileFaultErrno(int error) { InjectedErrno() = error; }

bool FileFaultInjected(FileStep step, const std::string& path) { return Injected(step, path); }

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void CreateDirectories(const std::string& path) {
  if (DirectoryExists(path)) return;
  Check(FileStep::CreateDirectory, path);
  // Each missing folder is made private (0700) whatever the umask; folders that exist are kept.
  std::string made;
  std::size_t at = 0;
  while (at != std::string::npos) {
    at = path.find('/', at + 1);
    made = path.substr(0, at);
    if (made.empty() || made.back() == '/' || DirectoryExists(made)) continue;
    if (::mkdir(made.c_str(), 0700) == 0) {
      ::chmod(made.c_str(), 0700);  // an inherited default ACL may have widened it
    } else if (errno != EEXIST) {
      RaiseErrno(FileStep::CreateDirectory, path, errno);
    }
  }
  if (!DirectoryExists(path)) Raise(FileStep::CreateDirectory, path, "not a directory");
}

namespace {

// Opens a regular file of at most `maxBytes` bytes and reads it to its end into `into(size)`,
// which gives the place for up to `size` more bytes; `done(n)` takes each read.
template <typename Place, typename Done>
std::size_t ReadRegularFile(const std::string& path, std::size_t maxBytes, std::size_t blockBytes,
                            Place&& into, Done&& done) {
  Check(FileStep::OpenForRead, path);
  // Non-blocking, so that opening a pipe with no writer cannot hang; regular files ignore it.
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.Get() < 0) RaiseErrno(FileStep::OpenForRead, path, errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) RaiseErrno(FileStep::OpenForRead, path, errno);
  if (!S_ISREG(st.st_mode)) Raise(FileStep::OpenForRead, path, "not a regular file");
  const auto tooLarge = [&] {
    Raise(FileStep::Read, path, "larger than " + std::to_string(maxBytes) + " bytes");
  };
  if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) tooLarge();
  Check(FileStep::Read, path);
  std::size_t total = 0;
  while (true) {
    ssize_t n =
        ::read(fd.Get(), into(static_cast<std::size_t>(st.st_size), blockBytes), blockBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      RaiseErrno(FileStep::Read, path, errno);
    }
    if (n == 0) break;
    if (static_cast<std::size_t>(n) > maxBytes - total) tooLarge();  // it grew meanwhile
    total += static_cast<std::size_t>(n);
    done(static_cast<std::size_t>(n));
  }
  return total;
}

}  // namespace

std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) {
  std::string bytes;
  char buffer[65536];
  ReadRegularFile(
      path, maxBytes, sizeof buffer,
      [&](std::size_t stated, std::size_t) {
        if (bytes.empty()) bytes.reserve(stated);
        return buffer;
      },
      [&](std::size_t n) { bytes.append(buffer, n); });
  return bytes;
}

std::size_t ReadFileBlocks(const std::string& path, std::size_t maxBytes,
                           const std::function<void(std::string_view block)>& block) {
  std::unique_ptr<char[]> buffer;
  return ReadRegularFile(
      path, maxBytes, kFileBlockBytes,
      [&](std::size_t, std::size_t size) {
        if (!buffer) buffer = std::make_unique<char[]>(size);
        return buffer.get();
      },
      [&](std::size_t n) { block(std::string_view(buffer.get(), n)); });
}

std::string ReadTextFile(const std::string& path, std::size_t maxBytes) {
  return Text::FromUtf8Bytes(ReadFileBytes(path, maxBytes));
}

namespace {
void WriteWhole(const std::string& path, std::string_view bytes, bool sync) {
  Check(FileStep::OpenForWrite, path);
  Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (fd.Get() < 0) RaiseErrno(FileStep::OpenForWrite, path, errno);
  // A file that existed keeps the mode it had; the data folder's files are private.
  if (::fchmod(fd.Get(), 0600) != 0) RaiseErrno(FileStep::OpenForWrite, path, errno);
  WriteAll(fd.Get(), path, bytes);
  if (sync) {
    Check(FileStep::Sync, path);
    if (::fsync(fd.Get()) != 0) RaiseErrno(FileStep::Sync, path, errno);
  }
  fd.Close(path);
}
}  // namespace

void WriteFile(const std::string& path, std::string_view bytes) { WriteWhole(path, bytes, false); }

void WriteFileDurable(const std::string& path, std::string_view bytes) {
  WriteWhole(path, bytes, true);
}

void ReplaceFileDurable(const std::string& path, std::string_view bytes) {
  const std::string temp = path + ".tmp";
  try {
    WriteFileDurable(temp, bytes);
    Check(FileStep::Rename, path);
    if (::rename(temp.c_str(), path.c_str()) != 0) RaiseErrno(FileStep::Rename, path, errno);
  } catch (const FileError&) {
    ::unlink(temp.c_str());  // best effort; the target is untouched
    throw;
  }
  SyncDirectory(ParentPath(path));
}

namespace {
constexpr std::size_t kWriteBlockBytes = 256 * 1024;
}  // namespace

struct DurableFileWriter::OpenTemporary {
  explicit OpenTemporary(int descriptor) : fd(descriptor) {}
  Descriptor fd;
  int queuedError = 0;  // the errno of the first queued block that failed; 0: none
};

DurableFileWriter::DurableFileWriter(const std::string& folder, const std::string& stem,
                                     const std::string& suffix, FileIoQueue* io)
    : folder_(folder), temporary_(JoinPath(folder, stem + ".XXXXXX" + suffix)), io_(io) {
  Check(FileStep::OpenForWrite, temporary_);
  // mkstemps picks the random part and creates the file exclusively (mode 0600).
  const int fd = ::mkostemps(temporary_.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) RaiseErrno(FileStep::OpenForWrite, temporary_, errno);
  open_ = std::make_shared<OpenTemporary>(fd);
  buffer_.reserve(kWriteBlockBytes);
}

DurableFileWriter::~DurableFileWriter() {
  // Blocks still queued land in the unlinked file.
  if (open_) ::unlink(temporary_.c_str());
}

void DurableFileWriter::Flush() {
  if (buffer_.empty()) return;
  if (!io_) {
    WriteAll(open_->fd.Get(), temporary_, buffer_);
    written_ += buffer_.size();
    buffer_.clear();
    return;
  }
  Check(FileStep::Write, temporary_);
  const std::uint64_t at = written_;
  written_ += buffer_.size();
  std::string block;
  block.reserve(kWriteBlockBytes);
  block.swap(buffer_);
  io_->Write(open_->fd.Get(), at, std::move(block), [open = open_](int failed) {
    if (failed != 0 && open->queuedError == 0) open->queuedError = failed;
  });
}

void DurableFileWriter::Append(std::string_view bytes) {
  if (!open_) Raise(FileStep::Write, temporary_, "already committed");
  if (buffer_.size() + bytes.size() > kWriteBlockBytes) {
    Flush();
    if (bytes.size() >= kWriteBlockBytes && !io_) {
      WriteAll(open_->fd.Get(), temporary_, bytes);
      written_ += bytes.size();
      return;
    }
  }
  buffer_.append(bytes);
}

int DurableFileWriter::WriteOut() {
  if (!open_) Raise(FileStep::Write, temporary_, "already committed");
  Flush();
  Check(FileStep::Sync, temporary_);
  return open_->fd.Get();
}

void DurableFileWriter::Commit(const std::string& target) {
  const int fd = WriteOut();
  if (::fsync(fd) != 0) RaiseErrno(FileStep::Sync, temporary_, errno);
  CommitSynced(target);
}

void DurableFileWriter::CommitSynced(const std::string& target) {
  if (!open_) Raise(FileStep::Rename, target, "already committed");
  if (open_->queuedError != 0) RaiseErrno(FileStep::Write, temporary_, open_->queuedError);
  // The fsync before this covered every queued block, so nothing uses the descriptor any more.
  const std::shared_ptr<OpenTemporary> open = std::move(open_);
  try {
    open->fd.Close(temporary_);
    Check(FileStep::Rename, target);
    if (::rename(temporary_.c_str(), target.c_str()) != 0)
      RaiseErrno(FileStep::Rename, target, errno);
  } catch (const FileError&) {
    ::unlink(temporary_.c_str());
    throw;
  }
  if (!io_) return SyncDirectory(folder_);
  // The file is whole and in place; the folder's fsync, which makes the rename outlast a power
  // cut, is queued behind what came before it instead of waited for.
  Check(FileStep::SyncDirectory, folder_);
  const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) RaiseErrno(FileStep::SyncDirectory, folder_, errno);
  io_->Sync(folder, [folder](int) { ::close(folder); });
}

void MoveFile(const std::string& from, const std::string& to) {
  Check(FileStep::Rename, from);
  // renameat2 with RENAME_NOREPLACE is not on every file system; check first, main thread only.
  if (::access(to.c_str(), F_OK) == 0) Raise(FileStep::Rename, from, "target '" + to + "' exists");
  if (::rename(from.c_str(), to.c_str()) != 0) RaiseErrno(FileStep::Rename, from, errno);
}

void RenameOver(const std::string& from, const std::string& to) {
  Check(FileStep::Rename, from);
  if (::rename(from.c_str(), to.c_str()) != 0) RaiseErrno(FileStep::Rename, from, errno);
}

void LinkOrCopyFile(const std::string& from, const std::string& to) {
  Check(FileStep::Link, to);
  if (::link(from.c_str(), to.c_str()) == 0) return;
  const int error = errno;
  // Folders that take no hard links (some FUSE and network file systems) get a copy.
  if (error != EPERM && error != EXDEV && error != EMLINK && error != ENOTSUP && error != ENOSYS)
    RaiseErrno(FileStep::Link, to, error);
  if (::access(to.c_str(), F_OK) == 0) Raise(FileStep::Link, to, "target exists");
  WriteFileDurable(to, ReadFileBytes(from));
}

void DeleteFileIfExists(const std::string& path) {
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return;
  Check(FileStep::Remove, path);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) RaiseErrno(FileStep::Remove, path, errno);
}

void SyncDirectory(const std::string& path) {
  Check(FileStep::SyncDirectory, path);
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() < 0) RaiseErrno(FileStep::SyncDirectory, path, errno);
  if (::fsync(fd.Get()) != 0) RaiseErrno(FileStep::SyncDirectory, path, errno);
}

int SweepStaleFiles(const std::string& folder, const std::function<bool(std::string_view)>& name,
                    std::chrono::seconds olderThan) {
  std::error_code error;
  const auto cutoff = std::filesystem::file_time_type::clock::now() - olderThan;
  int deleted = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::error_code ignored;
    if (!name(entry.path().filename().string()) || !entry.is_regular_file(ignored)) continue;
    const auto changed = std::filesystem::last_write_time(entry.path(), ignored);
    if (ignored || changed > cutoff) continue;
    if (::unlink(entry.path().c_str()) == 0) ++deleted;
  }
  return deleted;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ParentPath(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace platform
