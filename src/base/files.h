#pragma once
// Whole-file operations on local paths, for caches that must survive a crash.
//
// Every operation either completes or raises FileError with a message that names the step, the
// path and the system's reason. Files written here are private to the user (0600), whatever the
// umask. WriteFile writes the bytes and closes the file: they outlive the process (a crash of it
// included), not a power cut. WriteFileDurable also fsyncs them before it closes the file.
// ReplaceFileDurable writes a sibling temporary file ("<path>.tmp") durably, renames it over `path`
// (atomic on POSIX) and fsyncs the folder, so a crash leaves the old or the new content, never a
// truncated file; its temporary name is fixed, so two writers of one path at once must be
// serialised by their caller. MoveFile refuses an existing target; RenameOver replaces it in one
// atomic step. LinkOrCopyFile gives a second name to a file (a hard link, or a durable copy where
// links are not possible) and refuses an existing target. DeleteFileIfExists and FileExists never
// follow a missing path into an error. DurableFileWriter writes a file in parts under a temporary
// name of its own
// ("<stem>.XXXXXX<suffix>" in the target's folder, the X a random part no other file there has, so
// writers of one target in several processes never share a temporary); Commit fsyncs it, renames it
// over the target and fsyncs the folder. A writer that is not committed removes its temporary (its
// descriptor closes once the blocks it queued are done).
// Given a FileIoQueue, a writer hands its full blocks to it instead of writing them itself; a block
// that fails to write fails the commit.
// SweepStaleFiles deletes the regular files of a folder whose names match and that were last
// changed longer ago than the given age (temporaries of writers that died); it never raises.
//
// Fault injection (tests only): a hook sees every single step (FileStep) with its path before it
// runs and may fail it by returning true; the step then raises FileError as a real failure would.
// A failed Write step writes the first half of its bytes first, as a torn write does (a writer
// with a queue fails it before queueing).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

class FileError : public std::runtime_error {
 public:
  explicit FileError(const std::string& message, int code = 0)
      : std::runtime_error(message), code_(code) {}
  // The system's errno for the failure (ENOSPC, EROFS, ...); 0 when there is none.
  int code() const { return code_; }

 private:
  int code_;
};

enum class FileStep {
  CreateDirectory,
  OpenForRead,
  Read,
  OpenForWrite,
  Write,
  Sync,
  Close,
  Rename,
  Link,
  Remove,
  SyncDirectory,
};

const char* FileStepName(FileStep step);

// Returns true to fail the step. nullptr removes the hook.
using FileFaultHook = std::function<bool(FileStep step, const std::string& path)>;
void SetFileFaultHook(FileFaultHook hook);
// The errno an injected fault reports (its message then gives the system's text for it); 0, the
// default, reports "injected fault" with no errno.
void SetFileFaultErrno(int error);
// For file code outside this header that honours the same hook: true when it fails this step.
bool FileFaultInjected(FileStep step, const std::string& path);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Creates the folder and its missing parents, each private to the user (0700) whatever the umask.
void CreateDirectories(const std::string& path);

// The bytes of a regular file as they are. A folder, device, pipe or socket, or a file of more
// than `maxBytes` bytes, raises FileError before anything is read (so /dev/zero cannot be read
// without end, nor a pipe block the caller).
std::string ReadFileBytes(const std::string& path,
                          std::size_t maxBytes = std::numeric_limits<std::size_t>::max());
// Reads the file as ReadFileBytes does, giving its bytes to `block` in order, in blocks of up to
// kFileBlockBytes from one buffer (valid during the call only), and raises as ReadFileBytes does.
// Gives the number of bytes read.
inline constexpr std::size_t kFileBlockBytes = 1 << 20;
std::size_t ReadFileBlocks(const std::string& path, std::size_t maxBytes,
                           const std::function<void(std::string_view block)>& block);
// The file as UTF-8 text: one leading byte-order mark dropped, invalid sequences as U+FFFD.
// Raises as ReadFileBytes does.
std::string ReadTextFile(const std::string& path,
                         std::size_t maxBytes = std::numeric_limits<std::size_t>::max());

void WriteFile(const std::string& path, std::string_view bytes);
void WriteFileDurable(const std::string& path, std::string_view bytes);
void ReplaceFileDurable(const std::string& path, std::string_view bytes);
void MoveFile(const std::string& from, const std::string& to);
void RenameOver(const std::string& from, const std::string& to);
void LinkOrCopyFile(const std::string& from, const std::string& to);
void DeleteFileIfExists(const std::string& path);

class FileIoQueue;

class DurableFileWriter {
 public:
  // Creates the temporary; raises FileError (OpenForWrite) when it cannot.
  DurableFileWriter(const std::string& folder, const std::string& stem, const std::string& suffix,
                    FileIoQueue* io = nullptr);
  ~DurableFileWriter();
  DurableFileWriter(const DurableFileWriter&) = delete;
  DurableFileWriter& operator=(const DurableFileWriter&) = delete;

  // Buffers the bytes and writes them in large blocks; raises FileError.
  void Append(std::string_view bytes);
  // Writes what is buffered, fsyncs and closes the temporary, renames it over `target` (a path
  // in the same folder) and fsyncs the folder; raises FileError, the temporary then removed. For a
  // writer without a queue.
  void Commit(const std::string& target);
  // Commit in two halves, for a caller that fsyncs the descriptor itself in between (through the
  // writer's FileIoQueue, so that the fsync covers the blocks queued before it): WriteOut writes
  // what is buffered and gives the descriptor to fsync; CommitSynced then raises the error of a
  // queued block that failed, or closes and renames as Commit does, and queues the folder's fsync
  // on the queue (its result is not waited for: the file is whole and in place either way).
  int WriteOut();
  void CommitSynced(const std::string& target);
  const std::string& TemporaryPath() const { return temporary_; }

 private:
  void Flush();

  // The temporary's descriptor, shared with the blocks queued on it: a queued write looks the
  // descriptor up only when it runs, so it stays open until the last of them is done.
  struct OpenTemporary;

  std::string folder_, temporary_;
  std::shared_ptr<OpenTemporary> open_;  // nullptr once committed
  std::string buffer_;
  std::uint64_t written_ = 0;  // bytes handed on, written or queued
  FileIoQueue* io_ = nullptr;
};
// fsyncs a folder so that renames and deletions in it are durable.
void SyncDirectory(const std::string& path);
// Gives the number of files deleted.
int SweepStaleFiles(const std::string& folder, const std::function<bool(std::string_view)>& name,
                    std::chrono::seconds olderThan);

// `folder` joined with `name` by one "/".
std::string JoinPath(const std::string& folder, const std::string& name);
std::string ParentPath(const std::string& path);

}  // namespace platform
