#pragma once
// Fuzz targets whose code logs: QuietLog() once per input silences the log, so the fuzzer's
// output stays readable and fast.

#include "base/log.h"

namespace fuzzsupport {

inline void QuietLog() {
  class Sink final : public platform::LogSink {
   public:
    void Write(platform::LogLevel, std::string_view) override {}
  };
  static Sink sink;
  static const bool installed = (platform::Log::SetSink(&sink), true);
  (void)installed;
}

}  // namespace fuzzsupport
