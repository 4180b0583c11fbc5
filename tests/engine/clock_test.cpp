#include "engine/clock.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ManualClock, AdvanceMovesMonotonicAndUtcTogether) {
  ManualClock clock;
  auto utc0 = clock.UtcNow();
  clock.Advance(1.5);
  EXPECT_DOUBLE_EQ(clock.Now(), 1.5);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(clock.UtcNow() - utc0).count(),
            1500);
  clock.SetUtc(utc0);
  EXPECT_EQ(clock.UtcNow(), utc0);
  EXPECT_DOUBLE_EQ(clock.Now(), 1.5);
}

}  // namespace
}  // namespace engine
