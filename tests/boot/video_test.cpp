// The Linux .y4m player: frames decoded into the render target at the file's rate on the engine
// clock, the end of the video, and the errors of bad files.

#include <algorithm>
#include <cmath>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "boot/boot_test_support.h"

namespace boottest {
namespace {

// A 4x2 4:2:0 file at 10 frames per second whose frame i has luma 40 * (i + 1) and neutral
// chroma (a grey level that grows; limited range, so 40, 80, 120 show as 28, 75, 121).
std::string GreyY4m(int frames, const std::string& colourTag = "C420jpeg") {
  std::string text = "YUV4MPEG2 W4 H2 F10:1 Ip A1:1 " + colourTag + "\n";
  for (int i = 0; i < frames; ++i) {
    text += "FRAME\n";
    text += std::string(8, static_cast<char>(40 * (i + 1)));
    text += std::string(4, static_cast<char>(128));
  }
  return text;
}

struct Yuv {
  int y, cb, cr;
};

// Exact BT.601 in the given range, rounded: the reference the player must meet within 1.
platform::Color32 Bt601(Yuv c, bool limited) {
  const double l = limited ? (c.y - 16) * 255.0 / 219.0 : c.y;
  const double scale = limited ? 255.0 / 224.0 : 1.0;
  const double u = (c.cb - 128) * scale, v = (c.cr - 128) * scale;
  const auto byte = [](double x) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L));
  };
  return {byte(l + 1.402 * v), byte(l - 0.344136 * u - 0.714136 * v), byte(l + 1.772 * u), 255};
}

// One frame of `colours.size()` x 2 pixels (4:4:4 or mono), or of 2 * size x 2 pixels (4:2:0,
// each colour a 2x2 block), in the given colour tag.
std::string ColourY4m(const std::vector<Yuv>& colours, const std::string& colourTag) {
  const bool c420 = colourTag.rfind("C420", 0) == 0, mono = colourTag.rfind("Cmono", 0) == 0;
  const std::size_t n = colours.size(), width = c420 ? 2 * n : n;
  std::string y, cb, cr;
  for (const Yuv& c : colours) {
    y.append(c420 ? 2 : 1, static_cast<char>(c.y));
    cb += static_cast<char>(c.cb);
    cr += static_cast<char>(c.cr);
  }
  std::string planes = y + y + cb + cr;
  if (!c420) planes = y + y + (mono ? "" : cb + cb + cr + cr);
  return "YUV4MPEG2 W" + std::to_string(width) + " H2 F10:1 " + colourTag + "\nFRAME\n" + planes;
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
  EXPECT_FALSE(player->IsPrepared());      // never inside the call
  EXPECT_TRUE(t.engine().HasReadyWork());  // the frame that opens the file need not wait
  t.Step(0.01);
  ASSERT_TRUE(player->IsPrepared());
  EXPECT_EQ(target->GetPixel(0, 0), (platform::Color32{28, 28, 28, 255}));
  player->Play();
  EXPECT_TRUE(player->IsPlaying());
  t.Step(0.15);  // frame 1 is due at 0.1 s
  EXPECT_EQ(target->GetPixel(3, 1).r, 75);
  t.Step(0.3);  // past the third frame's end at 0.3 s
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_EQ(target->GetPixel(0, 0).r, 121);
  EXPECT_TRUE(errors.empty());
}

