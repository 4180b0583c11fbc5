#pragma once
// The sample games' card table scene ("MervaloGame", label "Remote_Mervalo"): a Teen Patti
// table for 1920 x 1080 with a portrait arrangement of its own (a taller table, larger cards, the
// labels above and below it), with three dealer and three player card slots, the round, phase,
// result, pot and player labels and a lobby button. Its root "CardTableRoot" carries the card
// sprite table (CardManager) and the sample games' CardTable, which is given the 52 faces and the
// back drawn by card_art.h as PNG data URLs (faces in the table's order: Clubs, Diamonds, Hearts,
// Spades, each Ace to King).

#include <string>

namespace devserver {

inline constexpr const char* kCardTableSceneName = "MervaloGame";
inline constexpr const char* kCardTableLabel = "Remote_Mervalo";

std::string CardTableSceneJson();

}  // namespace devserver
