/*
 * Declares plain value records whose members carry their own defaults, each record followed by a
 * MERVALO_JSON_FIELDS list naming its members for the JSON reader. Card, BetTotals, PlayerRecord
 * and the other small records come first because GameState and GameResult hold them by value
 * inside optionals and vectors. State, result and event records repeat many of the same fields,
 * and nothing here keeps those copies in step: each holds what its own JSON said. A few records
 * add methods that derive a value on request without storing it.
 */
#pragma once
// The realtime game event records the downloaded games decode the table server's JSON into:
// table state, round start, phase changes, results, bets and pools, players and balances,
// history, quick messages, stickers and payouts.
//
// Member names are the JSON member names. Nullable texts, arrays and nested records are
// std::optional (null when absent); "optional" numbers stay empty when their member is missing or
// null. A new record has null texts, arrays and records, zero numbers, false flags and empty
// optionals, except the three -1 seat indices of StickerEvent. Read them with
// platform::Json::Read<T>. The computed members never depend on the process locale.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace QuindleClient::Models {

using Text = std::optional<std::string>;
// There are two kinds of empty: no value, for JSON null or an absent member, and a vector of size
// 0, for JSON []. Test for a value before looping, since dereferencing an empty optional is
// undefined.
template <class T>
using Array = std::optional<std::vector<T>>;

struct Card {
  std::int32_t value = 0;
  // FromServer derives rank from value, but a Card read from JSON keeps the rank text it was sent,
  // so rank can be null while value is set.
  Text rank;
  Text suit;
  Text label;

  // rank "A", "2".."10", "J", "Q", "K" for 1..13, else the value in decimal; a null suit becomes
  // the empty text; the label stays null.
  static Card FromServer(std::int32_t value, const Text& suitName);
};
MERVALO_JSON_FIELDS(Card, value, rank, suit, label)

struct BetTotals {
  // One record serves the dragon/tiger, colour and horse areas. A total of 0 can mean either no
  // bets or a member the JSON left out.
  std::int32_t dragon = 0, tiger = 0, tie = 0, red = 0, green = 0, violet = 0;
  std::int32_t horse1 = 0, horse2 = 0, horse3 = 0, horse4 = 0, horse5 = 0, horse6 = 0;
};
MERVALO_JSON_FIELDS(BetTotals, dragon, tiger, tie, red, green, violet, horse1, horse2, horse3,
                    horse4, horse5, horse6)

struct HorseOdds {
  // Missing odds read as 0, so check for 0 before dividing by one of these or showing it.
  float horse1 = 0, horse2 = 0, horse3 = 0, horse4 = 0, horse5 = 0, horse6 = 0;
};
MERVALO_JSON_FIELDS(HorseOdds, horse1, horse2, horse3, horse4, horse5, horse6)

struct ExistingBetRecord {
  // The underscores are part of the JSON names; renaming a member to match the style of the other
  // records would change the name it is read from.
  Text bet_id, client_bet_id, player_id, round_id, bet_area;
  std::int32_t amount = 0;
  Text status;
};
MERVALO_JSON_FIELDS(ExistingBetRecord, bet_id, client_bet_id, player_id, round_id, bet_area, amount,
                    status)

struct PlayerRecord {
  Text playerId, username;
  // A float holds whole numbers exactly only up to 16,777,216; a balance of 16,777,217 is stored
  // as 16,777,216.
  float balance = 0;
  std::int32_t avatarIdx = 0;
  Text avatarUrl;
  // A missing seat reads as 0 and looks like the first seat, unlike the -1 defaults in
  // StickerEvent.
  std::int32_t seatIndex = 0;
  // Null means the bets were not sent, which differs from a record of zeros.
  std::optional<BetTotals> currentBets;
  Text connectionStatus;
};
MERVALO_JSON_FIELDS(PlayerRecord, playerId, username, balance, avatarIdx, avatarUrl, seatIndex,
                    currentBets, connectionStatus)

