/*
 * Shuffles a full 52-card deck for each round, gives three cards to each side, scores both hands
 * as integers and packs the outcome into two JSON records. Evaluate turns a hand into a name and a
 * strength; Deal picks the winner by strength alone. The generator and the round counter carry
 * over between calls, so cards depend on the seed and on the calls made before, while timestamps
 * come from the system clock.
 */
#include "devserver/demo/teen_patti_dealer.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace devserver {
namespace {

const char* const kSuitNames[] = {"Clubs", "Diamonds", "Hearts", "Spades"};

std::int64_t NowMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Both arguments index the tables unchecked: rank must be 1-13 with the ace as 1, suit 0-3, so (1,
// 3) is labelled "A of Spades".
nlohmann::json CardJson(int rank, int suit) {
  static const char* const marks[] = {"A", "2", "3",  "4", "5", "6", "7",
                                      "8", "9", "10", "J", "Q", "K"};
  return {{"value", rank},
          {"rank", marks[rank - 1]},
          {"suit", kSuitNames[suit]},
          {"label", std::string(marks[rank - 1]) + " of " + kSuitNames[suit]}};
}

}  // namespace

TeenPattiDealer::TeenPattiDealer(std::uint32_t seed) : random_(seed) {}

std::pair<std::string, std::int64_t> TeenPattiDealer::Evaluate(const int (&ranks)[3],
                                                               const int (&suits)[3]) {
  // Aces rank high; A-2-3 also counts as a sequence.
  std::array<int, 3> high{};
  for (int i = 0; i < 3; ++i) high[i] = ranks[i] == 1 ? 14 : ranks[i];
  std::sort(high.begin(), high.end(), std::greater<>());
  const bool flush = suits[0] == suits[1] && suits[1] == suits[2];
  bool sequence = high[0] == high[1] + 1 && high[1] == high[2] + 1;
  // The ace drops from 14 to 1 here, which makes A-2-3 the lowest sequence, just below 4-3-2.
  if (high == std::array<int, 3>{14, 3, 2}) {
    sequence = true;
    high = {3, 2, 1};
  }
  int category = 1;
  std::string name = "High Card";
  // The ranks are sorted, so equal ends mean three of a kind; this must be tested before the pair,
  // whose condition it also meets.
  if (high[0] == high[2]) {
    category = 6, name = "Trail";
  } else if (sequence && flush) {
    category = 5, name = "Pure Sequence";
  } else if (sequence) {
    category = 4, name = "Sequence";
  } else if (flush) {
    category = 3, name = "Color";
  } else if (high[0] == high[1] || high[1] == high[2]) {
    category = 2, name = "Pair";
    // 9-9-K arrives as 13, 9, 9 and becomes 9, 9, 13, so pairs compare by their own rank before
    // the kicker.
    if (high[1] == high[2]) std::swap(high[0], high[2]);  // the pair first, then the kicker
  }
  // Base 15 leaves room for ranks up to 14, so a higher category beats any ranks. The pair 9-9-K
  // gives ((2*15+9)*15+9)*15+13 = 8923.
  return {name, ((category * 15 + high[0]) * 15 + high[1]) * 15 + high[2]};
}

TeenPattiDealer::Round TeenPattiDealer::Deal(const std::string& tableId, int playerCount) {
  std::array<int, 52> deck{};
  for (int i = 0; i < 52; ++i) deck[i] = i;
  std::shuffle(deck.begin(), deck.end(), random_);
  int dealerRanks[3], dealerSuits[3], playerRanks[3], playerSuits[3];
  nlohmann::json dealerCards = nlohmann::json::array(), playerCards = nlohmann::json::array();
  for (int i = 0; i < 3; ++i) {
    // Card 25 is suit 1, rank 13: the King of Diamonds. The player takes positions 0-2 and the
    // dealer 3-5, so no card is dealt twice.
    playerSuits[i] = deck[i] / 13, playerRanks[i] = deck[i] % 13 + 1;
    dealerSuits[i] = deck[i + 3] / 13, dealerRanks[i] = deck[i + 3] % 13 + 1;
    playerCards.push_back(CardJson(playerRanks[i], playerSuits[i]));
    dealerCards.push_back(CardJson(dealerRanks[i], dealerSuits[i]));
  }
  const auto player = Evaluate(playerRanks, playerSuits);
  const auto dealer = Evaluate(dealerRanks, dealerSuits);
  const std::string winner = player.second > dealer.second   ? "player"
                             : player.second < dealer.second ? "dealer"
                                                             : "tie";
  const std::string roundId = tableId + "-r" + std::to_string(++round_);
  const std::int64_t now = NowMillis();
  const int players = std::max(1, playerCount);
  // This draw also advances the generator, so it shapes the next shuffle.
  const int boot = 10 * players + static_cast<int>(random_() % 90);
  pot_ += boot;
  Round r;
  r.state = {{"tableId", tableId},      {"roundId", roundId},
             {"phase", "showdown"},     {"phaseEndsAt", now + 5000},
             {"serverTime", now},       {"betTotals", {{"dragon", 0}, {"tiger", 0}, {"tie", boot}}},
             {"totalPlayers", players}, {"roundHistory", nlohmann::json::array()}};
  r.result = {{"tableId", tableId},
              {"roundId", roundId},
              {"serverTime", now},
              {"phaseEndsAt", now + 5000},
              {"playerCards", std::move(playerCards)},
              {"dealerCards", std::move(dealerCards)},
              {"playerHand", player.first},
              {"dealerHand", dealer.first},
              {"outcome", winner == "tie" ? "push" : winner + "_wins"},
              {"winner", winner}};
  return r;
}

}  // namespace devserver
