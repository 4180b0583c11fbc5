// What drawing costs as scenes grow in the wrong direction: a card from a large sprite sheet
// whose tint fades (the sheet's size must not count), a tint change on a sprite of a huge
// texture, and frames of many nested images (the cost must follow the number of elements, not
// their depth).

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "support/engine_test_support.h"

namespace {

using engine::ui::Vector2;

engine::GameObject* Root() {
  auto* root = engine::GameObject::Create("Canvas");
  root->AddComponent<engine::ui::RectTransform>();
  root->AddComponent<engine::ui::Canvas>();
  return root;
}

engine::ui::Image* AddImage(engine::GameObject* parent, Vector2 position, Vector2 size) {
  auto* o = engine::GameObject::Create("Image");
  o->SetParent(parent);
  auto* rect = o->AddComponent<engine::ui::RectTransform>();
  rect->anchorMin = rect->anchorMax = {0, 0};
  rect->pivot = {0, 0};
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return o->AddComponent<engine::ui::Image>();
}

std::shared_ptr<platform::Texture> Sheet(int side) {
  auto texture = std::make_shared<platform::Texture>(side, side);
  std::vector<platform::Color32> pixels(static_cast<std::size_t>(side) * side);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i >> 5), 200, 255};
  texture->SetPixels(std::move(pixels));
  return texture;
}

// A 180 x 250 card from a sheet of range(0) x range(0) pixels, its tint fading a step a frame.
void BM_FadingCardFromSheet(benchmark::State& state) {
  engine::testing::TestEngine t;
  engine::ui::Screen::SetSize(1280, 720);
  const int side = static_cast<int>(state.range(0));
  auto card = std::make_shared<platform::Sprite>(
      Sheet(side), platform::PixelRect{static_cast<float>(side / 2), 0, 180, 250}, 0.5f, 0.5f, 100);
  auto* image = AddImage(Root(), {500, 200}, {180, 250});
  image->sprite = card;
  engine::render::Renderer renderer;
  renderer.Render();
  int step = 0;
  for (auto _ : state) {
    const float v = 0.5f + 0.5f * static_cast<float>(++step % 64) / 64;
    image->color = {v, v, v, 1};
    benchmark::DoNotOptimize(renderer.Render());
  }
  state.counters["converted_px_per_frame"] =
      benchmark::Counter(static_cast<double>(renderer.convertedPixels()) /
                         static_cast<double>(state.iterations() + 1));
  state.SetLabel("1280x720, one card, tint changes each frame");
}
BENCHMARK(BM_FadingCardFromSheet)->Arg(2048)->Arg(4096)->Unit(benchmark::kMillisecond);

// range(0) images in chains of range(1) nested images each (5,000 at depths 10 to 5,000); each
// frame the deepest image of one chain changes colour.
void BM_NestedImagesFrame(benchmark::State& state) {
  engine::testing::TestEngine t;
  engine::ui::Screen::SetSize(1280, 720);
  const int count = static_cast<int>(state.range(0)), depth = static_cast<int>(state.range(1));
  engine::GameObject* root = Root();
  engine::ui::Image* deepest = nullptr;
  for (int chain = 0; chain < count / depth; ++chain) {
    engine::GameObject* parent = root;
    Vector2 at{static_cast<float>(chain % 40) * 30, static_cast<float>(chain / 40) * 6};
    for (int i = 0; i < depth; ++i) {
      engine::ui::Image* image = AddImage(parent, at, {6, 6});
      image->color = {0.2f, static_cast<float>(i % 10) / 10, 0.6f, 1};
      parent = &image->gameObject();
      at = {0.2f, 0.1f};  // each child a little up and right of its parent
      deepest = image;
    }
  }
  engine::render::Renderer renderer;
  renderer.Render();
  int n = 0;
  for (auto _ : state) {
    deepest->color = {(++n % 2) ? 1.0f : 0.0f, 0, 0, 1};
    benchmark::DoNotOptimize(renderer.Render());
  }
  state.counters["items"] = static_cast<double>(renderer.drawList().items.size());
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(count),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel("layout + draw list + one small repaint");
}
BENCHMARK(BM_NestedImagesFrame)
    ->Args({5000, 10})
    ->Args({5000, 100})
    ->Args({5000, 1000})
    ->Args({5000, 5000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