struct RoundHistoryEntry {
  Text winner, dragonLabel, tigerLabel, redLabel, greenLabel;
  std::int64_t ts = 0;
};
MERVALO_JSON_FIELDS(RoundHistoryEntry, winner, dragonLabel, tigerLabel, redLabel, greenLabel, ts)

struct GameState {
  Text tableId, roundId, phase;
  // A missing time is 0, so test it before subtracting: phaseEndsAt 0 with serverTime 5000 would
  // give -5000 remaining.
  std::int64_t phaseEndsAt = 0, bettingStartsAt = 0, bettingEndsAt = 0, raceStartsAt = 0,
               raceEndsAt = 0, serverTime = 0;
  float balance = 0;
  // winningColor and winColor are read separately and no method here merges them, so one can be
  // set while the other is null.
  Text commitmentHash, winner, winningColor, winColor;
  // Optional because 0 is a usable index, and likewise a usable angle; a plain number could not
  // tell it from a missing one.
  std::optional<std::int32_t> segmentIndex;
  std::optional<float> targetAngle;
  Array<std::string> wheelSegments;
  // The single number and the dragonCards list are decoded independently; either can be present
  // without the other. The red, tiger and green pairs work the same way.
  std::optional<std::int32_t> dragonCard;
  Array<Card> dragonCards;
  Text dragonSuit, dragonLabel;
  std::optional<std::int32_t> redCard;
  Array<Card> redCards;
  Text redLabel;
  std::optional<std::int32_t> tigerCard;
  Array<Card> tigerCards;
  Text tigerSuit, tigerLabel;
  std::optional<std::int32_t> greenCard;
  Array<Card> greenCards;
  Text greenLabel;
  // Plain counts, so 0 can be an empty shoe or a member that was not sent.
  std::int32_t leftShoeRemainingCount = 0, rightShoeRemainingCount = 0;
  std::optional<BetTotals> betTotals;
  std::optional<HorseOdds> horseOdds;
  Array<ExistingBetRecord> existingBets;
  // Two separate lists; totalPlayers is read from the JSON and not computed from the size of
  // either, so never use it as a loop bound.
  Array<PlayerRecord> displayPlayers, visiblePlayers;
  std::int32_t totalPlayers = 0;
  Array<RoundHistoryEntry> roundHistory;
};
MERVALO_JSON_FIELDS(GameState, tableId, roundId, phase, phaseEndsAt, bettingStartsAt, bettingEndsAt,
                    raceStartsAt, raceEndsAt, serverTime, balance, commitmentHash, winner,
                    winningColor, winColor, segmentIndex, targetAngle, wheelSegments, dragonCard,
                    dragonCards, dragonSuit, dragonLabel, redCard, redCards, redLabel, tigerCard,
                    tigerCards, tigerSuit, tigerLabel, greenCard, greenCards, greenLabel,
                    leftShoeRemainingCount, rightShoeRemainingCount, betTotals, horseOdds,
                    existingBets, displayPlayers, visiblePlayers, totalPlayers, roundHistory)

struct GameResult {
  // The fields of several games share this record; those a message does not carry keep their null
  // or zero defaults.
  Text tableId, roundId;
  std::int64_t serverTime = 0, phaseEndsAt = 0, raceStartsAt = 0, raceEndsAt = 0;
  Text winningColor, winColor;
  std::optional<std::int32_t> segmentIndex;
  std::optional<float> targetAngle;
  Array<std::string> wheelSegments;
  // DragonCardObj uses only this number and dragonSuit, not dragonCards or dragonLabel. For
  // example, 12 with suit "hearts" gives rank "Q", suit "hearts" and a null label.
  std::optional<std::int32_t> dragonCard;
  Array<Card> dragonCards;
  Text dragonSuit, redLabel;
  std::optional<std::int32_t> redCard;
  Array<Card> redCards;
  std::optional<std::int32_t> tigerCard;
  Array<Card> tigerCards;
  Text tigerSuit, greenLabel;
  std::optional<std::int32_t> greenCard;
  Array<Card> greenCards;
  Text dragonLabel, tigerLabel;
  Array<Card> playerCards, dealerCards;
  Text playerHand, dealerHand, outcome, winner;
  std::int32_t leftShoeRemainingCount = 0, rightShoeRemainingCount = 0;

