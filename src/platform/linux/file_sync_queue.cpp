#include "platform/file_sync_queue.h"

#include <linux/aio_abi.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr unsigned kMaxInFlight = 64;

long IoSetup(unsigned count, aio_context_t* context) {
  return ::syscall(SYS_io_setup, count, context);
}
long IoDestroy(aio_context_t context) { return ::syscall(SYS_io_destroy, context); }
long IoSubmit(aio_context_t context, long count, iocb** blocks) {
  return ::syscall(SYS_io_submit, context, count, blocks);
}
long IoGetEvents(aio_context_t context, long least, long most, io_event* events,
                 timespec* timeout) {
  return ::syscall(SYS_io_getevents, context, least, most, events, timeout);
}

}  // namespace

struct FileSyncQueue::Impl {
  struct Entry {
    iocb block{};
    std::function<void(int)> done;
    bool finished = false;
    int error = 0;
  };

  aio_context_t context = 0;
  bool asynchronous = false;
  std::list<Entry> entries;  // stable addresses: the kernel holds each block until it finishes
  std::size_t inKernel = 0;

  Impl() { asynchronous = IoSetup(kMaxInFlight, &context) == 0; }
  ~Impl() {
    if (asynchronous) IoDestroy(context);  // waits for what is in flight
  }

  void RunHere(Entry& entry, int fd) {
    entry.finished = true;
    entry.error = ::fsync(fd) == 0 ? 0 : errno;
  }

  void Start(int fd, std::function<void(int)> done) {
    Entry& entry = entries.emplace_back();
    entry.done = std::move(done);
    if (!asynchronous || inKernel >= kMaxInFlight) return RunHere(entry, fd);
    entry.block.aio_fildes = static_cast<std::uint32_t>(fd);
    entry.block.aio_lio_opcode = IOCB_CMD_FSYNC;
    entry.block.aio_data = reinterpret_cast<std::uint64_t>(&entry);
    iocb* blocks[] = {&entry.block};
    if (IoSubmit(context, 1, blocks) == 1) {
      ++inKernel;
      return;
    }
    // EINVAL: this file system has no asynchronous fsync.
    RunHere(entry, fd);
  }

  void Collect(bool wait) {
    io_event events[kMaxInFlight];
    while (inKernel > 0) {
      timespec none{0, 0};
      const long least = wait ? static_cast<long>(inKernel) : 0;
      const long got = IoGetEvents(context, least, kMaxInFlight, events, wait ? nullptr : &none);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return;
      for (long i = 0; i < got; ++i) {
        auto* entry = reinterpret_cast<Entry*>(events[i].data);
        entry->finished = true;
        entry->error = events[i].res < 0 ? static_cast<int>(-events[i].res) : 0;
        --inKernel;
      }
      if (!wait) return;
    }
  }

  std::size_t Poll(bool wait) {
    if (asynchronous) Collect(wait);
    std::vector<std::pair<std::function<void(int)>, int>> results;
    for (auto it = entries.begin(); it != entries.end();) {
      if (!it->finished) {
        ++it;
        continue;
      }
      results.emplace_back(std::move(it->done), it->error);
      it = entries.erase(it);
    }
    for (auto& [done, error] : results) done(error);
    return results.size();
  }
};

FileSyncQueue::FileSyncQueue() : impl_(std::make_unique<Impl>()) {}
FileSyncQueue::~FileSyncQueue() = default;

void FileSyncQueue::Start(int fd, std::function<void(int error)> done) {
  impl_->Start(fd, std::move(done));
}
std::size_t FileSyncQueue::Poll(bool wait) { return impl_->Poll(wait); }
std::size_t FileSyncQueue::Pending() const { return impl_->entries.size(); }

}  // namespace platform
