/*
 * Queues callables and suspended coroutines under one mutex and runs them in batches on the thread
 * that calls RunPending. The lock covers only the queue itself, not the running of an item, so an
 * item can post again without deadlock and its work lands in the next batch.
 */
#include "engine/dispatcher.h"

#include <exception>
#include <string>

#include "engine/engine.h"
#include "engine/unhandled_error.h"

namespace engine {

Dispatcher::~Dispatcher() { Clear(); }

void Dispatcher::Post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Item{std::move(work), {}});
}

void Dispatcher::PostResume(std::coroutine_handle<> coroutine) {
  std::lock_guard lock(mutex_);
  queue_.push_back(Item{{}, coroutine});
}

void Dispatcher::RunPending() {
  if (Empty()) return;  // an empty frame allocates nothing (a deque allocates when made)
  std::deque<Item> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
  }
  while (!batch.empty()) {
    Item item = std::move(batch.front());
    batch.pop_front();
    try {
      if (item.coroutine) {
        item.coroutine.resume();
      } else if (item.work) {
        item.work();
      }
    } catch (...) {
      LogCurrentException("Unhandled exception");
    }
  }
}

void Dispatcher::Clear() {
  std::deque<Item> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(queue_);
  }
  // Frames are destroyed with the mutex released, because destructors inside them may call Post,
  // which locks the same non-recursive mutex.
  for (auto& item : dropped)
    if (item.coroutine) item.coroutine.destroy();
  // Destroying a frame may have posted more work (its waiters); drop that too.
  bool more;
  {
    std::lock_guard lock(mutex_);
    more = !queue_.empty();
  }
  // Each round drops what the previous one posted, so this returns only once a round's destructors
  // post nothing.
  if (more) Clear();
}

bool Dispatcher::Empty() const {
  std::lock_guard lock(mutex_);
  return queue_.empty();
}

void PostToMainThread(std::function<void()> work) {
  if (Engine* engine = Engine::TryCurrent()) {
    engine->dispatcher().Post(std::move(work));
  } else {
    work();
  }
}

void ResumeOnMainThread(std::coroutine_handle<> coroutine) {
  if (Engine* engine = Engine::TryCurrent()) {
    engine->dispatcher().PostResume(coroutine);
  } else {
    coroutine.resume();
  }
}

}  // namespace engine
