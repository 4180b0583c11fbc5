#pragma once
// Writes and fsyncs files without blocking the main thread. Write() and Sync() submit the work
// through an io_uring of the queue's own (made at the first call; no thread of ours) and Poll(),
// called once per frame, hands each finished one its result: 0, or the errno of the failed call (a
// write that stops short gives EIO). A Sync starts only once every write and sync submitted before
// it has finished, so it covers them. Poll(true) first waits until every submitted one has
// finished. Where the kernel offers no io_uring (too old, or refused by a sandbox), one thread of
// the queue's own runs the calls one at a time in the order they came (so a Sync still covers
// what came before it), and each result waits for the next Poll(). A descriptor must stay open
// until its results are delivered. Destroying the queue waits for the work in flight and drops its
// results.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class FileIoQueue {
 public:
  FileIoQueue();
  ~FileIoQueue();
  FileIoQueue(const FileIoQueue&) = delete;
  FileIoQueue& operator=(const FileIoQueue&) = delete;

  // Writes `bytes` (held until done) at `offset`.
  void Write(int fd, std::uint64_t offset, std::string bytes, std::function<void(int error)> done);
  void Sync(int fd, std::function<void(int error)> done);
  // Gives the number of results delivered.
  std::size_t Poll(bool wait);
  std::size_t Pending() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
