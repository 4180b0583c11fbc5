// Drawing: a full redraw of the demo lobby at 1280 x 720 (argument 1: with 48 game tiles), a
// frame in which nothing changed, one in which a label changes, and text layout on the installed
// font (glyphs per second), of Latin and of mixed scripts. The lobby cases fail rather than
// measure a screen that did not draw the lobby.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <string>

#include "devserver/demo/lobby_scene.h"
#include "engine/render/font_text_metrics.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "support/engine_test_support.h"

namespace {

// The demo lobby scene as the shell opens it for a signed-in player: every object of the scene,
// with the lobby root shown; the login flow is kept (the scene's references name it) but left
// inactive, since it would talk to a backend. The names are filled in as the flow would.
void LoadLobby(engine::testing::TestEngine& t) {
  auto scene = nlohmann::json::parse(devserver::DemoLobbySceneJson());
  for (auto& object : scene["objects"]) {
    const std::string name = object.value("name", "");
    if (name == "LoginFlow" || name == "LoginRoot") object["active"] = false;
    if (name == "LobbyRoot") object["active"] = true;
  }
  t.scenes().RegisterBuiltInScene("Lobby", scene.dump());
  t.scenes().LoadScene("Lobby");
  t.Step();
  for (auto* label : engine::FindObjectsByType<engine::ui::Text>()) {
    if (label->gameObject().name() == "PlayerName") label->text = "Player 1001";
    if (label->gameObject().name() == "PlayerId") label->text = "ID:player-081ab0c07265";
  }
}

// A busier lobby: 48 game tiles (a 9-slice sprite, a tinted icon, a two-line rich-text label).
void AddTiles() {
  engine::GameObject* root = engine::GameObject::Find("LobbyRoot");
  auto frame = std::make_shared<platform::Texture>(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      frame->SetPixel(
          x, y, {static_cast<std::uint8_t>(x * 8), 90, static_cast<std::uint8_t>(y * 8), 255});
  auto sprite = platform::Sprite::Create(frame);
  sprite->border = {8, 8, 8, 8};
  for (int i = 0; i < 48; ++i) {
    auto* tile = engine::GameObject::Create("Tile");
    tile->SetParent(root);
    auto* rect = tile->AddComponent<engine::ui::RectTransform>();
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
    rect->anchoredPosition = {60.0f + (i % 8) * 225.0f, 80.0f + (i / 8) * 110.0f};
    rect->sizeDelta = {210, 100};
    auto* image = tile->AddComponent<engine::ui::Image>();
    image->sprite = sprite;
    image->type = engine::ui::ImageType::Sliced;
    auto* label = engine::GameObject::Create("TileLabel");
    label->SetParent(tile);
    label->AddComponent<engine::ui::RectTransform>()->Stretch();
    auto* text = label->AddComponent<engine::ui::RichText>();
    text->text = "<b>Teen Patti " + std::to_string(i) + "</b>\n<color=#FFD040>₹" +
                 std::to_string(100 * (i + 1)) + "</color> to win";
    text->fontSize = 24;
    text->alignment = engine::ui::TextAnchor::MiddleCenter;
  }
}

struct LobbyBench {
  explicit LobbyBench(bool busy = false) {
    engine::ui::TextMetrics::SetDefault(&metrics);
    engine::ui::Screen::SetSize(1280, 720);
    LoadLobby(t);
    if (busy) AddTiles();
    renderer.Render();
  }
  // Why the figures would not be the lobby's (empty when the lobby was drawn).
  std::string NotTheLobby() const {
    if (!engine::GameObject::Find("LobbyRoot")) return "the lobby scene did not load";
    if (renderer.drawList().items.size() < 20) return "the lobby drew almost nothing";
    return {};
  }
  ~LobbyBench() { engine::ui::TextMetrics::SetDefault(nullptr); }
  engine::render::FontTextMetrics metrics;
  engine::testing::TestEngine t;
  engine::render::Renderer renderer;
};

void BM_LobbyFullRedraw(benchmark::State& state) {
  LobbyBench bench(state.range(0) != 0);
  if (const std::string why = bench.NotTheLobby(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    bench.renderer.Invalidate();
    bench.renderer.Render();
  }
  state.counters["items"] = static_cast<double>(bench.renderer.drawList().items.size());
  state.SetLabel("1280x720, layout + draw list + paint");
}
BENCHMARK(BM_LobbyFullRedraw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LobbyUnchangedFrame(benchmark::State& state) {
  LobbyBench bench(state.range(0) != 0);
  if (const std::string why = bench.NotTheLobby(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(bench.renderer.Render());
  state.SetLabel("layout + draw list, nothing painted");
}
BENCHMARK(BM_LobbyUnchangedFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A frame in which one lobby label changes: what a partial repaint costs.
void BM_LobbyOneLabelChanges(benchmark::State& state) {
  LobbyBench bench;
  if (const std::string why = bench.NotTheLobby(); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  engine::ui::Text* name = nullptr;
  for (auto* label : engine::FindObjectsByType<engine::ui::Text>())
    if (label->gameObject().name() == "PlayerName") name = label;
  if (!name) {
    state.SkipWithError("the lobby has no player name label");
    return;
  }
  int n = 0;
  for (auto _ : state) {
    name->text = "Player " + std::to_string(1000 + (++n % 50));
    benchmark::DoNotOptimize(bench.renderer.Render());
  }
  state.SetLabel("one label's repaint");
}
BENCHMARK(BM_LobbyOneLabelChanges)->Unit(benchmark::kMicrosecond);

// Lays `text` out again and again, wrapped at 600 pixels in a box `height` high, on the real font;
// counts glyphs per second.
void MeasureLayout(benchmark::State& state, const std::string& text, float height) {
  engine::render::FontTextMetrics metrics;
  const auto chars = engine::ui::ParseMarkup(text, false);
  const engine::ui::TextLayoutSettings settings{
      28, {600, height}, true, engine::ui::TextAnchor::UpperLeft};
  for (auto _ : state) {
    auto layout = engine::ui::LayoutText(chars, settings, metrics);
    benchmark::DoNotOptimize(layout.glyphs.data());
  }
  state.counters["glyphs_per_second"] = benchmark::Counter(
      static_cast<double>(chars.size()) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

void BM_TextLayoutRealFont(benchmark::State& state) {
  std::string text;
  while (text.size() < 2000) text += "Win ₹500 today at the Mervalo tables, AV WA To kerning. ";
  MeasureLayout(state, text, 2000);
}
BENCHMARK(BM_TextLayoutRealFont)->Unit(benchmark::kMicrosecond);

// One paragraph of mixed scripts and directions (Devanagari, Hebrew, Arabic, Tamil, Latin),
// argument characters long, wrapped into many lines: the cost per glyph stays flat as it grows.
void BM_TextLayoutMixedScripts(benchmark::State& state) {
  std::string text;
  while (engine::ui::DecodeUtf8(text).size() < static_cast<std::size_t>(state.range(0)))
    text += "Player अमित wins ₹500, שלום and مرحبا بك at table வணக்கம் 7. ";
  MeasureLayout(state, text, 100000);
}
BENCHMARK(BM_TextLayoutMixedScripts)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

// Looking up 2,000 characters no loaded face has seen (CJK and private-use ones, which force a
// walk down the fallback chain), on a fresh library each time.
void BM_FallbackLookupOfUnseenCharacters(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::make_unique<engine::render::FontLibrary>();
    fonts->Resolve(0xF8FE, false, false);  // reads the chain, as the first odd character does
    state.ResumeTiming();
    for (char32_t c = 0x4E00; c < 0x4E00 + 1000; ++c)
      benchmark::DoNotOptimize(fonts->Resolve(c, false, false));
    for (char32_t c = 0xE000; c < 0xE000 + 1000; ++c)
      benchmark::DoNotOptimize(fonts->Resolve(c, false, false));
    state.PauseTiming();
    fonts.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_FallbackLookupOfUnseenCharacters)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
