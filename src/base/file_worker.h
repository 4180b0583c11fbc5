#pragma once
// Durable file work off the frame thread. Jobs (durable writes, their syncs and the renames that
// publish them) run one at a time, in the order posted, on one thread owned by the file layer: a
// job that depends on an earlier one (the rename after the write it publishes) finds it done, so
// the guarantees of files.h hold, and the frame never waits on a disk sync. Each job's result (an
// error text, "" for success) reaches its `done` on the thread that calls Poll (the frame, once a
// frame) or Flush, in order.
// Until Start() there is no thread: Post runs the job at once and calls `done` before it returns
// (tests and tools see every write done when the call returns). Flush waits for every job posted
// so far and delivers their results (for a read of what a queued job writes, and at the end of the
// program); Stop flushes and ends the thread. Post, Poll, Flush, Start and Stop: one thread (the
// frame's).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class FileWorker {
 public:
  using Job = std::function<std::string()>;
  using Done = std::function<void(const std::string& error)>;

  FileWorker();
  ~FileWorker();  // finishes the queued jobs; their results are dropped
  FileWorker(const FileWorker&) = delete;
  FileWorker& operator=(const FileWorker&) = delete;

  // The process's worker (the caches and stores of the data folder use it).
  static FileWorker& Shared();

  void Start();
  void Stop();
  bool Started() const;
  // True when the job ran here, its result already given to `done`; false when it was queued.
  bool Post(Job job, Done done = {});
  // Gives the number of results delivered.
  std::size_t Poll();
  void Flush();
  // Jobs posted whose results are not delivered yet.
  std::size_t Pending() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
