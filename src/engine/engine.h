#pragma once
// Engine: the frame loop, the clock's frame times, and the owner of every object, component,
// routine and scene. One engine is current at a time (the constructor installs it, the
// destructor tears every object down with OnDisable/OnDestroy and uninstalls it).
//
// One Tick is one frame, in this order:
//   1. I/O pumps (AddPump), e.g. the HTTP and WebSocket layers;
//   2. due timers (AddTimer), then the main-thread dispatcher (task continuations, Post);
//   3. fixed steps: 0.02 s each, accumulated on scaled time, at most kMaxFixedStepsPerFrame per
//      frame (a longer backlog is dropped); FixedUpdate on started components;
//   4. input: the keyboard and pointer queue becomes this frame's input, then the input hooks
//      (AddInputHook), e.g. the UI event system;
//   5. pending Start calls, then Update (by execution order, then order of adding);
//   6. routines whose wait has ended;
//   7. end-of-frame destruction (OnDisable, OnDestroy), then memory of torn-down objects is freed.
// Frame times: unscaled time is the clock's Now() since the engine was made; the scaled delta is
// the unscaled delta capped at kMaximumDeltaTime times timeScale. The first frame's delta runs
// from the engine's creation; a clock that answers an earlier time than before does not move the
// frame times back.
// Errors: anything thrown (a std::exception or not) by a pump, timer, posted work, input hook,
// lifecycle method, routine, wait predicate or cancellation callback is logged as an error line
// and the frame goes on; nothing escapes Tick.
// Update and FixedUpdate: a component whose type does not override one of them is found out the
// first time the engine calls it and is not visited for it again (an override must not call the
// base Component::Update or FixedUpdate).
// Teardown: the destructor tears every object down, scene by scene, also objects and scenes that
// OnDestroy creates or loads meanwhile; a task suspended on a completion source that only its
// own frame holds (it can never resume) is destroyed.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/component.h"
#include "engine/dispatcher.h"
#include "engine/game_object.h"
#include "engine/routine.h"
#include "engine/scene.h"

namespace engine {

class SceneManager;

// Removes its hook when reset or destroyed. Safe to outlive the engine.
class [[nodiscard]] HookRegistration {
 public:
  HookRegistration() = default;
  HookRegistration(std::weak_ptr<void> list, std::uint64_t id,
                   void (*remove)(const std::shared_ptr<void>&, std::uint64_t))
      : list_(std::move(list)), id_(id), remove_(remove) {}
  HookRegistration(HookRegistration&& other) noexcept { *this = std::move(other); }
  HookRegistration& operator=(HookRegistration&& other) noexcept;
  HookRegistration(const HookRegistration&) = delete;
  HookRegistration& operator=(const HookRegistration&) = delete;
  ~HookRegistration() { Reset(); }
  void Reset();
  explicit operator bool() const { return !list_.expired(); }

 private:
  std::weak_ptr<void> list_;
  std::uint64_t id_ = 0;
  void (*remove_)(const std::shared_ptr<void>&, std::uint64_t) = nullptr;
};

class Engine {
 public:
  static constexpr double kFixedDeltaTime = 0.02;
  static constexpr double kMaximumDeltaTime = 1.0 / 3.0;
  static constexpr int kMaxFixedStepsPerFrame = 17;

  explicit Engine(Clock& clock);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The current engine; Current() throws std::logic_error when there is none.
  static Engine& Current();
  static Engine* TryCurrent();

  // Runs one frame. Throws std::logic_error when called from inside a frame.
  void Tick();

  // Frame times (seconds).
  double unscaledTime() const { return unscaledTime_; }
  double unscaledDeltaTime() const { return unscaledDelta_; }
  double time() const { return time_; }
  double deltaTime() const { return inFixedStep_ ? kFixedDeltaTime : delta_; }
  double fixedTime() const { return fixedTime_; }
  double fixedDeltaTime() const { return kFixedDeltaTime; }
  double timeScale() const { return timeScale_; }
  void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
  std::int64_t frameCount() const { return frameCount_; }
  // The clock now, not the frame's time.
  double realtimeSinceStartup() const { return clock_.Now() - origin_; }
  UtcTime UtcNow() const { return clock_.UtcNow(); }
  Clock& clock() const { return clock_; }

  HookRegistration AddPump(std::function<void()> pump);
  HookRegistration AddInputHook(std::function<void()> hook);
  Dispatcher& dispatcher() { return dispatcher_; }
  void Post(std::function<void()> work) { dispatcher_.Post(std::move(work)); }

  // Runs `callback` in the dispatcher step of the first frame whose unscaled time has reached
  // now + seconds. Timers due in the same frame run in order of due time, then of adding.
  using TimerId = std::uint64_t;
  TimerId AddTimer(double seconds, std::function<void()> callback);
  void CancelTimer(TimerId id);

  SceneManager& sceneManager() { return *scenes_; }

  // True when the next frame has work to do at once: work posted to the dispatcher, a timer due
  // by the clock now, or a RequestPromptFrame since the last frame began. A program's frame loop
  // (FramePacer) starts such a frame without waiting out the frame period.
  bool HasReadyWork() const;
  // Asks for the next frame to come at once: a layer calls it when its pump has work for that
  // frame (a file to open, a result to report). Cleared when a frame begins.
  void RequestPromptFrame() { promptFrameRequested_ = true; }

