/*
 * Passes a stream of log lines through two filters, folding of repeats and a cap per second, and
 * appends what survives to the caller's vector. Take first releases the held counts when a new
 * second opens, then folds the line or emits it.
 */
#include "base/log_limiter.h"

namespace platform {

LogLimiter::LogLimiter(int linesPerSecond) : linesPerSecond_(linesPerSecond) {}

void LogLimiter::Emit(LogLevel level, std::string text, std::vector<LogLine>& out) {
  if (writtenThisSecond_ >= linesPerSecond_) {
    ++dropped_;
    return;
  }
  ++writtenThisSecond_;
  out.push_back({level, std::move(text)});
}

void LogLimiter::EmitRepeats(std::vector<LogLine>& out) {
  if (repeats_ == 0) return;
  Emit(last_.level, last_.text + " (repeated " + std::to_string(repeats_) + " times)", out);
  repeats_ = 0;
}

void LogLimiter::FlushHeld(std::vector<LogLine>& out) {
  EmitRepeats(out);
  if (dropped_ > 0) {
    out.push_back({LogLevel::Warning, "[Log] " + std::to_string(dropped_) +
                                          " lines dropped: more than " +
                                          std::to_string(linesPerSecond_) + " lines in a second."});
    dropped_ = 0;
  }
}

void LogLimiter::Take(LogLevel level, std::string_view text, double now,
                      std::vector<LogLine>& out) {
  if (!started_ || now - secondStart_ >= 1.0 || now < secondStart_) {
    started_ = true;
    secondStart_ = now;
    // Zeroed before the flush, so a held repeat count is charged to the new second; a full old
    // second would drop it.
    writtenThisSecond_ = 0;
    FlushHeld(out);
  }
  // Copies use none of the cap: A, A, A, B within a second gives A, "A (repeated 2 times)", B.
  if (haveLast_ && last_.level == level && last_.text == text) {
    ++repeats_;
    return;
  }
  EmitRepeats(out);
  haveLast_ = true;
  last_ = {level, std::string(text)};
  Emit(level, std::string(text), out);
}

void LogLimiter::Finish(std::vector<LogLine>& out) { FlushHeld(out); }

}  // namespace platform
