// Screenshots: one per settled state, in order, and one at exit.

#include "engine/render/screenshot_recorder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/ui/graphic.h"
#include "support/ui_test_support.h"

namespace engine::render {
namespace {

// Feeds the recorder a made-up clock and a state name that changes between runs of frames, then
// checks the names, order and PNG signatures of the files it lists. A state must last 0.05 s to be
// written, and the closing shot takes the next number.
TEST(ScreenshotRecorderTest, WritesOneNumberedPngPerSettledStateAndOneAtExit) {
  engine::testing::TestEngine t;
  engine::testing::UiTestScene ui(t, 64, 32);
  ui.AddStretched("Fill", ui.canvas())->AddComponent<ui::Image>()->color = {0, 0, 1, 1};
  Renderer renderer;
  renderer.Render();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("screenshots_test_" + std::to_string(::getpid())) / "nested";
  std::string state = "splash";
  ScreenshotRecorder recorder(
      dir.string(), [&] { return state; }, 0.05);
  double now = 0;
  // The clock runs on between calls; ten frames span 0.09 s, three only 0.02 s.
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i, now += 0.01) recorder.OnFrame(renderer, now);
  };
  frames(10);            // splash settles
  state = "loading-25";  // shown for 0.03 s only: not settled
  frames(3);
  state = "login/../x y";  // odd characters are replaced
  frames(10);
  state = "splash";  // back to an earlier state: a new shot
  frames(10);
  recorder.WriteFinal(renderer);
  const std::vector<std::string> expected = {"001-splash.png", "002-login----x-y.png",
                                             "003-splash.png", "004-exit-splash.png"};
  // Stops here on a mismatch, since the loop indexes both lists.
  ASSERT_EQ(recorder.written().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::filesystem::path(recorder.written()[i]).filename(), expected[i]);
    std::ifstream file(recorder.written()[i], std::ios::binary);
    char signature[8] = {};
    file.read(signature, 8);
    EXPECT_EQ(std::string(signature, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  }
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace engine::render
