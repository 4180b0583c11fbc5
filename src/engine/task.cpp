#include "engine/task.h"

#include <stdexcept>

#include "engine/engine.h"
#include "engine/unhandled_error.h"
#include "platform/errors.h"

namespace engine::detail {

void LogUnhandledTaskException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (...) {
    LogCurrentException("Unhandled exception");
  }
}

void ThrowAlreadyCompleted() {
  throw platform::InvalidOperationError(
      "An attempt was made to transition a task to a final state when it had already completed.");
}

namespace {
SuspendedTask*& FirstSuspended() {
  static SuspendedTask* first = nullptr;
  return first;
}
}  // namespace

void ListSuspended(SuspendedTask& task) {
  if (!engine::Engine::TryCurrent()) return;  // no teardown would destroy it
  auto*& first = FirstSuspended();
  task.prev = nullptr;
  task.next = first;
  if (first) first->prev = &task;
  first = &task;
  task.listed = true;
}

void UnlistSuspended(SuspendedTask& task) {
  if (!task.listed) return;
  if (task.prev) {
    task.prev->next = task.next;
  } else {
    FirstSuspended() = task.next;
  }
  if (task.next) task.next->prev = task.prev;
  task.prev = task.next = nullptr;
  task.listed = false;
}

void DestroySuspendedTasks() {
  // Destroying one frame may destroy others (the tasks waiting on it); they unlist themselves.
  // One whose resumption is queued already belongs to the dispatcher, which destroys it.
  while (SuspendedTask* task = FirstSuspended()) {
    bool waiting = task->unhook(*task);
    UnlistSuspended(*task);
    if (waiting) task->handle.destroy();
  }
}

void ThrowNotCompleted() { throw std::logic_error("The task has not completed."); }

}  // namespace engine::detail
