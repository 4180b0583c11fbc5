#include "base/log.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform {
namespace {

// With MERVALO_LOG_TIMES set (not empty, not "0"), each line also carries the wall-clock instant
// (Unix seconds, to the microsecond) and the process's CPU time so far, for timelines of a run.
class StderrSink final : public LogSink {
 public:
  StderrSink() {
    const char* times = std::getenv("MERVALO_LOG_TIMES");
    withTimes_ = times && *times && std::string_view(times) != "0";
  }
  void Write(LogLevel level, std::string_view text) override {
    const char* tag = level == LogLevel::Info      ? "info"
                      : level == LogLevel::Warning ? "warn"
                                                   : "error";
    if (!withTimes_) {
      std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
      return;
    }
    timespec wall{}, cpu{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::fprintf(stderr, "[%s %lld.%06ld cpu=%.2fms] %.*s\n", tag,
                 static_cast<long long>(wall.tv_sec), wall.tv_nsec / 1000,
                 static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6,
                 static_cast<int>(text.size()), text.data());
  }

 private:
  bool withTimes_ = false;
};

StderrSink& DefaultSink() {
  static StderrSink sink;
  return sink;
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
