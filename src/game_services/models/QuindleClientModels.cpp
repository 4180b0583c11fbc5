/*
 * Computes the derived values of the event records: a card built from a number and a suit, texts
 * put into one case for comparison, and a second field used when the first is missing. The methods
 * read their fields and return a new value, leaving the record as it was.
 */
#include "game_services/models/QuindleClientModels.h"

#include "base/text.h"

namespace QuindleClient::Models {

using platform::Text::EqualsIgnoreCase;
using platform::Text::IsBlank;

Card Card::FromServer(std::int32_t value, const Text& suitName) {
  static const char* const kRanks[] = {"A", "2", "3",  "4", "5", "6", "7",
                                       "8", "9", "10", "J", "Q", "K"};
  Card card;
  card.value = value;
  // The range test guards the table index: 13 reads kRanks[12], "K", while 0 or 14 skips the table
  // and gives "0" or "14".
  card.rank = value >= 1 && value <= 13 ? std::string(kRanks[value - 1]) : std::to_string(value);
  card.suit = suitName.value_or("");
  return card;
}

Card GameResult::DragonCardObj() const {
  // An empty dragonCard becomes 0, outside 1..13, so the card has rank "0".
  return Card::FromServer(dragonCard.value_or(0), dragonSuit);
}

Card GameResult::TigerCardObj() const { return Card::FromServer(tigerCard.value_or(0), tigerSuit); }

std::string GameResult::WinnerUpper() const {
  if (IsBlank(winner)) return "";
  return platform::Text::ToUpperInvariant(platform::Text::Trim(winner));
}

std::string BetEvent::AreaUpper() const {
  if (!area) return "";
  return platform::Text::ToUpperInvariant(*area);
}

// The null test must come first, as an empty optional may not be dereferenced; a null type is
// neither text nor emote.
bool QuickMessageCatalogItem::IsText() const { return type && EqualsIgnoreCase(*type, "text"); }
bool QuickMessageCatalogItem::IsEmote() const { return type && EqualsIgnoreCase(*type, "emote"); }
bool QuickMessageEvent::IsText() const { return itemType && EqualsIgnoreCase(*itemType, "text"); }
bool QuickMessageEvent::IsEmote() const { return itemType && EqualsIgnoreCase(*itemType, "emote"); }

Text StickerEvent::ResolvedPlayerId() const {
  // When both are blank the result is playerId as it stands, so it can still be null.
  return IsBlank(fromPlayerId) ? playerId : fromPlayerId;
}

Text StickerEvent::ResolvedAnimationId() const {
  return IsBlank(animationId) ? stickerId : animationId;
}

std::int32_t StickerEvent::ResolvedPlayerIndex() const {
  // Seat 0 is valid, hence >= 0; playerIndex -1 with targetSeatIndex 4 gives 4.
  if (playerIndex >= 0) return playerIndex;
  return targetSeatIndex.value_or(-1);
}

}  // namespace QuindleClient::Models