  // A new Card from dragonCard (0 when empty) and dragonSuit; likewise for the tiger.
  Card DragonCardObj() const;
  Card TigerCardObj() const;
  // "" when winner is blank, else winner trimmed and upper-cased.
  std::string WinnerUpper() const;
};
MERVALO_JSON_FIELDS(GameResult, tableId, roundId, serverTime, phaseEndsAt, raceStartsAt, raceEndsAt,
                    winningColor, winColor, segmentIndex, targetAngle, wheelSegments, dragonCard,
                    dragonCards, dragonSuit, redLabel, redCard, redCards, tigerCard, tigerCards,
                    tigerSuit, greenLabel, greenCard, greenCards, dragonLabel, tigerLabel,
                    playerCards, dealerCards, playerHand, dealerHand, outcome, winner,
                    leftShoeRemainingCount, rightShoeRemainingCount)

struct PhaseEvent {
  // Carries the winner and wheel fields but no cards; those are found in GameState and GameResult.
  Text phase, tableId, roundId, winner, winningColor, winColor;
  std::optional<std::int32_t> segmentIndex;
  std::optional<float> targetAngle;
  Array<std::string> wheelSegments;
  std::int64_t phaseEndsAt = 0, bettingStartsAt = 0, bettingEndsAt = 0, raceStartsAt = 0,
               raceEndsAt = 0, serverTime = 0;
  std::int32_t leftShoeRemainingCount = 0, rightShoeRemainingCount = 0;
};
MERVALO_JSON_FIELDS(PhaseEvent, phase, tableId, roundId, winner, winningColor, winColor,
                    segmentIndex, targetAngle, wheelSegments, phaseEndsAt, bettingStartsAt,
                    bettingEndsAt, raceStartsAt, raceEndsAt, serverTime, leftShoeRemainingCount,
                    rightShoeRemainingCount)

struct RoundStartEvent {
  // There is no phaseEndsAt here, unlike in PhaseEvent; the end of betting is in bettingEndsAt.
  Text phase;
  std::int64_t serverTime = 0, bettingStartsAt = 0, bettingEndsAt = 0, raceStartsAt = 0,
               raceEndsAt = 0;
  Text commitmentHash, tableId, roundId;
  std::int32_t leftShoeRemainingCount = 0, rightShoeRemainingCount = 0;
};
MERVALO_JSON_FIELDS(RoundStartEvent, phase, serverTime, bettingStartsAt, bettingEndsAt,
                    raceStartsAt, raceEndsAt, commitmentHash, tableId, roundId,
                    leftShoeRemainingCount, rightShoeRemainingCount)

struct BetEvent {
  Text betId, playerId, username, area;
  std::int32_t amount = 0;
  // A member of the JSON list like the others; when the JSON lacks it, the bet counts as not
  // local.
  bool isOptimisticLocal = false;
  float balance = 0;

  // "" when area is null, else area upper-cased (not trimmed).
  std::string AreaUpper() const;
};
MERVALO_JSON_FIELDS(BetEvent, betId, playerId, username, area, amount, isOptimisticLocal, balance)

struct PoolUpdateEvent {
  std::int32_t redAmount = 0, greenAmount = 0, violetAmount = 0, dragonAmount = 0, tigerAmount = 0,
               tieAmount = 0;
  std::int32_t horse1 = 0, horse2 = 0, horse3 = 0, horse4 = 0, horse5 = 0, horse6 = 0;
  // Each horse has two members that are never merged here. With horse1 at 0 and horse1Amount at
  // 500, a reader cannot tell whether horse1 was sent as 0 or left out.
  std::int32_t horse1Amount = 0, horse2Amount = 0, horse3Amount = 0, horse4Amount = 0,
               horse5Amount = 0, horse6Amount = 0;
};
MERVALO_JSON_FIELDS(PoolUpdateEvent, redAmount, greenAmount, violetAmount, dragonAmount,
                    tigerAmount, tieAmount, horse1, horse2, horse3, horse4, horse5, horse6,
                    horse1Amount, horse2Amount, horse3Amount, horse4Amount, horse5Amount,
                    horse6Amount)

