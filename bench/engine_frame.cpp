// Engine frames and teardown at scale: a frame of objects that each have an Update and a running
// routine, an empty frame, a frame of components without an Update (they should cost nothing),
// and destroying or unloading many objects at once (linear in their number).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "engine/routine.h"
#include "support/engine_test_support.h"

// Every allocation of the process, counted, to show that a frame allocates nothing.
std::atomic<long> allocations{0};

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // both sides are malloc and free here
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

class Spinner final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Bench.Spinner"; }
  double angle = 0;
  int ticks = 0;

  engine::Routine Count() {
    while (true) {
      ++ticks;
      co_await engine::NextFrame();
    }
  }

 protected:
  void Start() override { StartRoutine(Count()); }
  void Update() override { angle += 90.0 * engine::Engine::Current().deltaTime(); }
};

class Idle final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Bench.Idle"; }
  int value = 0;
};

// Time per object, next to the time per frame.
void PerObject(benchmark::State& state, int objects) {
  state.counters["per_object"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * objects,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Allocations per frame while the loop ran.
class CountAllocations {
 public:
  explicit CountAllocations(benchmark::State& state) : state_(state), start_(allocations.load()) {}
  ~CountAllocations() {
    state_.counters["allocs_per_frame"] =
        benchmark::Counter(static_cast<double>(allocations.load() - start_) /
                           static_cast<double>(state_.iterations()));
  }

 private:
  benchmark::State& state_;
  long start_;
};

void BM_EngineFrame(benchmark::State& state) {
  engine::testing::TestEngine t;
  const int objects = static_cast<int>(state.range(0));
  for (int i = 0; i < objects; ++i) engine::GameObject::Create("Spinner")->AddComponent<Spinner>();
  t.StepFrames(2);  // Start runs, routines begin, lists settle
  {
    CountAllocations count(state);
    for (auto _ : state) t.Step(1.0 / 60.0);
  }
  PerObject(state, objects);
  state.SetLabel("time per frame");
}
BENCHMARK(BM_EngineFrame)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_EngineFrameEmpty(benchmark::State& state) {
  engine::testing::TestEngine t;
  t.Step();
  {
    CountAllocations count(state);
    for (auto _ : state) t.Step(1.0 / 60.0);
  }
  state.SetLabel("time per frame");
}
BENCHMARK(BM_EngineFrameEmpty)->Unit(benchmark::kNanosecond);

void BM_EngineFrameWithoutUpdates(benchmark::State& state) {
  engine::testing::TestEngine t;
  const int objects = static_cast<int>(state.range(0));
  for (int i = 0; i < objects; ++i) engine::GameObject::Create("Idle")->AddComponent<Idle>();
  t.StepFrames(2);
  {
    CountAllocations count(state);
    for (auto _ : state) t.Step(1.0 / 60.0);
  }
  PerObject(state, objects);
  state.SetLabel("time per frame");
}
BENCHMARK(BM_EngineFrameWithoutUpdates)->Arg(100000)->Unit(benchmark::kMicrosecond);

std::vector<engine::GameObject*> CreateRoots(int count) {
  std::vector<engine::GameObject*> roots;
  roots.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto* o = engine::GameObject::Create("Root");
    o->AddComponent<Idle>();
    roots.push_back(o);
  }
  return roots;
}

// Destroy() on every root, then the frame that tears them down.
void BM_DestroyRoots(benchmark::State& state) {
  engine::testing::TestEngine t;
  const int objects = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto roots = CreateRoots(objects);
    t.Step();
    state.ResumeTiming();
    for (auto* o : roots) engine::Destroy(o);
    t.Step();
  }
  PerObject(state, objects);
}
BENCHMARK(BM_DestroyRoots)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Destroy() on every child of one parent.
void BM_DestroyChildren(benchmark::State& state) {
  engine::testing::TestEngine t;
  const int objects = static_cast<int>(state.range(0));
  auto* parent = engine::GameObject::Create("Parent");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<engine::GameObject*> children;
    for (int i = 0; i < objects; ++i) {
      auto* o = engine::GameObject::Create("Child");
      o->SetParent(parent);
      children.push_back(o);
    }
    t.Step();
    state.ResumeTiming();
    for (auto* o : children) engine::Destroy(o);
    t.Step();
  }
  PerObject(state, objects);
}
BENCHMARK(BM_DestroyChildren)->Arg(100000)->Unit(benchmark::kMillisecond);

// A single load of an empty scene unloads the scene holding every object.
void BM_UnloadScene(benchmark::State& state) {
  engine::testing::TestEngine t;
  const int objects = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    (void)CreateRoots(objects);
    t.Step();
    state.ResumeTiming();
    t.scenes().LoadSceneFromDescription("Next", "{}");
    t.Step();
  }
  PerObject(state, objects);
}
BENCHMARK(BM_UnloadScene)->Arg(40000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Engine teardown with every object still loaded.
void BM_EngineTeardown(benchmark::State& state) {
  const int objects = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    auto t = std::make_unique<engine::testing::TestEngine>();
    (void)CreateRoots(objects);
    t->Step();
    state.ResumeTiming();
    t.reset();
  }
  PerObject(state, objects);
}
BENCHMARK(BM_EngineTeardown)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
