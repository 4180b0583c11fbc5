/*
 * Implements cancellation on one shared state per source. Tokens hold that state strongly, while
 * registrations, timers and link callbacks hold it weakly, so a pending timer does not keep a
 * dropped source's state alive. Explicit cancels, time-outs and linked tokens all end in the
 * state's Cancel, which runs the callbacks.
 */
#include "engine/cancellation.h"

#include <exception>
#include <map>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/unhandled_error.h"

namespace engine {
namespace detail {

struct CancellationState {
  bool cancelled = false;
  std::uint64_t nextId = 0;
  // By id, which is the order of registration. Cancel takes them out one at a time, so a
  // registration disposed by an earlier callback does not run.
  std::map<std::uint64_t, std::function<void()>> callbacks;

  void Cancel() {
    if (cancelled) return;
    // Set before the callbacks run, so a nested Cancel returns at once and a callback registered
    // meanwhile runs immediately instead of joining the map.
    cancelled = true;
    while (!callbacks.empty()) {
      // The entry leaves the map before its call, so the callback may dispose any registration,
      // its own included, without disturbing this loop.
      auto node = callbacks.extract(callbacks.begin());
      try {
        node.mapped()();
      } catch (...) {
        LogCurrentException("Unhandled exception in a cancellation callback");
      }
    }
  }
};

}  // namespace detail

void CancellationRegistration::Dispose() {
  if (auto state = state_.lock()) state->callbacks.erase(id_);
  state_.reset();
}

bool CancellationToken::IsCancellationRequested() const { return state_ && state_->cancelled; }

void CancellationToken::ThrowIfCancellationRequested() const {
  if (IsCancellationRequested()) throw OperationCanceledError();
}

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
  // A default token has no state: the callback is dropped and the registration is empty.
  if (!state_) return {};
  // The callback runs inside this call, so unlike in Cancel, what it throws reaches the caller.
  if (state_->cancelled) {
    callback();
    return {};
  }
  auto id = ++state_->nextId;
  state_->callbacks.emplace(id, std::move(callback));
  return CancellationRegistration(state_, id);
}

CancellationTokenSource::CancellationTokenSource()
    : state_(std::make_shared<detail::CancellationState>()) {}

CancellationTokenSource::~CancellationTokenSource() { Dispose(); }

// Zeroing the other timer id keeps its destructor from cancelling the timer that now belongs here.
CancellationTokenSource::CancellationTokenSource(CancellationTokenSource&& other) noexcept
    : state_(std::move(other.state_)),
      links_(std::move(other.links_)),
      timer_(std::exchange(other.timer_, 0)) {
  other.links_.clear();
}

CancellationTokenSource& CancellationTokenSource::operator=(
    CancellationTokenSource&& other) noexcept {
  if (this != &other) {
    // Releases this source's own time-out and links before their handles are overwritten.
    Dispose();
    state_ = std::move(other.state_);
    links_ = std::move(other.links_);
    other.links_.clear();
    timer_ = std::exchange(other.timer_, 0);
  }
  return *this;
}

void CancellationTokenSource::Dispose() {
  for (auto& [token, registration] : links_) registration.Dispose();
  links_.clear();
  if (timer_)
    if (Engine* engine = Engine::TryCurrent()) engine->CancelTimer(timer_);
  timer_ = 0;
}

CancellationTokenSource CancellationTokenSource::CreateLinked(
    std::initializer_list<CancellationToken> tokens) {
  CancellationTokenSource source;
  std::weak_ptr<detail::CancellationState> weak = source.state_;
  for (const auto& token : tokens) {
    // A cancelled token runs its callback inside Register and so cancels the new source. With {a,
    // b} and a already cancelled, the loop stops before b is linked.
    if (source.state_->cancelled) break;
    auto registration = token.Register([weak] {
      if (auto state = weak.lock()) state->Cancel();
    });
    source.links_.emplace_back(token, registration);
  }
  return source;
}

bool CancellationTokenSource::IsCancellationRequested() const {
  return state_ && state_->cancelled;
}

void CancellationTokenSource::Cancel() {
  if (state_) state_->Cancel();
}

void CancellationTokenSource::CancelAfter(double seconds) {
  if (!state_ || state_->cancelled) return;
  Engine& engine = Engine::Current();
  // CancelAfter(5) followed by CancelAfter(2) leaves just the 2 s timer.
  if (timer_) engine.CancelTimer(timer_);
  std::weak_ptr<detail::CancellationState> weak = state_;
  timer_ = engine.AddTimer(seconds, [weak] {
    if (auto state = weak.lock()) state->Cancel();
  });
}

Task<void> Delay(double seconds, CancellationToken token) {
  // Checked before the duration, so a zero delay on a cancelled token still fails.
  if (token.IsCancellationRequested())
    return Task<void>::FromException(std::make_exception_ptr(OperationCanceledError()));
  if (seconds <= 0) return CompletedTask();
  struct Pending {
    TaskCompletionSource<void> source;
    CancellationRegistration registration;
    Engine::TimerId timer = 0;
  };
  auto pending = std::make_shared<Pending>();
  Task<void> task = pending->source.GetTask();
  Engine& engine = Engine::Current();
  std::weak_ptr<Pending> weak = pending;
  // The timer callback owns Pending and keeps it alive while the delay runs. The token callback
  // below holds it weakly, so a long-lived token does not retain it. The timer id is stored before
  // registering because that callback reads it.
  pending->timer = engine.AddTimer(seconds, [pending] {
    pending->registration.Dispose();
    pending->source.TrySetResult();
  });
  pending->registration = token.Register([weak] {
    auto p = weak.lock();
    if (!p) return;
    // Cancelling the timer may release its reference to Pending; the local p keeps it alive for
    // the next line.
    if (Engine* e = Engine::TryCurrent()) e->CancelTimer(p->timer);
    p->source.TrySetCanceled();
  });
  return task;
}

}  // namespace engine
