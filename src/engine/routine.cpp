/*
 * Drives nested coroutines from the engine's frame step, with RoutineState as the record shared by
 * the engine and the frames. StartRoutine takes over the root frame and calls Resume; entering or
 * leaving a nested routine only sets current and next, and the loop in Resume does the switching.
 * A wait stores its condition in the state, and RunRoutines tests it through WaitOver before
 * resuming. Ending, failing and stopping all set finished and destroy the frames through
 * DestroyFrame.
 */
#include "engine/routine.h"

#include <algorithm>
#include <string>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/unhandled_error.h"

namespace engine {
namespace detail {

RoutineState::~RoutineState() { DestroyFrame(); }

// Innermost first, each frame cut from its parent's awaiter before it goes: the same order a
// recursive teardown would take, in constant stack.
void RoutineState::DestroyFrame() {
  // The handles are emptied before any frame goes, so a second call, from a local's destructor or
  // from ~RoutineState, finds no root and returns.
  auto frame = std::exchange(current, {});
  next = {};
  if (!std::exchange(root, {})) return;
  while (frame) {
    auto& promise = frame.promise();
    auto parent = promise.parent;
    // Empties the child handle in the parent's awaiter; otherwise ~Awaiter would destroy this
    // frame a second time.
    if (promise.ownerSlot) *promise.ownerSlot = {};
    frame.destroy();
    frame = parent;
  }
}

Routine RoutinePromise::get_return_object() {
  return Routine(std::coroutine_handle<RoutinePromise>::from_promise(*this));
}

void RoutinePromise::FinalAwaiter::await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept {
  auto& promise = h.promise();
  // A nested routine hands control back to its parent here. The root has no parent, so next stays
  // empty and the loop in Resume ends.
  if (promise.parent && promise.chain) {
    promise.chain->current = promise.parent;
    promise.chain->next = promise.parent;
  }
}

// A routine runs only inside Engine::Resume, which notes the frame a wait begins in.
void RoutinePromise::WaitFrame() { chain->wait = RoutineWait::Frame; }

void RoutinePromise::WaitSeconds(double seconds, bool scaled) {
  Engine& engine = Engine::Current();
  chain->wait = scaled ? RoutineWait::ScaledSeconds : RoutineWait::Seconds;
  // Stored as an absolute time: a 0.5 second wait begun at 2.0 is due at 2.5 on the chosen clock.
  chain->waitUntil = (scaled ? engine.time() : engine.unscaledTime()) + seconds;
}

void RoutinePromise::WaitUntil(std::function<bool()> predicate) {
  chain->wait = RoutineWait::Predicate;
  chain->predicate = std::move(predicate);
}

}  // namespace detail

bool RoutineHandle::IsRunning() const {
  auto state = state_.lock();
  return state && state->started && !state->finished;
}

// An expired state counts as ended, so awaiting an empty or outdated handle does not suspend.
bool RoutineHandle::Awaiter::await_ready() const {
  auto s = state.lock();
  return !s || s->finished;
}

void RoutineHandle::Awaiter::await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
  // Captures the weak pointer, so waiting for a routine does not keep its state alive.
  h.promise().WaitUntil([s = state] {
    auto locked = s.lock();
    return !locked || locked->finished;
  });
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (h_) h_.destroy();
    h_ = std::exchange(other.h_, {});
  }
  return *this;
}

Routine::~Routine() {
  if (h_) h_.destroy();
}

RoutineHandle Routine::Handle() {
  if (!h_) return {};
  // Until the start, the promise owns the state. StartRoutine moves it out, so frame and state
  // never own each other; if the routine is never started, the state goes with the frame and the
  // handle expires.
  auto& own = h_.promise().ownState;
  if (!own) own = std::make_shared<detail::RoutineState>();
  return RoutineHandle(own);
}

Routine::Awaiter::~Awaiter() {
  if (child) child.destroy();
}

// Links the child into the parent's chain without resuming it; the loop in Resume picks it up from
// next.
void Routine::Awaiter::await_suspend(std::coroutine_handle<promise_type> parent) {
  auto& promise = child.promise();
  promise.chain = parent.promise().chain;
  promise.parent = parent;
  promise.ownerSlot = &child;
  promise.chain->current = child;
  promise.chain->next = child;
}

