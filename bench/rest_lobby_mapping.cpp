// Mapping lobby answers onto LobbyResponseDto: typical answers of about 1 KB and 64 KB, and record
// arrays from 16 KiB to 16 MiB in steps of about ten, whose "per_byte" time must stay flat (the
// mapping is linear in the answer's length).

#include <benchmark/benchmark.h>

#include <string>

#include "backend/dto/LobbyDtos.h"

namespace {

std::string LobbyAnswer(std::size_t targetBytes) {
  std::string games, announcements;
  for (int i = 0; games.size() + announcements.size() < targetBytes; ++i) {
    std::string n = std::to_string(i);
    if (!games.empty()) games += ',';
    games += R"({"id":"game-)" + n + R"(","slug":"teen-patti-)" + n + R"(","name":"Teen Patti )" +
             n +
             R"(","category":"Cards","isVisible":true,"isRealtime":true,"maintenance":false,)"
             R"("moduleName":"Mervalo.Games.TeenPatti","contentVersion":"2026.12.1",)"
             R"("minClientVersion":"1.0.0","downloadSizeMb":42})";
    if (i % 4 == 0) {
      if (!announcements.empty()) announcements += ',';
      announcements += R"({"id":"ann-)" + n +
                       R"(","message":"Weekend tournament \u2605 starts Friday",)"
                       R"("accentColor":"#FFC94A","deeplink":"mervalo://lobby/teen-patti"})";
    }
  }
  return R"({"categories":["Cards","Slots","Live"],"games":[)" + games + R"(],"announcements":[)" +
         announcements + "]}";
}

void MapLobby(benchmark::State& state) {
  const std::string answer = LobbyAnswer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto lobby = platform::Json::Read<Mervalo::Client::Auth::LobbyResponseDto>(answer);
    benchmark::DoNotOptimize(lobby);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
}
BENCHMARK(MapLobby)->Arg(1024)->Arg(64 * 1024);

void MapLobbyRecordArrays(benchmark::State& state) {
  const std::string answer = LobbyAnswer(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto lobby = platform::Json::Read<Mervalo::Client::Auth::LobbyResponseDto>(answer);
    benchmark::DoNotOptimize(lobby);
  }
  const double bytes = static_cast<double>(answer.size());
  state.counters["answer_bytes"] = bytes;
  state.counters["per_byte"] = benchmark::Counter(
      bytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(MapLobbyRecordArrays)
    ->Arg(16 << 10)
    ->Arg(160 << 10)
    ->Arg(1600 << 10)
    ->Arg(16 << 20)
    ->Unit(benchmark::kMillisecond);

}  // namespace
