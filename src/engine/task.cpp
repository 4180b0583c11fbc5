#include "engine/task.h"

#include <stdexcept>

#include "base/errors.h"
#include "engine/engine.h"
#include "engine/unhandled_error.h"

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

void DestroyOrphanedTasks() {
  // Destroying one frame may destroy others (the tasks waiting on it), which unlist themselves,
  // and may orphan more: look again from the start after each.
  for (bool found = true; found;) {
    found = false;
    for (SuspendedTask* task = FirstSuspended(); task; task = task->next)
      if (task->orphaned(*task)) {
        task->unhook(*task);
        UnlistSuspended(*task);
        task->handle.destroy();
        found = true;
        break;
      }
  }
}

void ThrowNotCompleted() { throw std::logic_error("The task has not completed."); }

}  // namespace engine::detail