struct PlayersUpdateEvent {
  Array<PlayerRecord> displayPlayers, visiblePlayers;
  std::int32_t totalPlayers = 0;
};
MERVALO_JSON_FIELDS(PlayersUpdateEvent, displayPlayers, visiblePlayers, totalPlayers)

struct BalanceUpdateEvent {
  Text playerId;
  // A message without a balance also reads as 0, the same as an account that is really empty.
  float balance = 0;
};
MERVALO_JSON_FIELDS(BalanceUpdateEvent, playerId, balance)

struct BetAcceptedEvent {
  // betId is nullable here and in BetRejectedEvent, so matching either event to a placed bet has
  // to allow for null.
  Text betId, area;
  std::int32_t amount = 0;
  Text roundId;
  float balance = 0;
};
MERVALO_JSON_FIELDS(BetAcceptedEvent, betId, area, amount, roundId, balance)

struct BetRejectedEvent {
  Text reason, betId;
};
MERVALO_JSON_FIELDS(BetRejectedEvent, reason, betId)

struct QuickMessageCatalogItem {
  Text id, type, label, assetKey;
  std::int32_t sortOrder = 0;
  // Items are off by default: one whose JSON omits this member is disabled.
  bool enabled = false;

  // Decided by type alone, ignoring case, and not by which catalog list holds the item. Both tests
  // are false for a null or other type.
  bool IsText() const;
  bool IsEmote() const;
};
MERVALO_JSON_FIELDS(QuickMessageCatalogItem, id, type, label, assetKey, sortOrder, enabled)

struct QuickMessageCatalog {
  Array<QuickMessageCatalogItem> messages, emotes;
};
MERVALO_JSON_FIELDS(QuickMessageCatalog, messages, emotes)

struct QuickMessageEvent {
  // The tests below read itemType; itemLabel and label are separate texts with no fallback between
  // them here.
  Text messageId, playerId, username, itemId, itemType, itemLabel, label, assetKey;
  std::int64_t serverTime = 0;

  bool IsText() const;
  bool IsEmote() const;
};
MERVALO_JSON_FIELDS(QuickMessageEvent, messageId, playerId, username, itemId, itemType, itemLabel,
                    label, assetKey, serverTime)

struct StickerEvent {
  Text stickerEventId, fromPlayerId, fromUsername, animationId;
  // The default is -1 because 0 is a real seat. Only playerIndex takes part in
  // ResolvedPlayerIndex; the other two must be read directly.
  std::int32_t playerIndex = -1, senderSeatIndex = -1, targetRoomSeatIndex = -1;
  std::int64_t serverTime = 0;
  // playerId and stickerId are the fallbacks used when fromPlayerId and animationId are blank.
  Text playerId, username, stickerId, targetSeatId;
  std::optional<std::int32_t> targetSeatIndex;

  // fromPlayerId unless blank, else playerId.
  Text ResolvedPlayerId() const;
  // animationId unless blank, else stickerId.
  Text ResolvedAnimationId() const;
  // playerIndex when >= 0, else targetSeatIndex when set, else -1.
  std::int32_t ResolvedPlayerIndex() const;
};
MERVALO_JSON_FIELDS(StickerEvent, stickerEventId, fromPlayerId, fromUsername, animationId,
                    playerIndex, senderSeatIndex, targetRoomSeatIndex, serverTime, playerId,
                    username, stickerId, targetSeatId, targetSeatIndex)

struct PlayerPayoutEvent {
  Text playerId;
  // A float, with the same limit on exact whole numbers as PlayerRecord's balance.
  float amount = 0;
};
MERVALO_JSON_FIELDS(PlayerPayoutEvent, playerId, amount)

}  // namespace QuindleClient::Models
