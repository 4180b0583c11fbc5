#include "engine/clock.h"

#include <stdexcept>

namespace engine {

RealClock::RealClock() : origin_(std::chrono::steady_clock::now()) {}

double RealClock::Now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

UtcTime RealClock::UtcNow() const { return std::chrono::system_clock::now(); }

void ManualClock::Advance(double seconds) {
  if (!(seconds >= 0)) throw std::invalid_argument("A manual clock cannot move backwards.");
  now_ += seconds;
}

UtcTime ManualClock::UtcNow() const {
  auto since = std::chrono::duration<double>(utcBaseAtZero_ + now_);
  return UtcTime(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

void ManualClock::SetUtc(UtcTime utc) {
  utcBaseAtZero_ = std::chrono::duration<double>(utc.time_since_epoch()).count() - now_;
}

}  // namespace engine
