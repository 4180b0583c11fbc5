// Avatar image costs: refusing an oversized image from its header (it must not decode or
// allocate pixels), decoding a small PNG data URL, and encoding a large texture as a scaled JPEG
// data URL.

#include <benchmark/benchmark.h>

#include "game_services/MervaloAvatarUtility.h"
#include "support/ui_png_writer.h"

namespace {

using Mervalo::Client::UI::MervaloAvatarUtility;

void BM_RefuseOversizedPng(benchmark::State& state) {
  const auto bytes = testsupport::PngHeaderOnly(60000, 60000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MervaloAvatarUtility::CreateSpriteFromBytes(bytes, "x"));
  }
}
BENCHMARK(BM_RefuseOversizedPng);

void BM_SpriteFromSmallPngDataUrl(benchmark::State& state) {
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 200);
  const std::string url =
      "data:image/png;base64," + testsupport::ToBase64(testsupport::MakePng(64, 64, rgba));
  for (auto _ : state) {
    std::shared_ptr<platform::Sprite> sprite;
    benchmark::DoNotOptimize(MervaloAvatarUtility::TryCreateSpriteFromDataUrl(url, sprite));
  }
}
BENCHMARK(BM_SpriteFromSmallPngDataUrl);

void BM_EncodeScaledJpegDataUrl(benchmark::State& state) {
  auto texture = std::make_shared<platform::Texture>(1000, 750);
  for (auto _ : state) {
    benchmark::DoNotOptimize(MervaloAvatarUtility::EncodeTextureAsDataUrl(texture, 512, 80));
  }
}
BENCHMARK(BM_EncodeScaledJpegDataUrl)->Unit(benchmark::kMillisecond);

}  // namespace
