#pragma once
// An exclusive advisory lock (flock) on a lock file, held for the object's life, so that several
// processes that share a folder change it one at a time. The lock file is created (mode 0600)
// when missing and never deleted; a symbolic link in its place is refused. Construction blocks
// until the lock is free; Held() is false (and Error() gives errno) when the file could not be
// opened or locked. The kernel releases the lock when the process dies, so a killed holder never
// blocks the next one. Locks are per open file: a second FileLock on the same file in one
// process waits for the first, so a holder must not take it again.

#include <string>

namespace platform {

class FileLock {
 public:
  explicit FileLock(const std::string& path);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return fd_ >= 0; }
  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace platform
