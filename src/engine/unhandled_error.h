#pragma once
// Logging of errors that escape game code (a lifecycle method, a hook, a timer, a routine, an
// event handler, a cancellation callback). Call these only inside a catch block: they rethrow the
// exception being handled to read it. Anything may be thrown, not only std::exception.

#include <string>
#include <string_view>

namespace engine {

// The message of the exception being handled: what() of a std::exception, else "unknown error".
std::string CurrentExceptionMessage();
// Logs "<prefix>: <message>" as an error line.
void LogCurrentException(std::string_view prefix);

}  // namespace engine
