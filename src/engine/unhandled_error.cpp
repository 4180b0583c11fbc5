#include "engine/unhandled_error.h"

#include <exception>

#include "base/log.h"

namespace engine {

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void LogCurrentException(std::string_view prefix) {
  platform::Log::Error(std::string(prefix) + ": " + CurrentExceptionMessage());
}

}  // namespace engine
