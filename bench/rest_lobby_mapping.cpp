// Mapping lobby answers onto LobbyResponseDto: typical answers of about 1 KB and 64 KB, and record
// arrays from 16 KiB to 16 MiB in steps of about ten, whose "per_byte" time must stay flat (the
// mapping is linear in the answer's length).
//
// BM_BareSimdjson parses the same answers with simdjson's DOM parser alone (padded bytes, one
// reused parser): the floor of any mapping. MapLobby's counter "ratio_to_simdjson" divides its
// time by that of the bare parse of the same answer, run in the same benchmark.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <chrono>
#include <cstdlib>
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

void BareParse(simdjson::dom::parser& parser, const simdjson::padded_string& bytes) {
  simdjson::dom::element root;
  if (parser.parse(bytes).get(root)) std::abort();
  benchmark::DoNotOptimize(root);
}

void BM_BareSimdjson(benchmark::State& state) {
  const simdjson::padded_string bytes(LobbyAnswer(static_cast<std::size_t>(state.range(0))));
  simdjson::dom::parser parser;
  for (auto _ : state) BareParse(parser, bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["answer_bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_BareSimdjson)->Arg(1024)->Arg(64 * 1024);

void MapLobby(benchmark::State& state) {
  const std::string answer = LobbyAnswer(static_cast<std::size_t>(state.range(0)));
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (auto _ : state) {
    auto lobby = platform::Json::Read<Mervalo::Client::Auth::LobbyResponseDto>(answer);
    benchmark::DoNotOptimize(lobby);
  }
  const double full = std::chrono::duration<double>(Clock::now() - start).count();

  const simdjson::padded_string bytes(answer);
  simdjson::dom::parser parser;
  BareParse(parser, bytes);  // sized once, as the mapping's parser is
  const auto bareStart = Clock::now();
  for (benchmark::IterationCount i = 0; i < state.iterations(); ++i) BareParse(parser, bytes);
  const double bare = std::chrono::duration<double>(Clock::now() - bareStart).count();

  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * answer.size()));
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
  state.counters["ratio_to_simdjson"] = bare > 0 ? full / bare : 0;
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
