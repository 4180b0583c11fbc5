/*
 * Runs file writes and syncs in the background and hands their results back when the caller polls.
 * Write and Sync add an Entry to a list and submit it to io_uring, or to a worker thread when the
 * ring cannot be set up. Completion only marks the entry finished; Poll then removes it and runs
 * its callback on the polling thread. The ring and the adding of entries are not locked, so the
 * calls on one queue must not overlap.
 */
#include "base/file_io_queue.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr unsigned kRingEntries = 64;

}  // namespace

struct FileIoQueue::Impl {
  struct Entry {
    std::function<void(int)> done;
    std::string bytes;  // a write's, until it has finished
    bool finished = false;
    int error = 0;
  };

  io_uring ring{};
  // Settled by the first Slot call, so a queue that is never used sets up no ring.
  enum class Ring { Untried, Ready, Unavailable } state = Ring::Untried;
  std::list<Entry> entries;  // stable addresses: each submission carries its entry's
  std::size_t inKernel = 0;

  // Without io_uring: one thread of the queue's own runs the calls in the order they came.
  struct Job {
    Entry* entry;
    int fd;
    std::uint64_t offset;
    bool sync;
  };
  std::mutex mutex;  // guards jobs, busy, stopping and the entries' finished and error
  std::condition_variable wake, idle;
  std::deque<Job> jobs;
  // busy covers a job already taken from jobs but still running; without it a waiting Poll would
  // see an empty queue and return too early.
  bool busy = false, stopping = false;
  std::thread worker;

  // Finishes the outstanding work but runs no callbacks: results that Poll has not handed out are
  // dropped.
  ~Impl() {
    if (worker.joinable()) {
      {
        std::lock_guard lock(mutex);
        stopping = true;
      }
      wake.notify_one();
      worker.join();  // it finishes every job first
    }
    if (state != Ring::Ready) return;
    Collect(true);  // the work in flight finishes before the ring and its buffers go
    io_uring_queue_exit(&ring);
  }

  void RunLater(Job job) {
    {
      std::lock_guard lock(mutex);
      jobs.push_back(job);
      if (!worker.joinable()) worker = std::thread([this] { Work(); });
    }
    wake.notify_one();
  }

