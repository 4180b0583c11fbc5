/*
 * Drives the frame loop and runs the hook, timer and component lists behind it. Tick first settles
 * the frame's times, which the later steps read, then passes control through the steps in a set
 * order. Callbacks may change these lists while they run, so the hook, timer and component loops
 * fix beforehand which entries belong to the pass. Hooks, timers and lifecycle methods each run in
 * their own try block, so one that throws does not stop the next. A constructed engine stays the
 * current one until its destructor ends, and a second cannot be made meanwhile.
 */
#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "base/log.h"
#include "engine/scene_manager.h"
#include "engine/task.h"
#include "engine/ui/input.h"
#include "engine/unhandled_error.h"

namespace engine {
namespace {
Engine*& CurrentEngine() {
  static Engine* current = nullptr;
  return current;
}
}  // namespace

// Hooks removed while the list runs are cleared in place and dropped after the run, so a hook
// removed by an earlier one in the same frame does not run and nothing is copied per frame.
struct Engine::HookList {
  // A null function pointer marks a removed hook whose entry is still waiting to be dropped.
  std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> hooks;
  std::uint64_t nextId = 0;
  bool running = false;
  bool stale = false;

  // The list arrives as shared_ptr<void> so that HookRegistration can hold it without knowing this
  // type; the cast is valid only for a pointer made from a HookList.
  static void Remove(const std::shared_ptr<void>& list, std::uint64_t id) {
    auto* self = static_cast<HookList*>(list.get());
    for (auto& entry : self->hooks)
      if (entry.first == id) entry.second.reset();
    if (self->running) {
      self->stale = true;
    } else {
      self->DropRemoved();
    }
  }
  void DropRemoved() {
    std::erase_if(hooks, [](const auto& e) { return !e.second; });
    stale = false;
  }
};

HookRegistration& HookRegistration::operator=(HookRegistration&& other) noexcept {
  if (this != &other) {
    // The hook held so far is removed before the other's is taken over; emptying other.list_ then
    // makes the moved-from object's Reset do nothing.
    Reset();
    list_ = std::move(other.list_);
    id_ = other.id_;
    remove_ = other.remove_;
    other.list_.reset();
  }
  return *this;
}

void HookRegistration::Reset() {
  // Once the list is gone, or for a default-made registration, lock() yields null and remove_ is
  // not called.
  if (auto list = list_.lock()) remove_(list, id_);
  list_.reset();
}

Engine::Engine(Clock& clock)
    : clock_(clock),
      pumps_(std::make_shared<HookList>()),
      inputHooks_(std::make_shared<HookList>()) {
  if (CurrentEngine()) throw std::logic_error("Another engine is already current.");
  origin_ = clock_.Now();
  lastNow_ = origin_;
  CurrentEngine() = this;
  scenes_ = std::make_unique<SceneManager>(*this);
}

// The engine stays current until the last line, so work posted by OnDestroy or by a dying
// coroutine frame is queued here instead of running at once. That is why the dispatcher is cleared
// again after each stage that can post.
Engine::~Engine() {
  shuttingDown_ = true;
  TeardownEverything();
  destroyQueue_.clear();
  for (auto& state : routines_) StopRoutine(*state);
  routines_.clear();
  timers_.clear();
  timerDue_.clear();
  dispatcher_.Clear();
  detail::DestroyOrphanedTasks();
  dispatcher_.Clear();
  garbage_ = true;
  CollectGarbage();
  objects_.clear();
  scenes_.reset();
  dispatcher_.Clear();
  CurrentEngine() = nullptr;
}

void Engine::TeardownEverything() {
  // OnDestroy may create objects or load scenes meanwhile; they are torn down in a later round.
  // Scenes are named by handle: a load from OnDestroy removes the scenes it replaces.
  constexpr int kMaxRounds = 64;
  for (int round = 0; round < kMaxRounds && !objects_.empty(); ++round) {
    std::vector<int> handles;
    for (const auto* scene : scenes_->ScenesInOrder()) handles.push_back(scene->handle);
    for (int handle : handles) {
      const auto* scene = scenes_->Find(handle);
      if (!scene) continue;
      auto roots = scene->Roots();
      for (GameObject* root : roots)
        if (root->IsAlive()) Teardown(*root);
    }
    // Roots of scenes that are gone or still being built.
    std::vector<GameObject*> rest;
    for (const auto& object : objects_)
      if (!object->parent_) rest.push_back(object.get());
    for (GameObject* root : rest)
      if (root->IsAlive()) Teardown(*root);
  }
  if (!objects_.empty())
    platform::Log::Error("Objects kept being created while the engine shut down; dropped.");
}

Engine& Engine::Current() {
  Engine* engine = CurrentEngine();
  if (!engine) throw std::logic_error("No engine is current.");
  return *engine;
}

Engine* Engine::TryCurrent() { return CurrentEngine(); }

HookRegistration Engine::AddPump(std::function<void()> pump) {
  auto id = ++pumps_->nextId;
  pumps_->hooks.emplace_back(id, std::make_shared<std::function<void()>>(std::move(pump)));
  return HookRegistration(pumps_, id, &HookList::Remove);
}

HookRegistration Engine::AddInputHook(std::function<void()> hook) {
  auto id = ++inputHooks_->nextId;
  inputHooks_->hooks.emplace_back(id, std::make_shared<std::function<void()>>(std::move(hook)));
  return HookRegistration(inputHooks_, id, &HookList::Remove);
}

Engine::TimerId Engine::AddTimer(double seconds, std::function<void()> callback) {
  // Ids are unique in the process, so an id kept past its engine never names another's timer.
  static TimerId nextTimerId = 0;
  TimerId id = ++nextTimerId;
  // The due time counts from this frame's time, not from the clock: 0.5 s asked for in a frame at
  // 10.0 is due at 10.5. Zero, negative and NaN delays are due at once. The id in the key keeps
  // equal due times apart and in order of adding.
  double due = unscaledTime_ + (seconds > 0 ? seconds : 0);
  timers_.emplace(std::make_pair(due, id), TimerEntry{std::move(callback)});
  timerDue_[id] = due;
  return id;
}

void Engine::CancelTimer(TimerId id) {
  auto it = timerDue_.find(id);
  if (it == timerDue_.end()) return;
  timers_.erase(std::make_pair(it->second, id));
  timerDue_.erase(it);
}

void Engine::RunHooks(HookList& list) {
  list.running = true;
  // Indexing with a count taken up front leaves hooks added by a hook for the next run, and stays
  // valid when adding reallocates the vector.
  for (std::size_t i = 0, count = list.hooks.size(); i < count; ++i) {
    auto hook = list.hooks[i].second;  // kept alive while it runs, even if it removes itself
    if (!hook) continue;
    try {
      (*hook)();
    } catch (...) {
      LogCurrentException("Unhandled exception");
    }
  }
  list.running = false;
  if (list.stale) list.DropRemoved();
}

void Engine::RunTimers() {
  // Due timers one at a time, so a callback may cancel another timer due in this frame. A timer
  // added by a callback waits for a later frame even when already due.
  if (timers_.empty()) return;
  const double now = unscaledTime_ + 1e-9;
  // Ids only grow, so a larger id than this one marks a timer added during the run.
  const TimerId newest = timerDue_.rbegin()->first;
  auto it = timers_.begin();
  while (it != timers_.end() && it->first.first <= now) {
    if (it->first.second > newest) {
      ++it;
      continue;
    }
    auto key = it->first;
    // The entry leaves both maps before its callback runs, so a callback cancelling its own id
    // finds nothing, while the node keeps the function alive.
    auto node = timers_.extract(it);
    timerDue_.erase(key.second);
    try {
      node.mapped().callback();
    } catch (...) {
      LogCurrentException("Unhandled exception");
    }
    // The position is looked up afresh from the key, since the callback may have erased whichever
    // timer came next.
    it = timers_.upper_bound(key);
  }
}

void Engine::Tick() {
  if (ticking_) throw std::logic_error("Engine::Tick called from inside a frame.");
  struct Ticking {
    bool& flag;
    explicit Ticking(bool& f) : flag(f) { flag = true; }
    ~Ticking() { flag = false; }
  } ticking(ticking_);
  // A clock that answers an earlier time than before does not move the frame times back.
  double now = std::max(clock_.Now(), lastNow_);
  unscaledDelta_ = now - lastNow_;
  lastNow_ = now;
  unscaledTime_ = now - origin_;
  // The cap applies before the scale: after a 2 s stall at scale 1, unscaled time moves by 2 s and
  // scaled time by a third of a second.
  delta_ = std::min(unscaledDelta_, kMaximumDeltaTime) * timeScale_;
  time_ += delta_;
  ++frameCount_;
  // Cleared before the steps run, so a request made during this frame still counts for the next
  // one.
  promptFrameRequested_ = false;

  RunHooks(*pumps_);
  RunTimers();
  dispatcher_.RunPending();

  RunFixedSteps();
  ui::Input::BeginFrame();
  RunHooks(*inputHooks_);
  RunUpdates();
  RunRoutines();
  RunDestroyQueue();
  CollectGarbage();
}

bool Engine::HasReadyWork() const {
  if (promptFrameRequested_ || !dispatcher_.Empty()) return true;
  if (timers_.empty()) return false;
  // Uses the clock now with the clamp and tolerance of the frame itself, so a timer reported ready
  // here is also due when Tick follows.
  const double now = std::max(clock_.Now(), lastNow_) - origin_;
  return timers_.begin()->first.first <= now + 1e-9;
}

namespace {
// Inlined into the per-frame loops (Engine::Invoke, a library symbol, would be a call).
inline void InvokeLogged(Component& component, void (Component::*method)(), const char* what) {
  try {
    (component.*method)();
  } catch (...) {
    LogCurrentException("Unhandled exception in " + std::string(component.TypeName()) + "." + what);
  }
}
}  // namespace

void Engine::Invoke(Component& component, void (Component::*method)(), const char* what) {
  InvokeLogged(component, method, what);
}

void Engine::RunPendingStarts() {
  while (!startQueue_.empty()) {
    // A Start may queue further components; they go into the emptied member queue and are started
    // by the next round of the outer loop.
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    for (Component* c : queue) {
      c->startQueued_ = false;
      if (!c->IsAlive() || !c->enableCalled_ || c->started_) continue;
      // Set before the call, so a Start that throws is not tried again.
      c->started_ = true;
      Invoke(*c, &Component::Start, "Start");
    }
  }
}

void Engine::Merge(VisitList& list) {
  if (list.added.empty()) return;
  auto byOrder = [](const Component* a, const Component* b) {
    return a->ExecutionOrder() < b->ExecutionOrder();
  };
  // Both the sort and the merge are stable, so equal orders keep their order of adding: items 0,
  // 0, 10 merged with added 0, 5 give 0, 0, new 0, 5, 10. This relies on items already being
  // sorted.
  std::stable_sort(list.added.begin(), list.added.end(), byOrder);
  auto middle = list.items.insert(list.items.end(), list.added.begin(), list.added.end());
  std::inplace_merge(list.items.begin(), middle, list.items.end(), byOrder);
  list.added.clear();
}

void Engine::Compact(VisitList& list, bool Component::*skips) {
  std::erase_if(list.items, [skips](const Component* c) { return c->dead_ || c->*skips; });
  list.dirty = false;
}

void Engine::Visit(VisitList& list, void (Component::*method)(), bool Component::*skips,
                   const char* what) {
  Merge(list);
  // Components added meanwhile wait in `added`; ones torn down meanwhile are skipped.
  for (std::size_t i = 0, count = list.items.size(); i < count; ++i) {
    Component* c = list.items[i];
    if (c->dead_ || !c->started_ || !c->enableCalled_) continue;
    InvokeLogged(*c, method, what);
    // Read after the call, because the call itself can reveal that the method is not overridden.
    // Disabled components are passed over but stay listed.
    if (c->*skips) list.dirty = true;
  }
  if (list.dirty) Compact(list, skips);
}

// Spends scaled time in whole steps and carries the rest over: 0.05 s runs two steps and leaves
// 0.01. The small tolerance lets a sum that rounding left just under 0.02 still count as a step.
void Engine::RunFixedSteps() {
  fixedAccumulator_ += delta_;
  int steps = 0;
  while (fixedAccumulator_ + 1e-9 >= kFixedDeltaTime) {
    if (steps == kMaxFixedStepsPerFrame) {
      // Drops the whole steps of the backlog but keeps the fraction: from 0.45 s, 17 steps use
      // 0.34, and the remaining 0.11 becomes 0.01. At scale 1 the delta cap keeps the backlog
      // below this limit.
      fixedAccumulator_ = std::fmod(fixedAccumulator_, kFixedDeltaTime);
      break;
    }
    ++steps;
    fixedAccumulator_ -= kFixedDeltaTime;
    fixedTime_ += kFixedDeltaTime;
    // While this is set, deltaTime() answers the fixed step, also for the Start calls made here.
    inFixedStep_ = true;
    RunPendingStarts();
    Visit(fixedUpdates_, &Component::FixedUpdate, &Component::skipsFixedUpdate_, "FixedUpdate");
    inFixedStep_ = false;
  }
  // A step taken within the tolerance can leave a tiny negative remainder.
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::RunUpdates() {
  RunPendingStarts();
  Visit(updates_, &Component::Update, &Component::skipsUpdate_, "Update");
}

std::vector<GameObject*> Engine::AllObjects(bool includeInactive) const {
  std::vector<GameObject*> out;
  std::vector<GameObject*> stack;
  for (const auto* scene : scenes_->ScenesInOrder()) {
    const auto& roots = scene->Roots();
    // Pushed in reverse so the first root is popped first: roots A (children A1, A2) and B come
    // out as A, A1, A2, B.
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      // Skipping an object skips its whole subtree, as its children are never pushed.
      if (!o->IsAlive() || (!includeInactive && !o->activeInHierarchy_)) continue;
      out.push_back(o);
      for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
  }
  return out;
}

}  // namespace engine
