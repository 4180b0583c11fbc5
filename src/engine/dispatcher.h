#pragma once
// The main-thread dispatcher: work posted here runs in the dispatcher step of a frame, on the main
// thread. Task continuations go through it. Post may be called from any thread. Work posted while
// the dispatcher step runs waits for the next frame, so a continuation that posts again cannot
// starve the frame. Without a current engine, posted work runs at once.

#include <coroutine>
#include <deque>
#include <functional>
#include <mutex>

namespace engine {

class Dispatcher {
 public:
  Dispatcher() = default;
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;
  ~Dispatcher();

  void Post(std::function<void()> work);
  // Resumes a suspended coroutine in the next dispatcher step. If the dispatcher is dropped first,
  // the coroutine frame is destroyed instead, so abandoned work does not leak.
  void PostResume(std::coroutine_handle<> coroutine);
  // Runs what was posted before this call. Anything a work item throws is logged as an error and
  // the next item runs.
  void RunPending();
  // Drops everything still queued (coroutines queued for resumption are destroyed).
  void Clear();
  bool Empty() const;

 private:
  struct Item {
    std::function<void()> work;
    std::coroutine_handle<> coroutine;
  };
  mutable std::mutex mutex_;
  std::deque<Item> queue_;
};

// Posts to the current engine's dispatcher, or runs at once when there is no current engine.
void PostToMainThread(std::function<void()> work);
void ResumeOnMainThread(std::coroutine_handle<> coroutine);

}  // namespace engine