TEST_F(VideoTest, ColoursFollowTheRangeTheHeaderNames) {
  // Black, white, BT.601 red, green and blue, and values past the limited range (they clamp).
  const std::vector<Yuv> colours = {{16, 128, 128},  {235, 128, 128}, {81, 90, 240},
                                    {145, 54, 34},   {41, 240, 110},  {0, 0, 0},
                                    {255, 255, 255}, {128, 60, 200}};
  // 4:2:0 chroma is interpolated between blocks: there every block has the same chroma.
  std::vector<Yuv> sameChroma, grey;
  for (const Yuv& c : colours) {
    sameChroma.push_back({c.y, 90, 240});
    grey.push_back({c.y, 128, 128});
  }
  struct Case {
    const char* tag;
    const std::vector<Yuv>& colours;
    bool limited;
  } cases[] = {
      {"C444", colours, true},
      {"C444 XCOLORRANGE=LIMITED", colours, true},
      {"C444 XCOLORRANGE=FULL", colours, false},
      {"C420jpeg", sameChroma, true},
      {"C420mpeg2 XCOLORRANGE=FULL", sameChroma, false},
      {"C420 XYSCSS=420 XCOLORRANGE=LIMITED", sameChroma, true},
      {"Cmono", grey, false},
      {"Cmono XCOLORRANGE=LIMITED", grey, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const bool c420 = std::string(c.tag).rfind("C420", 0) == 0;
    const int blockWidth = c420 ? 2 : 1;
    target = std::make_shared<platform::RenderTarget>(
        static_cast<int>(c.colours.size()) * blockWidth, 2);
    auto player = Open(ColourY4m(c.colours, c.tag));
    player->Prepare();
    t.Step();
    ASSERT_TRUE(player->IsPrepared());
    for (std::size_t i = 0; i < c.colours.size(); ++i) {
      const platform::Color32 want = Bt601(c.colours[i], c.limited);
      for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < blockWidth; ++x) {
          const platform::Color32 got = target->GetPixel(static_cast<int>(i) * blockWidth + x, y);
          EXPECT_NEAR(got.r, want.r, 1) << i;
          EXPECT_NEAR(got.g, want.g, 1) << i;
          EXPECT_NEAR(got.b, want.b, 1) << i;
          EXPECT_EQ(got.a, 255);
        }
      }
    }
  }
  EXPECT_TRUE(errors.empty());
}

TEST_F(VideoTest, FramesAreScaledToTheTargetAsABilinearBlitWould) {
  // A 4x2 full-range grey frame shown in 8x4, 3x3 and 1x1 targets.
  const std::vector<Yuv> levels = {{0, 128, 128}, {60, 128, 128}, {200, 128, 128}, {255, 128, 128}};
  platform::Texture frame(4, 2);
  for (int x = 0; x < 4; ++x) {
    const auto v = static_cast<std::uint8_t>(levels[static_cast<std::size_t>(x)].y);
    for (int y = 0; y < 2; ++y) frame.SetPixel(x, y, platform::Color32{v, v, v, 255});
  }
  for (auto [w, h] : {std::pair{8, 4}, {3, 3}, {1, 1}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    target = std::make_shared<platform::RenderTarget>(w, h);
    auto player = Open(ColourY4m(levels, "Cmono"));
    player->Prepare();
    t.Step();
    platform::RenderTarget blit(w, h);
    platform::RenderTarget::Blit(frame, blit);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) EXPECT_NEAR(target->GetPixel(x, y).r, blit.GetPixel(x, y).r, 1);
    }
  }
}

// Bilinear sampling of a plane (sample centres aligned, edges clamped), in double precision.
double Sample(const std::vector<int>& plane, int width, int height, double x, double y) {
  const auto at = [](double v, int size) { return std::clamp(v, 0.0, size - 1.0); };
  x = at(x, width);
  y = at(y, height);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
  const auto p = [&](int px, int py) { return plane[static_cast<std::size_t>(py * width + px)]; };
  const double fx = x - x0, fy = y - y0;
  return (p(x0, y0) * (1 - fx) + p(x1, y0) * fx) * (1 - fy) +
         (p(x0, y1) * (1 - fx) + p(x1, y1) * fx) * fy;
}

