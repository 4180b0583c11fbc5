#pragma once
// Task<T>: an asynchronous operation as a C++20 coroutine.
// - A coroutine returning Task<T> starts at once and runs until its first real suspension.
// - co_await on a task (from a task or a routine) gives its result or rethrows its exception with
//   its kind kept (platform::InvalidOperationError, platform::JsonReaderError,
//   engine::OperationCanceledError, any std::exception). Awaiting a finished task does not suspend.
// - A task that finishes later resumes its awaiting tasks on the main thread, in the dispatcher
//   step of the frame; a routine waiting on it resumes in the routine step.
// - Fire and forget: Detach() (or Forget(task), or just dropping the Task unawaited) logs an
//   exception that escapes the task as an error line "Unhandled exception: <message>".
// - TaskCompletionSource<T> lets callback-based code complete a task (SetResult, SetException).
//   When every copy of a completion source is gone without completing, the coroutines waiting on
//   it are destroyed (they can never resume), so nothing leaks. The engine's teardown also destroys
//   a task suspended on a completion source that only its own frame holds.
// - An exception escaping a task (anything thrown) is its outcome; it never reaches the frame.
// - A continuation may resume after the component that started it is gone: keep a Ref to it and
//   test the Ref after each co_await before touching the component.
// - A lambda used as a task coroutine must not capture (the frame outlives the lambda object);
//   pass what it needs as parameters.
// Main thread only (Dispatcher::Post is the one entry that other threads may use).

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/dispatcher.h"

