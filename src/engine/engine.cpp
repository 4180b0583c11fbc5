#include "engine/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/scene_manager.h"
#include "platform/log.h"

namespace engine {
namespace {
Engine*& CurrentEngine() {
  static Engine* current = nullptr;
  return current;
}
}  // namespace

struct Engine::HookList {
  std::vector<std::pair<std::uint64_t, std::shared_ptr<std::function<void()>>>> hooks;
  std::uint64_t nextId = 0;

  static void Remove(const std::shared_ptr<void>& list, std::uint64_t id) {
    auto* self = static_cast<HookList*>(list.get());
    auto& h = self->hooks;
    h.erase(std::remove_if(h.begin(), h.end(), [id](const auto& e) { return e.first == id; }),
            h.end());
  }
};

HookRegistration& HookRegistration::operator=(HookRegistration&& other) noexcept {
  if (this != &other) {
    Reset();
    list_ = std::move(other.list_);
    id_ = other.id_;
    remove_ = other.remove_;
    other.list_.reset();
  }
  return *this;
}

void HookRegistration::Reset() {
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

Engine::~Engine() {
  shuttingDown_ = true;
  // Tear every object down with its callbacks, scene by scene.
  for (const auto* scene : scenes_->ScenesInOrder()) {
    auto roots = scene->roots;
    for (GameObject* root : roots)
      if (root->IsAlive()) Teardown(*root);
  }
  destroyQueue_.clear();
  for (auto& state : routines_) StopRoutine(*state);
  routines_.clear();
  timers_.clear();
  timerDue_.clear();
  dispatcher_.Clear();
  CollectGarbage();
  objects_.clear();
  scenes_.reset();
  dispatcher_.Clear();
  CurrentEngine() = nullptr;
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
  TimerId id = ++nextTimerId_;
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
  auto snapshot = list.hooks;
  for (auto& [id, hook] : snapshot) {
    // A hook removed by an earlier one in this frame does not run.
    bool present = std::any_of(list.hooks.begin(), list.hooks.end(),
                               [id = id](const auto& e) { return e.first == id; });
    if (!present) continue;
    try {
      (*hook)();
    } catch (const std::exception& e) {
      platform::Log::Error(std::string("Unhandled exception: ") + e.what());
    }
  }
}

void Engine::Tick() {
  if (ticking_) throw std::logic_error("Engine::Tick called from inside a frame.");
  struct Ticking {
    bool& flag;
    explicit Ticking(bool& f) : flag(f) { flag = true; }
    ~Ticking() { flag = false; }
  } ticking(ticking_);
  double now = clock_.Now();
  unscaledDelta_ = std::max(0.0, now - lastNow_);
  lastNow_ = now;
  unscaledTime_ = now - origin_;
  delta_ = std::min(unscaledDelta_, kMaximumDeltaTime) * timeScale_;
  time_ += delta_;
  ++frameCount_;

  RunHooks(*pumps_);

  // Timers due now; one added by a callback waits for a later frame even when already due.
  std::vector<std::function<void()>> due;
  while (!timers_.empty() && timers_.begin()->first.first <= unscaledTime_ + 1e-9) {
    auto node = timers_.extract(timers_.begin());
    timerDue_.erase(node.key().second);
    due.push_back(std::move(node.mapped().callback));
  }
  for (auto& callback : due) {
    try {
      callback();
    } catch (const std::exception& e) {
      platform::Log::Error(std::string("Unhandled exception: ") + e.what());
    }
  }
  due.clear();
  dispatcher_.RunPending();

  RunFixedSteps();
  RunHooks(*inputHooks_);
  RunUpdates();
  RunRoutines();
  RunDestroyQueue();
  CollectGarbage();
}

void Engine::Invoke(Component& component, void (Component::*method)(), const char* what) {
  try {
    (component.*method)();
  } catch (const std::exception& e) {
    platform::Log::Error("Unhandled exception in " + std::string(component.TypeName()) + "." +
                         what + ": " + e.what());
  } catch (...) {
    platform::Log::Error("Unhandled exception in " + std::string(component.TypeName()) + "." +
                         what);
  }
}

void Engine::RunPendingStarts() {
  while (!startQueue_.empty()) {
    auto queue = std::move(startQueue_);
    startQueue_.clear();
    for (Component* c : queue) {
      c->startQueued_ = false;
      if (!c->IsAlive() || !c->enableCalled_ || c->started_) continue;
      c->started_ = true;
      Invoke(*c, &Component::Start, "Start");
    }
  }
}

void Engine::RunFixedSteps() {
  fixedAccumulator_ += delta_;
  int steps = 0;
  while (fixedAccumulator_ + 1e-9 >= kFixedDeltaTime) {
    if (steps == kMaxFixedStepsPerFrame) {
      fixedAccumulator_ = std::fmod(fixedAccumulator_, kFixedDeltaTime);
      break;
    }
    ++steps;
    fixedAccumulator_ -= kFixedDeltaTime;
    fixedTime_ += kFixedDeltaTime;
    inFixedStep_ = true;
    RunPendingStarts();
    auto snapshot = behaviours_;
    for (Component* c : snapshot)
      if (c->IsAlive() && c->started_ && c->enableCalled_)
        Invoke(*c, &Component::FixedUpdate, "FixedUpdate");
    inFixedStep_ = false;
  }
  if (fixedAccumulator_ < 0) fixedAccumulator_ = 0;
}

void Engine::RunUpdates() {
  RunPendingStarts();
  auto snapshot = behaviours_;
  for (Component* c : snapshot)
    if (c->IsAlive() && c->started_ && c->enableCalled_) Invoke(*c, &Component::Update, "Update");
}

std::vector<GameObject*> Engine::AllObjects(bool includeInactive) const {
  std::vector<GameObject*> out;
  std::vector<GameObject*> stack;
  for (const auto* scene : scenes_->ScenesInOrder()) {
    for (auto it = scene->roots.rbegin(); it != scene->roots.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
      GameObject* o = stack.back();
      stack.pop_back();
      if (!o->IsAlive() || (!includeInactive && !o->activeInHierarchy_)) continue;
      out.push_back(o);
      for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
  }
  return out;
}

}  // namespace engine