TEST_F(VideoTest, ChromaOfA420FrameIsInterpolatedAtEverySize) {
  // A 6x4 4:2:0 frame whose luma and chroma vary everywhere, shown at its own size (chroma
  // doubled) and at two other sizes, against planes sampled in double precision and exact BT.601.
  const int w = 6, h = 4, cw = 3, ch = 2;
  std::vector<int> luma, cb, cr;
  for (int i = 0; i < w * h; ++i) luma.push_back(30 + i * 8);
  for (int i = 0; i < cw * ch; ++i) {
    cb.push_back(40 + i * 35);
    cr.push_back(220 - i * 30);
  }
  std::string planes;
  for (const auto* plane : {&luma, &cb, &cr}) {
    for (int v : *plane) planes += static_cast<char>(v);
  }
  const std::string clip = "YUV4MPEG2 W6 H4 F10:1 C420jpeg\nFRAME\n" + planes;
  for (auto [tw, th] : {std::pair{6, 4}, {12, 8}, {5, 3}}) {
    SCOPED_TRACE(std::to_string(tw) + "x" + std::to_string(th));
    target = std::make_shared<platform::RenderTarget>(tw, th);
    auto player = Open(clip);
    player->Prepare();
    t.Step();
    ASSERT_TRUE(player->IsPrepared());
    for (int ty = 0; ty < th; ++ty) {
      for (int tx = 0; tx < tw; ++tx) {
        const auto at = [&](int out, int size, int source) {
          return (out + 0.5) * source / size - 0.5;
        };
        const Yuv c{
            static_cast<int>(std::lround(Sample(luma, w, h, at(tx, tw, w), at(ty, th, h)))),
            static_cast<int>(std::lround(Sample(cb, cw, ch, at(tx, tw, cw), at(ty, th, ch)))),
            static_cast<int>(std::lround(Sample(cr, cw, ch, at(tx, tw, cw), at(ty, th, ch))))};
        const platform::Color32 want = Bt601(c, true);
        // Rows are stored bottom first.
        const platform::Color32 got = target->GetPixel(tx, th - 1 - ty);
        EXPECT_NEAR(got.r, want.r, 2) << tx << "," << ty;
        EXPECT_NEAR(got.g, want.g, 2) << tx << "," << ty;
        EXPECT_NEAR(got.b, want.b, 2) << tx << "," << ty;
      }
    }
  }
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
      {"too many pixels", "YUV4MPEG2 W4096 H4096 F10:1\nFRAME\n",
       "Frame size missing or too large."},
      {"too many frames",
       "YUV4MPEG2 W1 H1 F30:1 Cmono\n" +
           [] {
             std::string frames;
             for (int i = 0; i <= 1'000'000; ++i) frames += "FRAME\n\x80";
             return frames;
           }(),
       "Too many frames."},
      {"unknown range", GreyY4m(1, "C420 XCOLORRANGE=WIDE"), "Unsupported colour range WIDE."},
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

TEST_F(VideoTest, AMissingOrNonRegularFileIsAnError) {
  // A pipe with bytes waiting (so that a player reading it would not block) and a device are no
  // video files: refused before they are opened.
  const std::string pipe = readOnly.File("pipe.y4m");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const int writer = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(writer, 0);
  const std::string clip = "YUV4MPEG2 W1 H1 Cmono\nFRAME\n\x80";
  ASSERT_EQ(::write(writer, clip.data(), clip.size()), static_cast<ssize_t>(clip.size()));
  for (const std::string& url : {readOnly.File("missing.y4m"), pipe, std::string("/dev/zero")}) {
    auto player = platform::VideoPlayback::Default().CreatePlayer();
    player->url = url;
    std::string error;
    player->ErrorReceived.Add([&](platform::VideoPlayer&, const std::string& m) { error = m; });
    player->Prepare();
    EXPECT_TRUE(t.engine().HasReadyWork()) << url;
    t.Step();
    EXPECT_EQ(error, "Cannot open video file.") << url;
    EXPECT_FALSE(player->IsPrepared()) << url;
  }
  ::close(writer);
}

}  // namespace
}  // namespace boottest
