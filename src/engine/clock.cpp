/*
 * Reads time from the system clocks or from a counter stepped by hand. The manual clock derives
 * UTC by adding an offset to its counter, so the two readings cannot drift apart.
 */
#include "engine/clock.h"

#include <cmath>
#include <stdexcept>

namespace engine {

RealClock::RealClock() : origin_(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

UtcTime RealClock::UtcNow() const { return std::chrono::system_clock::now(); }

double ManualClock::Now() const { return std::chrono::duration<double>(now_).count(); }

void ManualClock::Advance(double seconds) {
  // Negating the comparison also rejects NaN, which compares false with everything.
  if (!(seconds >= 0)) throw std::invalid_argument("A manual clock cannot move backwards.");
  // About 292 years of nanoseconds fit; a step past what is left is refused, not wrapped.
  const double left = static_cast<double>((Ticks::max() - now_).count()) / 1e9;
  if (!(seconds <= left)) throw std::invalid_argument("A manual clock cannot move that far.");
  now_ += Ticks(std::llround(seconds * 1e9));
}

UtcTime ManualClock::UtcNow() const {
  return UtcTime(std::chrono::duration_cast<UtcTime::duration>(utcAtZero_ + now_));
}

void ManualClock::SetUtc(UtcTime utc) {
  // Subtracts the time already elapsed: at Now() == 5 the offset becomes utc minus 5 s.
  utcAtZero_ = std::chrono::duration_cast<Ticks>(utc.time_since_epoch()) - now_;
}

}  // namespace engine
