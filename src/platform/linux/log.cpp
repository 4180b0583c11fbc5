/*
 * Sends log lines to one process-wide sink, which is stderr until another is installed. The sink
 * is looked up at each write, so a swap takes effect with the next line. CapturingLogSink installs
 * itself for its lifetime, keeps the lines instead of passing them on, and puts its predecessor
 * back at the end. Sinks are held by bare pointer, so one must outlive its installation, and
 * nested captures must end in reverse order.
 */
#include "platform/log.h"

#include <cstdio>

namespace platform {
namespace {

class StderrSink final : public LogSink {
 public:
  void Write(LogLevel level, std::string_view text) override {
    const char* tag = level == LogLevel::Info      ? "info"
                      : level == LogLevel::Warning ? "warn"
                                                   : "error";
    // The view need not end in a NUL, so its length is passed as the precision.
    std::fprintf(stderr, "[%s] %.*s\n", tag, static_cast<int>(text.size()), text.data());
  }
};

StderrSink& DefaultSink() {
  static StderrSink sink;
  return sink;
}

// Null stands for the stderr sink, so SetSink(nullptr) brings that one back.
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
  // The text is copied because the caller's view may not outlive the call.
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
