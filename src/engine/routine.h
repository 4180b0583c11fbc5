#pragma once
// Routine: a per-frame routine owned by a component, as a C++20 coroutine.
//
//   engine::Routine Blink() {
//     while (true) { Toggle(); co_await engine::WaitSeconds(0.5); }
//   }
//   auto handle = StartRoutine(Blink());       // inside a Component
//
// - A Routine does nothing until started. Its handle exists before the body runs
//   (routine.Handle()), and StartRoutine runs the body to its first suspension inside the call.
// - Inside: co_await NextFrame(), WaitSeconds(n) (unscaled time), WaitSecondsScaled(n) (game
//   time), WaitUntil(predicate), WaitWhile(predicate), another Routine (runs it to its end, its
//   errors propagate), a RoutineHandle (waits until that routine ends), a Task (waits until it has
//   finished; gives its result or rethrows its error).
// - Waits end in the routine step of a frame after Update; a frame, or time, wait always ends in a
//   later frame than it began. WaitUntil checks its predicate at once, then once per frame.
// - A routine stops when StopRoutine/StopAllRoutines is called, when its component is destroyed
//   or when the component's object becomes inactive. Disabling the component does not stop it.
//   Stopping destroys the coroutine frame (and the frames of nested routines): locals are
//   destroyed, nothing after the suspension point runs.
// - An exception escaping the outermost routine ends it and is logged as an error; so does one
//   thrown by a WaitUntil/WaitWhile predicate while the engine checks it. Anything may be thrown.
// - A lambda used as a routine must not capture: the frame outlives the lambda object. Pass what
//   it needs as parameters (member-function routines may use `this`; they stop with their owner).
// - GCC 12 destroys a capturing lambda twice when the lambda is a temporary inside a co_await
//   expression (`co_await WaitUntil([p] { ... })`). Name it first (`auto ready = [p] { ... };
//   co_await WaitUntil(ready);`) whenever it captures anything that is not trivially destructible.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace engine {

class Component;
class Routine;

namespace detail {

struct RoutinePromise;

enum class RoutineWait { None, Frame, Seconds, ScaledSeconds, Predicate };

// What the engine reads every frame comes first, so that it shares one cache line.
struct RoutineState {
  std::coroutine_handle<RoutinePromise> root;
  std::coroutine_handle<RoutinePromise> current;  // the innermost running nested routine
  std::coroutine_handle<RoutinePromise> next;     // what Engine::Resume runs after this resume
  std::int64_t waitFrame = 0;
  RoutineWait wait = RoutineWait::None;
  bool started = false;
  bool running = false;   // inside resume right now
  bool finished = false;  // ended, failed or stopped
  bool stopRequested = false;
  Component* owner = nullptr;
  double waitUntil = 0;
  std::function<bool()> predicate;

  ~RoutineState();
  void DestroyFrame();
};

struct RoutinePromise {
  static constexpr bool kIsRoutine = true;

  RoutineState* chain = nullptr;
  std::coroutine_handle<RoutinePromise> parent;
  // The parent's awaiter slot that owns this frame; cleared when the chain is torn down from the
  // inside out, so no frame destroys its child recursively.
  std::coroutine_handle<RoutinePromise>* ownerSlot = nullptr;
  std::exception_ptr error;
  std::shared_ptr<RoutineState> ownState;  // created on demand by Routine::Handle

  Routine get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  // Control passes between nested routines through the chain's `next` handle, which the engine
  // resumes in a loop: entering or leaving a level never adds a stack frame, whatever the depth
  // and whether or not the compiler makes the transfer a tail call.
  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    void await_suspend(std::coroutine_handle<RoutinePromise> h) noexcept;
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void return_void() {}
  void unhandled_exception() { error = std::current_exception(); }

  void WaitFrame();
  void WaitSeconds(double seconds, bool scaled);
  void WaitUntil(std::function<bool()> predicate);
};

}  // namespace detail

// Names a started (or about to be started) routine. Empty when default-constructed.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : state_(std::move(state)) {}

  explicit operator bool() const { return !state_.expired(); }
  // True from the start call until the routine ends or is stopped.
  bool IsRunning() const;
  bool operator==(const RoutineHandle& other) const {
    return !state_.owner_before(other.state_) && !other.state_.owner_before(state_);
  }

  struct Awaiter {
    std::weak_ptr<detail::RoutineState> state;
    bool await_ready() const;
    void await_suspend(std::coroutine_handle<detail::RoutinePromise> h);
    void await_resume() const noexcept {}
  };
  Awaiter operator co_await() const { return Awaiter{state_}; }

  std::shared_ptr<detail::RoutineState> Lock() const { return state_.lock(); }

 private:
  std::weak_ptr<detail::RoutineState> state_;
};

class [[nodiscard]] Routine {
 public:
  using promise_type = detail::RoutinePromise;

  Routine() = default;
  explicit Routine(std::coroutine_handle<promise_type> h) : h_(h) {}
  Routine(Routine&& other) noexcept : h_(std::exchange(other.h_, {})) {}
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  bool Valid() const { return static_cast<bool>(h_); }
  // The handle StartRoutine will return for this routine; available before it starts.
  RoutineHandle Handle();

  // Running a nested routine to its end.
  struct Awaiter {
    std::coroutine_handle<promise_type> child;
    ~Awaiter();
    bool await_ready() const noexcept { return !child || child.done(); }
    void await_suspend(std::coroutine_handle<promise_type> parent);
    void await_resume();
  };
  Awaiter operator co_await() && { return Awaiter{std::exchange(h_, {})}; }

  // Used by Component::StartRoutine.
  std::coroutine_handle<promise_type> Release() { return std::exchange(h_, {}); }

 private:
  std::coroutine_handle<promise_type> h_;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) { h.promise().WaitFrame(); }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  explicit WaitSeconds(double s) : seconds(s) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
    h.promise().WaitSeconds(seconds, false);
  }
  void await_resume() const noexcept {}
};

struct WaitSecondsScaled {
  explicit WaitSecondsScaled(double s) : seconds(s) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
    h.promise().WaitSeconds(seconds, true);
  }
  void await_resume() const noexcept {}
};

struct WaitUntil {
  explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
    h.promise().WaitUntil(predicate);
  }
  void await_resume() const noexcept {}
};

struct WaitWhile {
  explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
  std::function<bool()> predicate;
  bool await_ready() const { return !predicate(); }
  void await_suspend(std::coroutine_handle<detail::RoutinePromise> h) {
    h.promise().WaitUntil([p = predicate] { return !p(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace engine
