#pragma once
// Keeps a flood of log lines from reaching the log's device. A line equal to the one before it
// (same level and text) is folded: the first is written, the copies are counted, and the count
// comes out as "<text> (repeated N times)" (N: the copies after the first) before the next other
// line, at the next second's first line, or at Finish. At most `linesPerSecond` lines are written
// in any one second (counted from the first line of that second); the rest are dropped and
// counted, and the count comes out as a warning "[Log] N lines dropped: more than L lines in a
// second." at the next second's first line or at Finish (the one line a second past the cap). Times
// are seconds on any clock that does not go back. Not thread-safe.

#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"

namespace platform {

class LogLimiter {
 public:
  static constexpr int kDefaultLinesPerSecond = 200;
  explicit LogLimiter(int linesPerSecond = kDefaultLinesPerSecond);

  // Appends to `out` the lines to write now, in order, for one line logged at `now`.
  void Take(LogLevel level, std::string_view text, double now, std::vector<LogLine>& out);
  // Appends what is held back (a fold's count, the drop count).
  void Finish(std::vector<LogLine>& out);

 private:
  void Emit(LogLevel level, std::string text, std::vector<LogLine>& out);
  void EmitRepeats(std::vector<LogLine>& out);
  void FlushHeld(std::vector<LogLine>& out);

  int linesPerSecond_;
  double secondStart_ = 0;
  bool started_ = false;
  int writtenThisSecond_ = 0;
  long long dropped_ = 0;
  bool haveLast_ = false;
  LogLine last_{LogLevel::Info, {}};
  long long repeats_ = 0;
};

}  // namespace platform
