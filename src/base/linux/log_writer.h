#pragma once
// Writes log text to a descriptor (standard error) from a small thread of its own, so that the
// thread that logs never waits on a slow or full reader (a pipe nobody reads, a stopped
// terminal). Append queues text in a bounded buffer and returns at once; text that does not fit is
// dropped and counted, and once there is room again a line "[warn] [Log] N lines dropped: the
// log's reader is not keeping up." goes out before the next one. The thread writes at most one
// pipe buffer's worth after poll says there is room, so it never blocks for long either, and it
// stops once Stop is called (after writing what is queued, for up to the time given). A
// process forked from one with a writer writes in place (its copy has no thread). Thread-safe.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

class LogWriter {
 public:
  static constexpr std::size_t kDefaultCapacity = 1 << 20;
  explicit LogWriter(int fd, std::size_t capacity = kDefaultCapacity);
  ~LogWriter();
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;

  // Queues `text` (whole lines); false when it was dropped for want of room.
  bool Append(std::string_view text);
  // Waits until what is queued is written or `timeout` has passed; true when all was written.
  bool Drain(std::chrono::milliseconds timeout);
  // Drains for up to `timeout`, then ends the thread; later text is written in place.
  void Stop(std::chrono::milliseconds timeout);
  std::uint64_t Dropped() const;

 private:
  void Run();
  // Writes from the front of `text` once the descriptor has room, within `timeoutMs`; false when
  // the descriptor is gone.
  bool WriteSome(std::string& text, int timeoutMs);
  void WriteInPlace(std::string_view text);

  const int fd_;
  const std::size_t capacity_;
  const int ownerPid_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, drained_;
  std::string queued_;
  bool writing_ = false;  // the thread holds text taken from the queue
  bool stopping_ = false;
  std::atomic<bool> stopRequested_{false};  // read by the thread while it writes
  std::uint64_t dropped_ = 0, droppedTotal_ = 0;
  std::thread thread_;
};

}  // namespace platform
