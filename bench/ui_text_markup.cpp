// Rich-text parsing of long label texts: plain markup, and text full of '<' that closes late or
// never (announcements come from the server), which must stay linear in the text's length.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/ui/text_layout.h"

namespace {

void BM_ParseMarkupTagged(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0) / 32; ++i) text += "<b><color=#FFDD4A>[500]</color></b> won ";
  for (auto _ : state) benchmark::DoNotOptimize(engine::ui::ParseMarkup(text, true));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseMarkupTagged)->Range(1 << 10, 1 << 16)->Complexity();

void BM_ParseMarkupUnclosedBrackets(benchmark::State& state) {
  const std::string text = std::string(static_cast<std::size_t>(state.range(0)), '<') + ">";
  for (auto _ : state) benchmark::DoNotOptimize(engine::ui::ParseMarkup(text, true));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseMarkupUnclosedBrackets)->Range(1 << 10, 1 << 16)->Complexity();

void BM_ParseMarkupNoClose(benchmark::State& state) {
  std::string text;
  for (int i = 0; i < state.range(0) / 2; ++i) text += "<a";
  for (auto _ : state) benchmark::DoNotOptimize(engine::ui::ParseMarkup(text, true));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseMarkupNoClose)->Range(1 << 10, 1 << 16)->Complexity();

}  // namespace
