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
// Advance moves both, forwards only (a negative, NaN or infinite step throws
// std::invalid_argument). Time is kept in whole nanoseconds, each step rounded to the nearest one,
// so UTC, Now() and every deadline derived from it move by exactly the same amount: ten steps of
// 0.1 s are 1 s on both.
class ManualClock final : public Clock {
 public:
  double Now() const override;
  UtcTime UtcNow() const override;
  void Advance(double seconds);
  void SetUtc(UtcTime utc);

 private:
  using Ticks = std::chrono::nanoseconds;
  Ticks now_{0};
  Ticks utcAtZero_{std::chrono::seconds(1767225600)};  // since the epoch at Now() == 0
};

}  // namespace engine
