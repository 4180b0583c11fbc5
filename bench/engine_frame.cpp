// One engine frame with 1,000 objects, each with an updating component and a running routine.

#include <benchmark/benchmark.h>

#include "engine/routine.h"
#include "support/engine_test_support.h"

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

void BM_EngineFrame(benchmark::State& state) {
  engine::testing::TestEngine t;
  const int objects = static_cast<int>(state.range(0));
  for (int i = 0; i < objects; ++i) engine::GameObject::Create("Spinner")->AddComponent<Spinner>();
  t.Step();  // Start runs, routines begin
  for (auto _ : state) t.Step(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations() * objects);
  state.SetLabel("time per frame");
}
BENCHMARK(BM_EngineFrame)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
