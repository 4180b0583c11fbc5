#pragma once
// Cancellation: a CancellationTokenSource cancels; the CancellationTokens it hands out observe.
// - Cancel() marks the source cancelled once and runs the registered callbacks at once, in order
//   of registration (anything one throws is logged as an error; the others still run); one whose
//   registration an earlier callback disposed does not run. A callback registered on a cancelled
//   token runs at once.
// - CancelAfter(seconds) cancels on the engine clock (unscaled time), in the dispatcher step of
//   the first frame at or after the due time; a later call replaces the earlier time-out.
// - CreateLinked(tokens) makes a source that is cancelled when any of the tokens is (or itself).
// - Destroying a source disposes it: its time-out and links are dropped; it does not cancel. A
//   source that outlives its engine touches no later engine's timers.
// - Delay(seconds, token) is a task that ends after `seconds` of engine time (unscaled), or fails
//   with OperationCanceledError as soon as the token is cancelled.
// Main thread only.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/task.h"

namespace engine {

namespace detail {
struct CancellationState;
}

// Removes one callback from a token; Dispose() is safe to call after the source is gone.
class CancellationRegistration {
 public:
  CancellationRegistration() = default;
  CancellationRegistration(std::weak_ptr<detail::CancellationState> state, std::uint64_t id)
      : state_(std::move(state)), id_(id) {}
  void Dispose();

 private:
  std::weak_ptr<detail::CancellationState> state_;
  std::uint64_t id_ = 0;
};

class CancellationToken {
 public:
  CancellationToken() = default;  // never cancelled
  static CancellationToken None() { return {}; }
  explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
      : state_(std::move(state)) {}

  bool IsCancellationRequested() const;
  bool CanBeCanceled() const { return state_ != nullptr; }
  void ThrowIfCancellationRequested() const;
  CancellationRegistration Register(std::function<void()> callback) const;

 private:
  std::shared_ptr<detail::CancellationState> state_;
};

class CancellationTokenSource {
 public:
  CancellationTokenSource();
  ~CancellationTokenSource();
  CancellationTokenSource(CancellationTokenSource&& other) noexcept;
  CancellationTokenSource& operator=(CancellationTokenSource&& other) noexcept;
  CancellationTokenSource(const CancellationTokenSource&) = delete;
  CancellationTokenSource& operator=(const CancellationTokenSource&) = delete;

  static CancellationTokenSource CreateLinked(std::initializer_list<CancellationToken> tokens);

  CancellationToken Token() const { return CancellationToken(state_); }
  bool IsCancellationRequested() const;
  void Cancel();
  void CancelAfter(double seconds);

 private:
  void Dispose();
  std::shared_ptr<detail::CancellationState> state_;
  std::vector<std::pair<CancellationToken, CancellationRegistration>> links_;
  std::uint64_t timer_ = 0;
};

Task<void> Delay(double seconds, CancellationToken token = {});

}  // namespace engine
