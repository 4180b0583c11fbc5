#pragma once
// TestEngine: an Engine on a ManualClock for tests. It becomes the current engine while it lives
// and tears everything down when destroyed. Tests never sleep: they step the clock.
//
//   engine::testing::TestEngine t;
//   auto* go = engine::GameObject::Create("Probe");
//   t.Step(0.5);                 // advance the clock 0.5 s, then run one frame
//   t.RunUntil([&] { return done; });

#include <functional>

#include "engine/application.h"
#include "engine/clock.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace engine::testing {

class TestEngine {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  TestEngine();
  ~TestEngine();
  TestEngine(const TestEngine&) = delete;
  TestEngine& operator=(const TestEngine&) = delete;

  Engine& engine() { return *engine_; }
  ManualClock& clock() { return clock_; }
  SceneManager& scenes() { return engine_->sceneManager(); }

  // Advances the clock by `seconds`, then runs one frame.
  void Step(double seconds = kFrame);
  void StepFrames(int frames, double seconds = kFrame);
  // Runs frames of `seconds` until `done` answers true (checked before each frame). Answers false
  // when it is still false after `maxFrames` frames.
  bool RunUntil(const std::function<bool()>& done, int maxFrames = 10000, double seconds = kFrame);

 private:
  ManualClock clock_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace engine::testing
