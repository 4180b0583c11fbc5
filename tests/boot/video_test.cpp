// The Linux .y4m player: frames decoded into the render target at the file's rate on the engine
// clock, the end of the video, and the errors of bad files.

#include <fstream>

#include "boot/boot_test_support.h"

namespace boottest {
namespace {

// A 4x2 4:2:0 file at 10 frames per second whose frame i has luma 40 * (i + 1) and neutral
// chroma (a grey level that grows).
std::string GreyY4m(int frames, const std::string& colourTag = "C420jpeg") {
  std::string text = "YUV4MPEG2 W4 H2 F10:1 Ip A1:1 " + colourTag + "\n";
  for (int i = 0; i < frames; ++i) {
    text += "FRAME\n";
    text += std::string(8, static_cast<char>(40 * (i + 1)));
    text += std::string(4, static_cast<char>(128));
  }
  return text;
}

class VideoTest : public BootFixture {
 protected:
  std::unique_ptr<platform::VideoPlayer> Open(const std::string& bytes) {
    const std::string path = readOnly.File("clip.y4m");
    std::ofstream(path, std::ios::binary) << bytes;
    auto player = platform::VideoPlayback::Default().CreatePlayer();
    player->url = path;
    player->targetTexture = target;
    player->ErrorReceived.Add(
        [this](platform::VideoPlayer&, const std::string& message) { errors.push_back(message); });
    return player;
  }

  std::shared_ptr<platform::RenderTarget> target = std::make_shared<platform::RenderTarget>(8, 4);
  std::vector<std::string> errors;
};

TEST_F(VideoTest, PlaysFramesAtTheFileRateAndStopsAfterTheLast) {
  auto player = Open(GreyY4m(3));
  player->Prepare();
  EXPECT_FALSE(player->IsPrepared());  // never inside the call
  t.Step(0.01);
  ASSERT_TRUE(player->IsPrepared());
  EXPECT_EQ(target->GetPixel(0, 0), (platform::Color32{40, 40, 40, 255}));
  player->Play();
  EXPECT_TRUE(player->IsPlaying());
  t.Step(0.15);  // frame 1 is due at 0.1 s
  EXPECT_EQ(target->GetPixel(3, 1).r, 80);
  t.Step(0.3);  // past the third frame's end at 0.3 s
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(target->GetPixel(0, 0).r, 120);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VideoTest, BadFilesReportAnErrorFromTheFrameLoop) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* error;
  } cases[] = {
      {"not y4m", "RIFF....", "Not a YUV4MPEG2 file."},
      {"no frames", GreyY4m(0), "The video has no frames."},
      {"truncated frame", GreyY4m(2).substr(0, GreyY4m(2).size() - 3), "Truncated frame."},
      {"10-bit colour", GreyY4m(1, "C420p10"), "Unsupported colour space 420p10."},
      {"huge frame", "YUV4MPEG2 W5000 H2 F10:1\nFRAME\n", "Frame size missing or too large."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors.clear();
    auto player = Open(c.bytes);
    player->Play();
    EXPECT_TRUE(errors.empty());
    t.Step();
    EXPECT_EQ(errors, std::vector<std::string>{c.error});
    EXPECT_FALSE(player->IsPrepared());
    EXPECT_FALSE(player->IsPlaying());
  }
}

TEST_F(VideoTest, AMissingFileIsAnError) {
  auto player = platform::VideoPlayback::Default().CreatePlayer();
  player->url = readOnly.File("missing.y4m");
  std::string error;
  player->ErrorReceived.Add([&](platform::VideoPlayer&, const std::string& m) { error = m; });
  player->Prepare();
  t.Step();
  EXPECT_EQ(error, "Cannot open video file.");
}

}  // namespace
}  // namespace boottest
