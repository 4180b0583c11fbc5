#pragma once
// The development backend's Teen Patti table: each deal gives the dealer and the player three
// cards from one shuffled deck and names both hands (Trail, Pure Sequence, Sequence, Color, Pair,
// High Card) and the winner. The table answers "table.join" and "table.deal" on the session
// socket with a "table.state" envelope (a GameState record) and a "round.result" envelope (a
// GameResult record). Not thread-safe; the socket holds it under its lock.

#include <cstdint>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace devserver {

class TeenPattiDealer {
 public:
  explicit TeenPattiDealer(std::uint32_t seed = std::random_device{}());

  struct Round {
    nlohmann::json state;   // GameState
    nlohmann::json result;  // GameResult
  };
  // Deals the next round of `tableId` for `playerCount` seated players.
  Round Deal(const std::string& tableId, int playerCount);

  // A hand's name and its strength (higher wins), from three cards given as rank 1-13 and
  // suit 0-3.
  static std::pair<std::string, std::int64_t> Evaluate(const int (&ranks)[3],
                                                       const int (&suits)[3]);

 private:
  std::mt19937 random_;
  int round_ = 0;
  std::int64_t pot_ = 0;
};

}  // namespace devserver
