// Decoding character references in texts from 16 KiB to 16 MiB in steps of about ten: ordinary
// announcement text with references, and hostile text (only '&', references that never close).
// The "per_byte" time must stay flat: the decoder is linear in the text's length.

#include <benchmark/benchmark.h>

#include <string>

#include "base/html_entities.h"

namespace {

std::string Repeat(std::string_view piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes) text += piece;
  return text;
}

void Decode(benchmark::State& state, std::string_view piece) {
  const std::string text = Repeat(piece, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(platform::Html::DecodeCharacterReferences(text));
  state.counters["per_byte"] = benchmark::Counter(
      static_cast<double>(text.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeAnnouncements(benchmark::State& state) {
  Decode(state, "[Ann &amp; Bo] won [&#8377;500] in [Teen&nbsp;Patti] &hearts; &#x2605; ");
}
void BM_DecodeOnlyAmpersands(benchmark::State& state) { Decode(state, "&"); }
void BM_DecodeUnclosedReferences(benchmark::State& state) { Decode(state, "&#x1F600&amp"); }

#define MERVALO_BENCH_SIZES \
  Arg(16 << 10)->Arg(160 << 10)->Arg(1600 << 10)->Arg(16 << 20)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_DecodeAnnouncements)->MERVALO_BENCH_SIZES;
BENCHMARK(BM_DecodeOnlyAmpersands)->MERVALO_BENCH_SIZES;
BENCHMARK(BM_DecodeUnclosedReferences)->MERVALO_BENCH_SIZES;

}  // namespace