namespace engine {

// The error kind of a cancelled operation.
class OperationCanceledError : public std::runtime_error {
 public:
  OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
  explicit OperationCanceledError(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {

void LogUnhandledTaskException(const std::exception_ptr& error);

// A task coroutine suspended on another task, listed while an engine is current so that the
// engine's teardown can find those that can never resume.
struct SuspendedTask {
  SuspendedTask* prev = nullptr;
  SuspendedTask* next = nullptr;
  std::coroutine_handle<> handle;
  const char* frameEnd = nullptr;  // the frame is [handle.address(), frameEnd)
  void* state = nullptr;           // the awaited TaskState<T>
  // True when only the awaiting frame holds the awaited completion source.
  bool (*orphaned)(const SuspendedTask&) = nullptr;
  // Takes `handle` out of the awaited state's waiters.
  void (*unhook)(SuspendedTask&) = nullptr;
  bool listed = false;
};
void ListSuspended(SuspendedTask& task);
void UnlistSuspended(SuspendedTask& task);
// Destroys the listed coroutines that can never resume (the engine's teardown).
void DestroyOrphanedTasks();

// Task coroutine frames keep their size in front, so a frame knows what it holds.
inline constexpr std::size_t kFrameHeader = alignof(std::max_align_t);
inline std::size_t FrameSize(const void* frame) {
  return *reinterpret_cast<const std::size_t*>(static_cast<const char*>(frame) - kFrameHeader);
}

template <class T>
struct Producer;

[[noreturn]] void ThrowAlreadyCompleted();
[[noreturn]] void ThrowNotCompleted();

template <class T>
struct TaskState {
  using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  bool completed = false;
  std::optional<Value> value;
  std::exception_ptr error;
  bool observed = false;            // someone read the outcome or awaits it
  Producer<T>* producer = nullptr;  // the completion source's, while it lives
  bool forgotten = false;           // detached, or the last Task handle was dropped unawaited
  std::vector<std::coroutine_handle<>> waiters;
  std::vector<std::function<void()>> callbacks;

  void Finish() {
    completed = true;
    if (error && forgotten && !observed) {
      observed = true;
      LogUnhandledTaskException(error);
    }
    auto ws = std::move(waiters);
    waiters.clear();
    for (auto w : ws) ResumeOnMainThread(w);
    auto cbs = std::move(callbacks);
    callbacks.clear();
    for (auto& cb : cbs) PostToMainThread(std::move(cb));
  }
  bool TrySetValue(Value v) {
    if (completed) return false;
    value.emplace(std::move(v));
    Finish();
    return true;
  }
  bool TrySetError(std::exception_ptr e) {
    if (completed) return false;
    error = std::move(e);
    Finish();
    return true;
  }
  // The producer is gone without completing: the waiters can never resume.
  void Abandon() {
    if (completed) return;
    auto ws = std::move(waiters);
    waiters.clear();
    callbacks.clear();
    for (auto w : ws) w.destroy();
  }
  void Forget() {
    if (forgotten) return;
    forgotten = true;
    if (completed && error && !observed) {
      observed = true;
      LogUnhandledTaskException(error);
    }
  }
  Value Take() {
    observed = true;
    if (!completed) ThrowNotCompleted();
    if (error) std::rethrow_exception(error);
    if constexpr (std::is_copy_constructible_v<Value>) {
      return *value;
    } else {
      return std::move(*value);
    }
  }
};

// Shared by every copy of a completion source; abandons the task when the last copy goes.
template <class T>
struct Producer {
  std::shared_ptr<TaskState<T>> state;
  std::vector<const void*> holders;  // the addresses of the completion source's copies
  explicit Producer(std::shared_ptr<TaskState<T>> s) : state(std::move(s)) {
    state->producer = this;
  }
  ~Producer() {
    state->producer = nullptr;
    state->Abandon();
  }
  Producer(const Producer&) = delete;
  Producer& operator=(const Producer&) = delete;
};

template <class T>
class TaskPromise;

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using Value = typename detail::TaskState<T>::Value;

  Task() = default;
  explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
  Task(Task&&) noexcept = default;
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      Release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { Release(); }

  bool Valid() const { return state_ != nullptr; }
  bool IsCompleted() const { return state_ && state_->completed; }
  bool IsFaulted() const { return IsCompleted() && state_->error != nullptr; }
  bool IsCompletedSuccessfully() const { return IsCompleted() && !state_->error; }
  // The escaped exception of a faulted task (marks it observed); null otherwise.
  std::exception_ptr Exception() const {
    if (!IsFaulted()) return nullptr;
    state_->observed = true;
    return state_->error;
  }
  // The result of a finished task; rethrows its exception. Throws std::logic_error while running.
  Value Result() const {
    if (!state_) detail::ThrowNotCompleted();
    return state_->Take();
  }
  // Runs `callback` on the main thread once the task has finished (in the dispatcher step).
  void OnCompleted(std::function<void()> callback) const {
    if (!state_) return;
    state_->observed = true;
    if (state_->completed) {
      PostToMainThread(std::move(callback));
    } else {
      state_->callbacks.push_back(std::move(callback));
    }
  }
  // Fire and forget: an exception escaping the task is logged as an unhandled error.
  void Detach() {
    if (state_) state_->Forget();
    state_.reset();
  }

  static Task FromException(std::exception_ptr error) {
    auto state = std::make_shared<detail::TaskState<T>>();
    state->TrySetError(std::move(error));
    return Task(std::move(state));
  }

  // co_await support. A routine waits by polling in its routine step; a task registers itself
  // and is resumed through the dispatcher.
  struct Awaiter {
    std::shared_ptr<detail::TaskState<T>> state;
    detail::SuspendedTask suspended;

    explicit Awaiter(std::shared_ptr<detail::TaskState<T>> s) : state(std::move(s)) {}
    Awaiter(const Awaiter&) = delete;
    Awaiter& operator=(const Awaiter&) = delete;
    // Lives in the awaiting frame: destroying the frame while it waits unlists it.
    ~Awaiter() {
      if (!suspended.listed) return;
      Unhook(suspended);
      detail::UnlistSuspended(suspended);
    }
    bool await_ready() const noexcept { return state->completed; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
      state->observed = true;
      if constexpr (requires { P::kIsRoutine; }) {
        auto* s = state.get();
        h.promise().WaitUntil([s] { return s->completed; });
      } else {
        state->waiters.push_back(h);
        if constexpr (requires { P::kIsTask; }) {
          suspended.handle = h;
          suspended.frameEnd =
              static_cast<const char*>(h.address()) + detail::FrameSize(h.address());
          suspended.state = state.get();
          suspended.orphaned = &Orphaned;
          suspended.unhook = &Unhook;
          detail::ListSuspended(suspended);
        }
      }
    }
    Value await_resume() { return state->Take(); }

    static void Unhook(detail::SuspendedTask& task) {
      std::erase(static_cast<detail::TaskState<T>*>(task.state)->waiters, task.handle);
    }
    static bool Orphaned(const detail::SuspendedTask& task) {
      const auto* s = static_cast<const detail::TaskState<T>*>(task.state);
      if (s->completed || !s->producer) return false;  // resuming, or a task's own outcome
      const auto* begin = static_cast<const char*>(task.handle.address());
      for (const void* holder : s->producer->holders) {
        const auto* at = static_cast<const char*>(holder);
        if (at < begin || at >= task.frameEnd) return false;
      }
      return true;
    }
  };
  Awaiter operator co_await() const {
    if (!state_) detail::ThrowNotCompleted();
    state_->observed = true;
    return Awaiter(state_);
  }

  const std::shared_ptr<detail::TaskState<T>>& State() const { return state_; }

 private:
  void Release() {
    if (state_ && !state_->observed) state_->Forget();
    state_.reset();
  }
  std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
void Forget(Task<T>&& task) {
  task.Detach();
}

inline Task<void> CompletedTask() {
  auto state = std::make_shared<detail::TaskState<void>>();
  state->TrySetValue({});
  return Task<void>(std::move(state));
}

template <class T>
Task<T> FromResult(T value) {
  auto state = std::make_shared<detail::TaskState<T>>();
  state->TrySetValue(std::move(value));
  return Task<T>(std::move(state));
}

// co_await Yield() inside a task: resume in the next dispatcher step (tasks only).
struct Yield {
  bool await_ready() const noexcept { return false; }
  template <class T>
  void await_suspend(std::coroutine_handle<detail::TaskPromise<T>> h) {
    ResumeOnMainThread(h);
  }
  void await_resume() const noexcept {}
};

// Completes a Task<T> from callback-based code. Copies share one task.
template <class T = void>
class TaskCompletionSource {
 public:
  using Value = typename detail::TaskState<T>::Value;

  TaskCompletionSource()
      : producer_(std::make_shared<detail::Producer<T>>(std::make_shared<detail::TaskState<T>>())) {
    producer_->holders.push_back(this);
  }
  // Copies share the task; the producer knows where each copy is (see detail::SuspendedTask).
  TaskCompletionSource(const TaskCompletionSource& other) : producer_(other.producer_) {
    producer_->holders.push_back(this);
  }
  TaskCompletionSource& operator=(const TaskCompletionSource& other) {
    if (producer_ != other.producer_) {
      std::erase(producer_->holders, this);
      producer_ = other.producer_;
      producer_->holders.push_back(this);
    }
    return *this;
  }
  ~TaskCompletionSource() { std::erase(producer_->holders, this); }

  // A handle on the task; may be taken any number of times.
  Task<T> GetTask() const { return Task<T>(producer_->state); }
  bool IsCompleted() const { return producer_->state->completed; }

  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  bool TrySetResult(U value) {
    return producer_->state->TrySetValue(std::move(value));
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  bool TrySetResult() {
    return producer_->state->TrySetValue({});
  }
  template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
  void SetResult(U value) {
    if (!TrySetResult(std::move(value))) detail::ThrowAlreadyCompleted();
  }
  template <class U = T, class = std::enable_if_t<std::is_void_v<U>>>
  void SetResult() {
    if (!TrySetResult()) detail::ThrowAlreadyCompleted();
  }
  bool TrySetException(std::exception_ptr error) {
    return producer_->state->TrySetError(std::move(error));
  }
  template <class E, class = std::enable_if_t<!std::is_same_v<std::decay_t<E>, std::exception_ptr>>>
  bool TrySetException(E&& error) {
    return TrySetException(std::make_exception_ptr(std::forward<E>(error)));
  }
  void SetException(std::exception_ptr error) {
    if (!TrySetException(std::move(error))) detail::ThrowAlreadyCompleted();
  }
  template <class E, class = std::enable_if_t<!std::is_same_v<std::decay_t<E>, std::exception_ptr>>>
  void SetException(E&& error) {
    SetException(std::make_exception_ptr(std::forward<E>(error)));
  }
  bool TrySetCanceled() { return TrySetException(OperationCanceledError()); }

 private:
  std::shared_ptr<detail::Producer<T>> producer_;
};

namespace detail {

template <class T>
class TaskPromiseBase {
 public:
  TaskPromiseBase() : state_(std::make_shared<TaskState<T>>()) {}
  ~TaskPromiseBase() { state_->Abandon(); }  // destroyed while suspended: waiters never resume

  static constexpr bool kIsTask = true;
  static void* operator new(std::size_t size) {
    auto* block = static_cast<char*>(::operator new(size + kFrameHeader));
    *reinterpret_cast<std::size_t*>(block) = size;
    return block + kFrameHeader;
  }
  static void operator delete(void* frame) {
    ::operator delete(static_cast<char*>(frame) - kFrameHeader);
  }

  Task<T> get_return_object() { return Task<T>(state_); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { state_->TrySetError(std::current_exception()); }

 protected:
  std::shared_ptr<TaskState<T>> state_;
};

template <class T>
class TaskPromise : public TaskPromiseBase<T> {
 public:
  template <class U>
  void return_value(U&& value) {
    this->state_->TrySetValue(T(std::forward<U>(value)));
  }
};

template <>
class TaskPromise<void> : public TaskPromiseBase<void> {
 public:
  void return_void() { state_->TrySetValue({}); }
};

}  // namespace detail

}  // namespace engine
