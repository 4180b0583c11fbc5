#include "base/log.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "base/linux/log_writer.h"
#include "base/log_limiter.h"

namespace platform {
namespace {

// The standard-error sink. Repeats are folded and the rate capped (LogLimiter), and the lines go
// out through a LogWriter, so a flood or a reader that stops never holds up the caller. What is
// queued at exit gets up to a second to go out.
// With MERVALO_LOG_TIMES set (not empty, not "0"), each line also carries the wall-clock instant
// (Unix seconds, to the microsecond) and the process's CPU time so far, for timelines of a run.
class StderrSink final : public LogSink {
 public:
  StderrSink() : writer_(STDERR_FILENO) {
    const char* times = std::getenv("MERVALO_LOG_TIMES");
    withTimes_ = times && *times && std::string_view(times) != "0";
  }
  void Write(LogLevel level, std::string_view text) override {
    std::lock_guard lock(mutex_);
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    lines_.clear();
    limiter_.Take(level, text, now, lines_);
    Put();
  }
  void Finish() {
    {
      std::lock_guard lock(mutex_);
      lines_.clear();
      limiter_.Finish(lines_);
      Put();
    }
    writer_.Stop(std::chrono::seconds(1));
  }

 private:
  void Put() {
    for (const LogLine& line : lines_) writer_.Append(Format(line.level, line.text));
  }
  std::string Format(LogLevel level, std::string_view text) const {
    const char* tag = level == LogLevel::Info      ? "info"
                      : level == LogLevel::Warning ? "warn"
                                                   : "error";
    std::string out;
    out.reserve(text.size() + 48);
    out += '[';
    out += tag;
    if (withTimes_) {
      timespec wall{}, cpu{};
      clock_gettime(CLOCK_REALTIME, &wall);
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      char stamp[96];
      std::snprintf(stamp, sizeof stamp, " %lld.%06ld cpu=%.2fms",
                    static_cast<long long>(wall.tv_sec), wall.tv_nsec / 1000,
                    static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6);
      out += stamp;
    }
    out += "] ";
    out += text;
    out += '\n';
    return out;
  }

  bool withTimes_ = false;
  std::mutex mutex_;
  LogLimiter limiter_;
  std::vector<LogLine> lines_;
  LogWriter writer_;
};

// Never destroyed: lines logged by other objects' destructors still have a sink.
StderrSink& DefaultSink() {
  static StderrSink* sink = [] {
    auto* made = new StderrSink();
    std::atexit([] { DefaultSink().Finish(); });
    return made;
  }();
  return *sink;
}

LogSink*& CurrentSink() {
  static LogSink* sink = nullptr;
  return sink;
}

}  // namespace

namespace Log {
void Write(LogLevel level, std::string_view text) {
  LogSink* sink = CurrentSink();
  (sink ? *sink : DefaultSink()).Write(level, text);
}
void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }
LogSink* SetSink(LogSink* sink) {
  LogSink* previous = CurrentSink();
  CurrentSink() = sink;
  return previous;
}
}  // namespace Log

CapturingLogSink::CapturingLogSink() : previous_(Log::SetSink(this)) {}
CapturingLogSink::~CapturingLogSink() { Log::SetSink(previous_); }

void CapturingLogSink::Write(LogLevel level, std::string_view text) {
  lines_.push_back({level, std::string(text)});
}

std::vector<std::string> CapturingLogSink::Texts(LogLevel level) const {
  std::vector<std::string> out;
  for (const auto& line : lines_)
    if (line.level == level) out.push_back(line.text);
  return out;
}

bool CapturingLogSink::Contains(LogLevel level, std::string_view fragment) const {
  for (const auto& line : lines_)
    if (line.level == level && line.text.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace platform