  // State that a layer built on the engine keeps per engine (the UI's screen size, input queue,
  // ...): one T per engine, made on first use, destroyed with the engine after its objects.
  template <class T>
  T& Extension() {
    std::shared_ptr<void>& slot = extensions_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

  // Every live object in a fixed order: loaded scenes in load order, then the objects kept
  // across loads; each scene's roots in order, depth first.
  std::vector<GameObject*> AllObjects(bool includeInactive) const;

 private:
  friend class Component;
  friend class GameObject;
  friend class SceneManager;
  friend struct SceneBuildAccess;
  friend void Destroy(Object*);
  friend void DontDestroyOnLoad(GameObject*);
  friend GameObject* Instantiate(const GameObject*, GameObject*);

  struct HookList;
  struct TimerEntry {
    std::function<void()> callback;
  };
  // A list of components visited each frame (Update or FixedUpdate), by execution order, then
  // order of adding. Components added meanwhile wait in `added` until the next visit.
  struct VisitList {
    std::vector<Component*> items;
    std::vector<Component*> added;
    bool dirty = false;  // holds dead components or ones that do not override the method
  };

  // Objects and lifecycle.
  GameObject* NewObject(std::string name, int sceneHandle);
  void AttachComponent(GameObject& object, std::unique_ptr<Component> component);
  void Sync(Component& component);
  void RefreshActivation(GameObject& root);
  void QueueDestroy(Object* object);
  void RunDestroyQueue();
  void Teardown(GameObject& root);
  void Teardown(Component& component);
  void CollectGarbage();
  void Kill(Component& component);
  void Kill(GameObject& object);
  void DetachFromParent(GameObject& root);
  void CompactLists();
  void TeardownEverything();
  void SetSceneRecursive(GameObject& object, int sceneHandle);
  bool LifecycleSuppressed() const { return suppressLifecycle_ > 0; }
  // Holds lifecycle callbacks back for a scope (building a scene or a copy), also one left by an
  // exception.
  class SuppressLifecycle {
   public:
    explicit SuppressLifecycle(Engine& engine) : engine_(engine) { ++engine_.suppressLifecycle_; }
    ~SuppressLifecycle() { --engine_.suppressLifecycle_; }
    SuppressLifecycle(const SuppressLifecycle&) = delete;
    SuppressLifecycle& operator=(const SuppressLifecycle&) = delete;

   private:
    Engine& engine_;
  };

  // Routines.
  RoutineHandle StartRoutine(Component& owner, Routine routine);
  void StopRoutine(detail::RoutineState& state);
  void Resume(detail::RoutineState& state);
  bool WaitOver(const detail::RoutineState& state) const;
  void RunRoutines();

  void RunPendingStarts();
  void RunFixedSteps();
  void RunUpdates();
  void RunTimers();
  void RunHooks(HookList& list);
  static void Merge(VisitList& list);
  void Visit(VisitList& list, void (Component::*method)(), bool Component::*skips,
             const char* what);
  static void Compact(VisitList& list, bool Component::*skips);

  static void Invoke(Component& component, void (Component::*method)(), const char* what);

  Clock& clock_;
  double origin_ = 0;
  double lastNow_ = 0;
  double unscaledTime_ = 0, unscaledDelta_ = 0, time_ = 0, delta_ = 0, fixedTime_ = 0;
  double fixedAccumulator_ = 0;
  double timeScale_ = 1;
  std::int64_t frameCount_ = 0;
  bool inFixedStep_ = false;
  bool shuttingDown_ = false;
  bool ticking_ = false;
  bool promptFrameRequested_ = false;

  std::shared_ptr<HookList> pumps_;
  std::shared_ptr<HookList> inputHooks_;
  Dispatcher dispatcher_;
  std::map<std::pair<double, TimerId>, TimerEntry> timers_;
  std::map<TimerId, double> timerDue_;

  std::vector<std::unique_ptr<GameObject>> objects_;
  VisitList updates_;
  VisitList fixedUpdates_;
  std::vector<Component*> startQueue_;
  std::vector<Object*> destroyQueue_;
  std::vector<std::unique_ptr<GameObject>> deadObjects_;
  std::vector<std::unique_ptr<Component>> deadComponents_;
  int suppressLifecycle_ = 0;
  bool garbage_ = false;  // something died or a routine ended since the last collection
  // Sibling lists that still hold torn-down objects: parents, and scenes by handle.
  std::vector<GameObject*> staleChildren_;
  std::vector<int> staleRoots_;

  std::vector<std::shared_ptr<detail::RoutineState>> routines_;

  std::unique_ptr<SceneManager> scenes_;
  std::map<std::type_index, std::shared_ptr<void>> extensions_;
};

// Every live component of type T in the loaded scenes, in the fixed order of AllObjects and, on
// each object, in order of adding. Inactive objects are skipped unless includeInactive.
template <class T>
std::vector<T*> FindObjectsByType(bool includeInactive = false) {
  std::vector<T*> out;
  for (GameObject* object : Engine::Current().AllObjects(includeInactive))
    for (const auto& c : object->components())
      if (c->IsAlive())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
  return out;
}
template <class T>
T* FindFirstObjectByType(bool includeInactive = false) {
  for (GameObject* object : Engine::Current().AllObjects(includeInactive))
    for (const auto& c : object->components())
      if (c->IsAlive())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
  return nullptr;
}

}  // namespace engine
