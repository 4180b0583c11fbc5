#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "base/linux/log_writer.h"
#include "base/log_limiter.h"

namespace platform {
namespace {

TEST(Log, CapturingSinkKeepsLinesInOrderAndRestoresPrevious) {
  CapturingLogSink outer;
  {
    CapturingLogSink inner;
    Log::Info("a");
    Log::Warning("b");
    Log::Error("c");
    ASSERT_EQ(inner.Lines().size(), 3u);
    EXPECT_EQ(inner.Lines()[1].level, LogLevel::Warning);
    EXPECT_EQ(inner.Texts(LogLevel::Error), std::vector<std::string>{"c"});
    EXPECT_TRUE(inner.Contains(LogLevel::Info, "a"));
    EXPECT_FALSE(inner.Contains(LogLevel::Error, "a"));
  }
  Log::Info("after");
  ASSERT_EQ(outer.Lines().size(), 1u);
  EXPECT_EQ(outer.Lines()[0].text, "after");
}

std::vector<std::string> Feed(LogLimiter& limiter,
                              const std::vector<std::pair<double, std::string>>& lines,
                              bool finish = true) {
  std::vector<LogLine> out;
  for (const auto& [at, text] : lines)
    limiter.Take(text.starts_with("E") ? LogLevel::Error : LogLevel::Info, text, at, out);
  if (finish) limiter.Finish(out);
  std::vector<std::string> texts;
  for (const LogLine& line : out)
    texts.push_back((line.level == LogLevel::Warning ? "warn: " : "") + line.text);
  return texts;
}

TEST(LogLimiter, FoldsRepeatsAndCapsTheRateWithCounts) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, std::string>> lines;
    std::vector<std::string> written;
    int cap = 10;
  };
  const std::vector<Case> cases = {
      {"different lines pass", {{0, "a"}, {0, "b"}, {0, "a"}}, {"a", "b", "a"}},
      {"repeats fold until another line",
       {{0, "a"}, {0, "a"}, {0, "a"}, {0.1, "b"}, {0.2, "b"}},
       {"a", "a (repeated 2 times)", "b", "b (repeated 1 times)"}},
      {"the same text at another level is another line", {{0, "x"}, {0, "Ex"}}, {"x", "Ex"}},
      {"a steady repeat is counted once a second",
       {{0, "a"}, {0.5, "a"}, {1.0, "a"}, {1.5, "a"}, {2.5, "a"}},
       {"a", "a (repeated 1 times)", "a (repeated 2 times)", "a (repeated 1 times)"}},
      {"past the cap lines are dropped and counted",
       {{0, "1"}, {0, "2"}, {0, "3"}, {0.9, "4"}, {0.99, "5"}, {1.0, "6"}, {1.1, "7"}},
       {"1", "2", "3", "warn: [Log] 2 lines dropped: more than 3 lines in a second.", "6", "7"},
       3},
  };
  for (const Case& test : cases) {
    LogLimiter limiter(test.cap);
    EXPECT_EQ(Feed(limiter, test.lines), test.written) << test.name;
  }
}

// 2,000 lines a frame at 60 frames a second for 30 s: what reaches the device stays small.
TEST(LogLimiter, AFloodOfLinesWritesAtMostTheCapAndSaysWhatItDropped) {
  LogLimiter limiter;
  std::vector<LogLine> out;
  std::size_t bytes = 0, written = 0;
  for (int frame = 0; frame < 60 * 30; ++frame) {
    for (int i = 0; i < 2000; ++i)
      limiter.Take(LogLevel::Info, "[Module] tick " + std::to_string(i % 7), frame / 60.0, out);
    for (const LogLine& line : out) bytes += line.text.size();
    written += out.size();
    out.clear();
  }
  limiter.Finish(out);
  EXPECT_LE(written, 31u * (LogLimiter::kDefaultLinesPerSecond + 1));
  EXPECT_LT(bytes, 200u * 1024);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(out.back().text.starts_with("[Log] ")) << out.back().text;
  EXPECT_TRUE(out.back().text.ends_with(" lines dropped: more than 200 lines in a second."));
}

// A pipe nobody reads: every Append returns at once, what does not fit is dropped and counted,
// and once the reader takes its lines they come in order, followed by the count.
TEST(LogWriter, APipeNobodyReadsNeverHoldsUpTheCaller) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  {
    LogWriter writer(ends[1], 64 * 1024);
    int accepted = 0;
    const int kLines = 50000;
    for (int i = 0; i < kLines; ++i)
      if (writer.Append("line " + std::to_string(i) + "\n")) ++accepted;
    EXPECT_LT(accepted, kLines);
    EXPECT_EQ(writer.Dropped(), static_cast<std::uint64_t>(kLines - accepted));

    // The reader comes back: it reads until the writer has nothing left.
    std::string got;
    char buffer[65536];
    const auto readAll = [&] {
      while (true) {
        const bool drained = writer.Drain(std::chrono::milliseconds(0));
        pollfd ready{ends[0], POLLIN, 0};
        while (poll(&ready, 1, 0) > 0) {
          const ssize_t n = read(ends[0], buffer, sizeof buffer);
          if (n <= 0) break;
          got.append(buffer, static_cast<std::size_t>(n));
        }
        if (drained) break;
        poll(&ready, 1, 1000);  // until the writer's next block
      }
    };
    readAll();
    EXPECT_TRUE(writer.Append("after\n"));
    readAll();
    // What was accepted came whole and in order, each run of drops told by a count before the
    // next line that got through, and the count of all of them adds up.
    std::istringstream lines(got);
    int previous = -1, seen = 0;
    long long toldDropped = 0;
    std::string line, last;
    const std::string notice = "[warn] [Log] ";
    while (std::getline(lines, line)) {
      last = line;
      if (line.starts_with("line ")) {
        const int number = std::stoi(line.substr(5));
        EXPECT_GT(number, previous);
        previous = number;
        ++seen;
      } else if (line.starts_with(notice)) {
        EXPECT_TRUE(line.ends_with(" lines dropped: the log's reader is not keeping up.")) << line;
        toldDropped += std::stoll(line.substr(notice.size()));
      } else if (line != "after") {
        ADD_FAILURE() << "unexpected line: " << line.substr(0, 80);
      }
    }
    EXPECT_EQ(seen, accepted);
    EXPECT_EQ(toldDropped, kLines - accepted);
    EXPECT_EQ(last, "after");
  }
  close(ends[0]);
  close(ends[1]);
}

// Stopping with a reader that never comes back ends within the time given.
TEST(LogWriter, StoppingDoesNotWaitForAReaderThatNeverComes) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  LogWriter writer(ends[1], 1 << 20);
  for (int i = 0; i < 5000; ++i) writer.Append(std::string(100, 'x') + "\n");
  EXPECT_FALSE(writer.Drain(std::chrono::milliseconds(0)));
  writer.Stop(std::chrono::milliseconds(0));
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace platform
