#pragma once
// The engine log: info, warning and error lines, written in order to one sink at a time.
// The default sink prints to standard error without ever making the caller wait: repeated lines
// are folded and the rate is capped (base/log_limiter.h), and a small thread writes them
// (base/linux/log_writer.h), dropping with a count what a reader that stopped cannot take. Tests
// install a CapturingLogSink, which keeps every line in order, unfolded; while one is installed,
// nothing is printed. Log from the main thread; the default sink also takes lines from other
// threads (the file worker's jobs), a CapturingLogSink only from the thread that made it.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view text) = 0;
};

namespace Log {
void Info(std::string_view text);
void Warning(std::string_view text);
void Error(std::string_view text);
void Write(LogLevel level, std::string_view text);
// Installs a sink (nullptr restores the standard-error sink). Returns the previous one.
LogSink* SetSink(LogSink* sink);
}  // namespace Log

// Captures every line while it lives, then restores the previous sink.
class CapturingLogSink final : public LogSink {
 public:
  CapturingLogSink();
  ~CapturingLogSink() override;
  CapturingLogSink(const CapturingLogSink&) = delete;
  CapturingLogSink& operator=(const CapturingLogSink&) = delete;

  void Write(LogLevel level, std::string_view text) override;
  const std::vector<LogLine>& Lines() const { return lines_; }
  // Texts of the lines at one level, in order.
  std::vector<std::string> Texts(LogLevel level) const;
  // True when some line at `level` contains `fragment`.
  bool Contains(LogLevel level, std::string_view fragment) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<LogLine> lines_;
  LogSink* previous_;
};

}  // namespace platform