  void Work() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stopping || !jobs.empty(); });
      // Reached with no jobs only when stopping is set, so a stop request still lets the queue run
      // empty.
      if (jobs.empty()) break;
      const Job job = jobs.front();
      jobs.pop_front();
      busy = true;
      // The lock is released during the disk call, so queueing more work does not wait for it.
      lock.unlock();
      const int error = job.sync ? (::fsync(job.fd) == 0 ? 0 : errno)
                                 : WriteHere(job.fd, job.offset, job.entry->bytes);
      lock.lock();
      job.entry->finished = true;
      job.entry->error = error;
      job.entry->bytes.clear();
      job.entry->bytes.shrink_to_fit();
      busy = false;
      idle.notify_all();
    }
  }

  // A free submission slot, or nullptr when the work must run in place.
  io_uring_sqe* Slot() {
    if (state == Ring::Untried)
      state = io_uring_queue_init(kRingEntries, &ring, 0) == 0 ? Ring::Ready : Ring::Unavailable;
    if (state != Ring::Ready) return nullptr;
    // Finished writes give their buffers back; a full ring drains first, so that work run in
    // place never overtakes what is queued.
    Collect(false);
    if (inKernel >= kRingEntries) Collect(true);
    return io_uring_get_sqe(&ring);
  }

  bool Submit(io_uring_sqe* sqe, Entry& entry) {
    io_uring_sqe_set_data(sqe, &entry);
    if (io_uring_submit(&ring) != 1) return false;
    ++inKernel;
    return true;
  }

  void Write(int fd, std::uint64_t offset, std::string bytes, std::function<void(int)> done) {
    Entry& entry = entries.emplace_back();
    entry.done = std::move(done);
    // The bytes must be in the entry before their address is taken below: a short string lives
    // inside the string object, and moving it later would leave the kernel a stale pointer.
    entry.bytes = std::move(bytes);
    if (io_uring_sqe* sqe = Slot()) {
      io_uring_prep_write(sqe, fd, entry.bytes.data(), static_cast<unsigned>(entry.bytes.size()),
                          offset);
      // Straight to the kernel's workers: a buffered write tried inline would copy on this thread.
      io_uring_sqe_set_flags(sqe, IOSQE_ASYNC);
      if (Submit(sqe, entry)) return;
    }
    if (state == Ring::Unavailable) return RunLater({&entry, fd, offset, false});
    entry.finished = true;
    entry.error = WriteHere(fd, offset, entry.bytes);
    entry.bytes.clear();
  }

  void Sync(int fd, std::function<void(int)> done) {
    Entry& entry = entries.emplace_back();
    entry.done = std::move(done);
    if (io_uring_sqe* sqe = Slot()) {
      io_uring_prep_fsync(sqe, fd, 0);
      // The drain flag holds the fsync back until everything submitted before it has completed;
      // otherwise it could run beside those writes and not cover them.
      io_uring_sqe_set_flags(sqe, IOSQE_IO_DRAIN);
      if (Submit(sqe, entry)) return;
    }
    if (state == Ring::Unavailable) return RunLater({&entry, fd, 0, true});
    // The sync now runs in place, so the writes in flight are awaited first.
    if (state == Ring::Ready) Collect(true);
    entry.finished = true;
    entry.error = ::fsync(fd) == 0 ? 0 : errno;
  }

  static int WriteHere(int fd, std::uint64_t offset, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n =
          ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      // A write that makes no progress is reported as an error, since repeating it could loop
      // forever.
      if (n == 0) return EIO;
      done += static_cast<std::size_t>(n);
    }
    return 0;
  }

  // With wait it returns once nothing is in flight; without, it stops at the first completion that
  // is not there yet.
  void Collect(bool wait) {
    while (inKernel > 0) {
      io_uring_cqe* cqe = nullptr;
      const int got = wait ? io_uring_wait_cqe(&ring, &cqe) : io_uring_peek_cqe(&ring, &cqe);
      if (got == -EINTR) continue;
      if (got != 0 || !cqe) return;
      auto* entry = static_cast<Entry*>(io_uring_cqe_get_data(cqe));
      entry->finished = true;
      // A negative res is a negated errno. A short count, such as 1000 of 4096 bytes, is reported
      // as EIO and not continued. A sync has no bytes, which skips the length test.
      if (cqe->res < 0)
        entry->error = -cqe->res;
      else if (!entry->bytes.empty() && static_cast<std::size_t>(cqe->res) != entry->bytes.size())
        entry->error = EIO;
      entry->bytes.clear();
      entry->bytes.shrink_to_fit();
      io_uring_cqe_seen(&ring, cqe);
      --inKernel;
    }
  }

  std::size_t Poll(bool wait) {
    if (state == Ring::Ready) Collect(wait);
    std::unique_lock lock(mutex);
    if (wait) idle.wait(lock, [&] { return jobs.empty() && !busy; });
    std::vector<std::pair<std::function<void(int)>, int>> results;
    // Unfinished entries are stepped over, so a later one that is done can be reported before an
    // earlier one still running.
    for (auto it = entries.begin(); it != entries.end();) {
      if (!it->finished) {
        ++it;
        continue;
      }
      results.emplace_back(std::move(it->done), it->error);
      it = entries.erase(it);
    }
    // Callbacks run with the lock released and their entries already erased, so one may queue new
    // work; RunLater would otherwise block on this same mutex.
    lock.unlock();
    for (auto& [done, error] : results)
      if (done) done(error);
    return results.size();
  }
};

FileIoQueue::FileIoQueue() : impl_(std::make_unique<Impl>()) {}
FileIoQueue::~FileIoQueue() = default;

void FileIoQueue::Write(int fd, std::uint64_t offset, std::string bytes,
                        std::function<void(int error)> done) {
  impl_->Write(fd, offset, std::move(bytes), std::move(done));
}
void FileIoQueue::Sync(int fd, std::function<void(int error)> done) {
  impl_->Sync(fd, std::move(done));
}
std::size_t FileIoQueue::Poll(bool wait) { return impl_->Poll(wait); }
// Counts finished entries too, until Poll has handed them out.
std::size_t FileIoQueue::Pending() const { return impl_->entries.size(); }

}  // namespace platform
