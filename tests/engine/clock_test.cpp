/*
 * Checks that a manual clock moves its seconds reading and its UTC reading by the same step,
 * without rounding drift, and that a rejected step leaves the time as it was.
 */
#include "engine/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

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

// Steps are whole nanoseconds: UTC, Now() and the engine's frame times move by exactly the step,
// however many small steps make it up.
TEST(ManualClock, StepsAreExactOnEveryReading) {
  using std::chrono::nanoseconds;
  ManualClock clock;
  const auto utc0 = clock.UtcNow();
  clock.Advance(0.25);
  EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(clock.UtcNow() - utc0).count(), 250000000);
  EXPECT_EQ(clock.Now(), 0.25);
  // 0.25 + 30 * 0.025 makes 1.0. The comparison below is exact, and 0.025 has no exact binary
  // form, so a clock that summed doubles could drift off it.
  for (int i = 0; i < 30; ++i) clock.Advance(0.025);
  EXPECT_EQ(clock.Now(), 1.0);
  EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(clock.UtcNow() - utc0).count(), 1000000000);
  for (int i = 0; i < 1000; ++i) clock.Advance(0.001);
  EXPECT_EQ(clock.Now(), 2.0);
  EXPECT_EQ(std::chrono::duration_cast<nanoseconds>(clock.UtcNow() - utc0).count(), 2000000000);

  // 1e300 is finite, yet its nanoseconds overflow a 64-bit count, so a check for NaN and infinity
  // alone would let it through.
  for (double bad : {-0.001, std::nan(""), HUGE_VAL, 1e300}) {
    EXPECT_THROW(clock.Advance(bad), std::invalid_argument) << bad;
  }
  EXPECT_EQ(clock.Now(), 2.0);
}

}  // namespace
}  // namespace engine
