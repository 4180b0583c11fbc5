#pragma once
// fsyncs files without blocking the main thread. Start() submits an fsync of an open descriptor
// through an io_uring of the queue's own (made at the first Start; no thread of ours) and Poll(),
// called once per frame, hands each finished one its result: 0, or the errno of the failed fsync.
// Poll(true) first waits until every submitted one has finished. Where the kernel offers no
// io_uring (too old, or refused by a sandbox), Start() runs the fsync itself and its result waits
// for the next Poll(). A descriptor must stay open until its result is delivered. Destroying the
// queue waits for the fsyncs in flight and drops their results.

#include <cstddef>
#include <functional>
#include <memory>

namespace platform {

class FileSyncQueue {
 public:
  FileSyncQueue();
  ~FileSyncQueue();
  FileSyncQueue(const FileSyncQueue&) = delete;
  FileSyncQueue& operator=(const FileSyncQueue&) = delete;

  void Start(int fd, std::function<void(int error)> done);
  // Gives the number of results delivered.
  std::size_t Poll(bool wait);
  std::size_t Pending() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