void Routine::Awaiter::await_resume() {
  // The finished child is still suspended at its end, so its stored error can be read here and
  // raised in the parent's body.
  if (child && child.promise().error) std::rethrow_exception(child.promise().error);
}

// The engine's side: starting, resuming and stopping.

RoutineHandle Engine::StartRoutine(Component& owner, Routine routine) {
  auto frame = routine.Release();
  if (!frame) return {};
  // Reuses the state made by Routine::Handle, so handles taken before the start refer to this run.
  auto state = std::move(frame.promise().ownState);
  if (!state) state = std::make_shared<detail::RoutineState>();
  state->root = frame;
  state->current = frame;
  state->owner = &owner;
  frame.promise().chain = state.get();
  if (!owner.IsAlive() || owner.dying_ || !owner.gameObject_ ||
      !owner.gameObject_->activeInHierarchy_) {
    platform::Log::Error("Routine couldn't be started because the game object '" +
                         (owner.gameObject_ ? owner.gameObject_->name() : std::string()) +
                         "' is inactive!");
    state->finished = true;
    state->DestroyFrame();
    return RoutineHandle(state);
  }
  state->started = true;
  routines_.push_back(state);
  auto& own = owner.routines_;
  own.erase(std::remove_if(own.begin(), own.end(), [](const auto& s) { return s->finished; }),
            own.end());
  own.push_back(state);
  Resume(*state);
  return RoutineHandle(state);
}

void Engine::StopRoutine(detail::RoutineState& state) {
  if (state.finished) return;
  // An executing frame must not be destroyed. The request is kept until the body next suspends,
  // and Resume then tears the frames down.
  if (state.running) {
    state.stopRequested = true;
    return;
  }
  state.finished = true;
  garbage_ = true;
  state.DestroyFrame();
}

void Engine::Resume(detail::RoutineState& state) {
  if (state.finished || !state.current) return;
  if (state.wait == detail::RoutineWait::Predicate) state.predicate = nullptr;
  state.wait = detail::RoutineWait::None;
  // Noted before the body runs, so that a frame or time wait begun during this resume cannot end
  // in the same frame.
  state.waitFrame = frameCount_;
  state.running = true;
  // If A awaits B and B waits for a frame, the loop resumes A, then B, then finds next empty.
  // current stays at B, where the following Resume continues.
  state.next = state.current;
  while (auto frame = std::exchange(state.next, {})) frame.resume();
  state.running = false;
  if (state.root.done()) {
    state.finished = true;
    garbage_ = true;
    // Holds its own reference to the exception, which is rethrown only so that LogCurrentException
    // has a current one to report.
    if (auto error = state.root.promise().error) {
      std::string owner = state.owner ? std::string(state.owner->TypeName()) : std::string();
      try {
        std::rethrow_exception(error);
      } catch (...) {
        LogCurrentException("Unhandled exception in routine of " + owner);
      }
    }
    state.DestroyFrame();
  } else if (state.stopRequested) {
    state.finished = true;
    garbage_ = true;
    state.DestroyFrame();
  }
}

bool Engine::WaitOver(const detail::RoutineState& state) const {
  // Absorbs rounding in summed frame times: ten steps of 0.1 add up to slightly less than 1.0, yet
  // a one second wait should end on the tenth.
  constexpr double kEpsilon = 1e-9;
  switch (state.wait) {
    case detail::RoutineWait::None:
    case detail::RoutineWait::Frame:
      return frameCount_ > state.waitFrame;
    case detail::RoutineWait::Seconds:
      return frameCount_ > state.waitFrame && unscaledTime_ + kEpsilon >= state.waitUntil;
    case detail::RoutineWait::ScaledSeconds:
      return frameCount_ > state.waitFrame && time_ + kEpsilon >= state.waitUntil;
    case detail::RoutineWait::Predicate:
      return state.predicate();
  }
  return true;
}

void Engine::RunRoutines() {
  // States stay in routines_ until the frame's garbage is collected, so the pointers hold.
  for (std::size_t i = 0, count = routines_.size(); i < count; ++i) {
    detail::RoutineState* state = routines_[i].get();
    if (state->finished || state->running) continue;
    bool over = false;
    try {
      over = WaitOver(*state);
    } catch (...) {
      LogCurrentException("Unhandled exception in routine wait");
      // A throwing predicate ends only its own routine; the loop goes on with the others.
      StopRoutine(*state);
      continue;
    }
    if (over) Resume(*state);
  }
}

}  // namespace engine
