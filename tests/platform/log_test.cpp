#include "base/log.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace platform
