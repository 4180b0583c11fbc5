/*
 * Passes text from callers to one writing thread by swapping whole buffers: Append adds to queued_
 * under mutex_, and Run takes all of it at once and writes with the lock released. Text that has
 * left queued_ but is not yet out is marked by writing_, so Drain waits for both to clear. Stop
 * drains first, then raises its two flags and joins the thread.
 */
#include "base/linux/log_writer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace platform {

LogWriter::LogWriter(int fd, std::size_t capacity)
    : fd_(fd), capacity_(capacity), ownerPid_(::getpid()), thread_([this] { Run(); }) {}

LogWriter::~LogWriter() { Stop(std::chrono::milliseconds(0)); }

bool LogWriter::Append(std::string_view text) {
  // Tested before the mutex is touched: in a forked child the mutex may be a copy locked by a
  // thread that does not exist there.
  if (::getpid() != ownerPid_) {
    WriteInPlace(text);
    return true;
  }
  std::unique_lock lock(mutex_);
  if (stopping_) {
    lock.unlock();
    WriteInPlace(text);
    return true;
  }
  std::string notice;
  if (dropped_ > 0)
    notice = "[warn] [Log] " + std::to_string(dropped_) +
             " lines dropped: the log's reader is not keeping up.\n";
  // The notice needs room too: with 100 bytes free, a 60-byte notice and a 50-byte line, the line
  // is dropped and the count goes on.
  if (queued_.size() + notice.size() + text.size() > capacity_) {
    ++dropped_;
    ++droppedTotal_;
    return false;
  }
  dropped_ = 0;
  queued_ += notice;
  queued_ += text;
  lock.unlock();
  wake_.notify_one();
  return true;
}

std::uint64_t LogWriter::Dropped() const {
  std::lock_guard lock(mutex_);
  return droppedTotal_;
}

bool LogWriter::Drain(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return drained_.wait_for(lock, timeout, [&] { return queued_.empty() && !writing_; });
}

void LogWriter::Stop(std::chrono::milliseconds timeout) {
  if (::getpid() != ownerPid_ || !thread_.joinable()) return;
  Drain(timeout);
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Run tests this flag between writes without the lock, so a writer still busy after the drain
  // timed out gives up its remaining text.
  stopRequested_ = true;
  wake_.notify_one();
  thread_.join();
}

bool LogWriter::WriteSome(std::string& text, int timeoutMs) {
  pollfd ready{fd_, POLLOUT, 0};
  const int polled = ::poll(&ready, 1, timeoutMs);
  if (polled < 0) return errno == EINTR;
  if (polled == 0) return true;
  if ((ready.revents & (POLLERR | POLLNVAL)) != 0) return false;
  // A pipe with room takes PIPE_BUF bytes without blocking.
  const ssize_t n = ::write(fd_, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  text.erase(0, static_cast<std::size_t>(n));
  return true;
}

void LogWriter::Run() {
  std::string text;
  std::unique_lock lock(mutex_);
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || !queued_.empty(); });
    if (stopping_) break;
    text.swap(queued_);
    writing_ = true;
    lock.unlock();
    bool alive = true;
    while (alive && !text.empty() && !stopRequested_.load()) alive = WriteSome(text, 100);
    text.clear();
    lock.lock();
    writing_ = false;
    drained_.notify_all();
  }
}

void LogWriter::WriteInPlace(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace platform
