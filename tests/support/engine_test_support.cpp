/*
 * Drives an Engine by hand: a frame runs when a test advances the manual clock.
 */
#include "engine_test_support.h"

namespace engine::testing {

TestEngine::TestEngine() : engine_(std::make_unique<Engine>(clock_)) {
  Application::ResetSettings();
}

TestEngine::~TestEngine() {
  // The engine goes first, so teardown code still sees the settings the test made.
  engine_.reset();
  Application::ResetSettings();
}

void TestEngine::Step(double seconds) {
  clock_.Advance(seconds);
  engine_->Tick();
}

void TestEngine::StepFrames(int frames, double seconds) {
  for (int i = 0; i < frames; ++i) Step(seconds);
}

bool TestEngine::RunUntil(const std::function<bool()>& done, int maxFrames, double seconds) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    Step(seconds);
  }
  return done();
}

}  // namespace engine::testing
