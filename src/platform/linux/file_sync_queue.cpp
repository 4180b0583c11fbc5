#include "platform/file_sync_queue.h"

#include <liburing.h>
#include <unistd.h>

#include <cerrno>
#include <list>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr unsigned kRingEntries = 64;

}  // namespace

struct FileSyncQueue::Impl {
  struct Entry {
    std::function<void(int)> done;
    bool finished = false;
    int error = 0;
  };

  io_uring ring{};
  enum class Ring { Untried, Ready, Unavailable } state = Ring::Untried;
  std::list<Entry> entries;  // stable addresses: each submission carries its entry's
  std::size_t inKernel = 0;

  ~Impl() {
    if (state != Ring::Ready) return;
    Collect(true);  // the fsyncs in flight finish before the ring goes
    io_uring_queue_exit(&ring);
  }

  bool Ready() {
    if (state == Ring::Untried)
      state = io_uring_queue_init(kRingEntries, &ring, 0) == 0 ? Ring::Ready : Ring::Unavailable;
    return state == Ring::Ready;
  }

  void Start(int fd, std::function<void(int)> done) {
    Entry& entry = entries.emplace_back();
    entry.done = std::move(done);
    io_uring_sqe* sqe = Ready() && inKernel < kRingEntries ? io_uring_get_sqe(&ring) : nullptr;
    if (sqe) {
      io_uring_prep_fsync(sqe, fd, 0);
      io_uring_sqe_set_data(sqe, &entry);
      if (io_uring_submit(&ring) == 1) {
        ++inKernel;
        return;
      }
    }
    entry.finished = true;
    entry.error = ::fsync(fd) == 0 ? 0 : errno;
  }

  void Collect(bool wait) {
    while (inKernel > 0) {
      io_uring_cqe* cqe = nullptr;
      const int got = wait ? io_uring_wait_cqe(&ring, &cqe) : io_uring_peek_cqe(&ring, &cqe);
      if (got == -EINTR) continue;
      if (got != 0 || !cqe) return;
      auto* entry = static_cast<Entry*>(io_uring_cqe_get_data(cqe));
      entry->finished = true;
      entry->error = cqe->res < 0 ? -cqe->res : 0;
      io_uring_cqe_seen(&ring, cqe);
      --inKernel;
    }
  }

  std::size_t Poll(bool wait) {
    if (state == Ring::Ready) Collect(wait);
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
