#include "engine/task.h"

#include <stdexcept>

#include "platform/errors.h"
#include "platform/log.h"

namespace engine::detail {

void LogUnhandledTaskException(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    platform::Log::Error(std::string("Unhandled exception: ") + e.what());
  } catch (...) {
    platform::Log::Error("Unhandled exception: unknown error");
  }
}

void ThrowAlreadyCompleted() {
  throw platform::InvalidOperationError(
      "An attempt was made to transition a task to a final state when it had already completed.");
}

void ThrowNotCompleted() { throw std::logic_error("The task has not completed."); }

}  // namespace engine::detail
