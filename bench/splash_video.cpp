// The splash video's costs at 1280 x 720: one engine frame while the .y4m player shows a 30 fps
// video into the splash's 1280 x 720 target (the shell holds 60 fps while this stays well under
// 16.7 ms; every other frame converts a new video frame), and the conversion of one frame alone.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/linux/yuv_frame_converter.h"
#include "platform/video.h"
#include "support/engine_test_support.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720, kFrames = 30;

// A 4:2:0 clip whose frames differ (a moving gradient), so every shown frame is converted.
std::string WriteClip() {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("mervalo-bench-splash-" + std::to_string(::getpid()) + ".y4m");
  std::ofstream out(path, std::ios::binary);
  out << "YUV4MPEG2 W" << kWidth << " H" << kHeight << " F30:1 Ip A1:1 C420jpeg\n";
  std::string luma(static_cast<std::size_t>(kWidth) * kHeight, '\0');
  std::string chroma(static_cast<std::size_t>(kWidth / 2) * (kHeight / 2), '\0');
  for (int f = 0; f < kFrames; ++f) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x)
        luma[static_cast<std::size_t>(y) * kWidth + x] = static_cast<char>(x + y + f * 8);
    }
    for (std::size_t i = 0; i < chroma.size(); ++i) chroma[i] = static_cast<char>(i * 7 + f);
    out << "FRAME\n" << luma << chroma << chroma;
  }
  return path;
}

void BM_SplashPlayerFrame(benchmark::State& state) {
  const std::string path = WriteClip();
  engine::testing::TestEngine t;
  auto player = platform::VideoPlayback::Default().CreatePlayer();
  player->url = path;
  player->isLooping = true;
  player->targetTexture = std::make_shared<platform::RenderTarget>(kWidth, kHeight);
  player->Play();
  t.Step();
  if (!player->IsPlaying()) state.SkipWithError("the clip did not start");
  for (auto _ : state) t.Step(1.0 / 60.0);
  state.SetLabel("time per 60 fps engine frame, 30 fps video");
  player.reset();
  std::filesystem::remove(path);
}
BENCHMARK(BM_SplashPlayerFrame)->Unit(benchmark::kMillisecond);

// One 4:2:0 frame of the given size converted to RGBA at the splash's 1280 x 720, on one core.
void BM_YuvToRgbaDisplaySize(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  platform::YuvFrameConverter converter(width, height, platform::YuvLayout::C420,
                                        platform::YuvRange::Limited, kWidth, kHeight);
  std::vector<std::uint8_t> planes(converter.FrameBytes());
  for (std::size_t i = 0; i < planes.size(); ++i) planes[i] = static_cast<std::uint8_t>(i * 13);
  std::vector<platform::Color32> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (auto _ : state) {
    converter.Convert(planes.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_YuvToRgbaDisplaySize)
    ->Args({kWidth, kHeight})
    ->Args({640, 360})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond);

// Opening a clip of 1,000,000 one-pixel frames (7 MB): the player indexes every frame before the
// first is shown, in time proportional to the file.
void BM_OpenClipOfTinyFrames(benchmark::State& state) {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("mervalo-bench-tiny-" + std::to_string(::getpid()) + ".y4m");
  {
    std::ofstream out(path, std::ios::binary);
    out << "YUV4MPEG2 W1 H1 F30:1 Cmono\n";
    for (int i = 0; i < 1'000'000; ++i) out << "FRAME\n\x80";
  }
  engine::testing::TestEngine t;
  for (auto _ : state) {
    auto player = platform::VideoPlayback::Default().CreatePlayer();
    player->url = path;
    player->Prepare();
    t.Step();
    if (!player->IsPrepared()) state.SkipWithError("the clip did not open");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_OpenClipOfTinyFrames)->Unit(benchmark::kMillisecond);

}  // namespace
