#pragma once
// Sources of time for the engine. Every time-out in the system reads one of these, so tests step a
// ManualClock and never sleep. Now() is monotonic seconds from an arbitrary origin; UtcNow() is
// wall time. The engine derives unscaled and scaled frame times from Now().

#include <chrono>

namespace engine {

using UtcTime = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
  virtual UtcTime UtcNow() const = 0;
};

// The process's steady clock and the system wall clock.
class RealClock final : public Clock {
 public:
  RealClock();
  double Now() const override;
  UtcTime UtcNow() const override;

 private:
  std::chrono::steady_clock::time_point origin_;
};

// Moves only when told. Starts at 0 seconds and at a fixed UTC instant (2026-01-01T00:00:00Z);
// Advance moves both, forwards only (a negative or NaN step throws std::invalid_argument).
class ManualClock final : public Clock {
 public:
  double Now() const override { return now_; }
  UtcTime UtcNow() const override;
  void Advance(double seconds);
  void SetUtc(UtcTime utc);

 private:
  double now_ = 0;
  double utcBaseAtZero_ = 1767225600.0;  // seconds since the epoch at Now() == 0
};

}  // namespace engine
