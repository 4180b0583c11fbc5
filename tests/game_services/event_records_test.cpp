/*
 * Feeds JSON text through the reader into the client's event records, then checks the fields and
 * the values computed from them. A missing or null member leaves its field at the default, which
 * is empty for an optional, while a value of the wrong kind throws. The computed methods choose
 * between several fields, build cards or compare and upper-case text, so they depend on those
 * defaults to tell what was sent.
 */
#include <gtest/gtest.h>

#include "game_services/models/QuindleClientModels.h"

namespace QuindleClient::Models {
namespace {

using platform::Json::Read;

// A table-state message as the server sends it, times beyond 32 bits.
constexpr const char* kGameState = R"({
  "tableId": "dt-1", "roundId": "r-42", "phase": "betting",
  "phaseEndsAt": 1767225612345, "bettingStartsAt": 1767225600000, "bettingEndsAt": 1767225610000,
  "raceStartsAt": -1, "raceEndsAt": 9007199254740993, "serverTime": 1767225601234,
  "balance": 1250.5, "commitmentHash": "ab12", "winner": null, "winningColor": "red",
  "segmentIndex": 0, "targetAngle": 12, "wheelSegments": ["red", "green", null],
  "dragonCard": 12, "dragonCards": [{"value": 12, "rank": "Q", "suit": "Spades", "label": "Q♠"}],
  "dragonSuit": "Spades", "tigerCard": null, "tigerCards": [], "greenCards": null,
  "leftShoeRemainingCount": 300, "rightShoeRemainingCount": 299,
  "betTotals": {"dragon": 100, "tie": 5, "horse6": 7},
  "horseOdds": {"horse1": 2.5, "horse6": 11},
  "existingBets": [{"bet_id": "b1", "client_bet_id": "c1", "player_id": "p1", "round_id": "r-42",
                    "bet_area": "dragon", "amount": 50, "status": "accepted"}],
  "displayPlayers": [{"playerId": "p1", "username": "ana", "balance": 10.25, "avatarIdx": 3,
                      "avatarUrl": null, "seatIndex": 2, "currentBets": {"red": 1},
                      "connectionStatus": "online", "unknownMember": {"x": 1}}],
  "totalPlayers": 17,
  "roundHistory": [{"winner": "dragon", "dragonLabel": "Q", "tigerLabel": "3", "ts": 1767225500000}]
})";

TEST(EventRecordsTest, FullGameStateFixture) {
  const auto state = Read<GameState>(kGameState);
  EXPECT_EQ(state.tableId, "dt-1");
  EXPECT_EQ(state.phaseEndsAt, 1767225612345);
  EXPECT_EQ(state.raceStartsAt, -1);
  // This is 2^53 + 1, the first positive integer a double can't hold; through one it would become
  // 9007199254740992.
  EXPECT_EQ(state.raceEndsAt, 9007199254740993);  // kept exact, not through a double
  EXPECT_EQ(state.serverTime, 1767225601234);
  EXPECT_FLOAT_EQ(state.balance, 1250.5f);
  EXPECT_EQ(state.winner, std::nullopt);
  // The message says winningColor, which doesn't fill winColor, so the field stays empty.
  EXPECT_EQ(state.winColor, std::nullopt);
  EXPECT_EQ(state.segmentIndex, 0);
  EXPECT_EQ(state.targetAngle, 12.0f);
  // A null in a list of strings keeps its place as an empty string, so later indices don't shift.
  EXPECT_EQ(state.wheelSegments, (std::vector<std::string>{"red", "green", ""}));
  EXPECT_EQ(state.dragonCard, 12);
  ASSERT_TRUE(state.dragonCards);
  EXPECT_EQ((*state.dragonCards)[0].label, "Q♠");
  EXPECT_EQ(state.tigerCard, std::nullopt);
  EXPECT_EQ(state.redCard, std::nullopt);
  ASSERT_TRUE(state.tigerCards);  // empty, not null
  EXPECT_TRUE(state.tigerCards->empty());
  // greenCards is null in the message and redCards is missing; both end up the same.
  EXPECT_EQ(state.greenCards, std::nullopt);
  EXPECT_EQ(state.redCards, std::nullopt);
  EXPECT_EQ(state.betTotals->dragon, 100);
  EXPECT_EQ(state.betTotals->horse6, 7);
  // A bet area the message leaves out counts as 0.
  EXPECT_EQ(state.betTotals->tiger, 0);
  EXPECT_FLOAT_EQ(state.horseOdds->horse6, 11);
  EXPECT_EQ((*state.existingBets)[0].client_bet_id, "c1");
  EXPECT_EQ((*state.existingBets)[0].amount, 50);
  // The player object also carries a member the record doesn't know, which is skipped without an
  // error.
  const PlayerRecord& player = (*state.displayPlayers)[0];
  EXPECT_EQ(player.avatarUrl, std::nullopt);
  EXPECT_EQ(player.seatIndex, 2);
  EXPECT_EQ(player.currentBets->red, 1);
  EXPECT_EQ(state.visiblePlayers, std::nullopt);
  EXPECT_EQ(state.totalPlayers, 17);
  EXPECT_EQ((*state.roundHistory)[0].ts, 1767225500000);
  EXPECT_EQ((*state.roundHistory)[0].redLabel, std::nullopt);
}

TEST(EventRecordsTest, OptionalNumbersMissingNullAndSet) {
  EXPECT_EQ(Read<GameState>(R"({})").segmentIndex, std::nullopt);
  EXPECT_EQ(Read<GameState>(R"({"segmentIndex": null})").segmentIndex, std::nullopt);
  // Zero is a value of its own here, so users must test the optional and not the number.
  EXPECT_EQ(Read<GameState>(R"({"segmentIndex": 0})").segmentIndex, 0);
  EXPECT_EQ(Read<PhaseEvent>(R"({"targetAngle": null})").targetAngle, std::nullopt);
  EXPECT_EQ(Read<PhaseEvent>(R"({"targetAngle": 0.5})").targetAngle, 0.5f);
  EXPECT_EQ(Read<StickerEvent>(R"({"targetSeatIndex": 4})").targetSeatIndex, 4);
  // Wrong kinds fail with the reader's error, never as garbage values.
  for (const char* bad : {R"({"segmentIndex": 1.5})", R"({"segmentIndex": "1"})",
                          R"({"totalPlayers": 4294967296})", R"({"serverTime": true})"}) {
    // 4294967296 is 2^32 and would turn into 0 if cut to 32 bits; the reader throws instead.
    EXPECT_THROW(Read<GameState>(bad), platform::JsonReaderError) << bad;
  }
}

TEST(EventRecordsTest, NewRecordDefaults) {
  const StickerEvent sticker;
  EXPECT_EQ(sticker.playerIndex, -1);
  EXPECT_EQ(sticker.senderSeatIndex, -1);
  EXPECT_EQ(sticker.targetRoomSeatIndex, -1);
  // A null for a plain int leaves the default of -1 in place, so an unset index can be told from
  // 0.
  const auto read = Read<StickerEvent>(R"({"playerIndex": null, "senderSeatIndex": 3})");
  EXPECT_EQ(read.playerIndex, -1);
  EXPECT_EQ(read.senderSeatIndex, 3);
  EXPECT_EQ(read.targetRoomSeatIndex, -1);
  EXPECT_EQ(read.serverTime, 0);
  EXPECT_EQ(GameResult{}.winner, std::nullopt);
}

TEST(EventRecordsTest, StickerFallbacks) {
  // Both members of each pair are set and the first choice wins: fromPlayerId over playerId,
  // animationId over stickerId, playerIndex over targetSeatIndex.
  const auto sender = Read<StickerEvent>(
      R"({"fromPlayerId": "p9", "animationId": "kiss", "playerIndex": 2,
          "playerId": "p1", "stickerId": "s1", "targetSeatIndex": 4})");
  EXPECT_EQ(sender.ResolvedPlayerId(), "p9");
  EXPECT_EQ(sender.ResolvedAnimationId(), "kiss");
  EXPECT_EQ(sender.ResolvedPlayerIndex(), 2);

  // A blank fromPlayerId counts as missing, so playerId is used. playerIndex stays at -1, which
  // passes the choice on to targetSeatIndex, 4.
  const auto target = Read<StickerEvent>(
      R"({"fromPlayerId": " ", "playerId": "p1", "stickerId": "s1", "targetSeatIndex": 4})");
  EXPECT_EQ(target.ResolvedPlayerId(), "p1");
  EXPECT_EQ(target.ResolvedAnimationId(), "s1");
  EXPECT_EQ(target.ResolvedPlayerIndex(), 4);

  // With no second choice either, the texts are empty optionals, not empty strings, and the index
  // is -1.
  const auto neither = Read<StickerEvent>(R"({"animationId": ""})");
  EXPECT_EQ(neither.ResolvedPlayerIndex(), -1);
  EXPECT_EQ(neither.ResolvedAnimationId(), std::nullopt);
  EXPECT_EQ(neither.ResolvedPlayerId(), std::nullopt);
}

TEST(EventRecordsTest, CardsAndComputedTexts) {
  struct Case {
    int value;
    std::optional<std::string> suit;
    const char* rank;
    const char* suitOut;
  };
  // Court cards and the ace get letters, while 0, 14 and -1 are written as numbers, so a value
  // outside the deck still gives a card. The suit is passed through unchanged, even the short S,
  // and a missing one becomes an empty string.
  const Case cases[] = {
      {1, "Hearts", "A", "Hearts"}, {10, "Clubs", "10", "Clubs"},   {13, "S", "K", "S"},
      {0, "Hearts", "0", "Hearts"}, {14, "Hearts", "14", "Hearts"}, {-1, std::nullopt, "-1", ""}};
  for (const auto& c : cases) {
    const Card card = Card::FromServer(c.value, c.suit);
    EXPECT_EQ(card.value, c.value);
    EXPECT_EQ(card.rank, c.rank);
    EXPECT_EQ(card.suit, c.suitOut);
    EXPECT_EQ(card.label, std::nullopt);
  }
  const auto result = Read<GameResult>(R"({"tigerCard": 11, "tigerSuit": "Diamonds",
                                           "winner": "  red \t"})");
  // No dragon card was sent, yet a card comes back, with value 0 and no suit. Callers must look at
  // the optional field to learn whether one was dealt.
  EXPECT_EQ(result.DragonCardObj().value, 0);
  EXPECT_EQ(result.DragonCardObj().rank, "0");
  EXPECT_EQ(result.DragonCardObj().suit, "");
  EXPECT_EQ(result.TigerCardObj().rank, "J");
  EXPECT_EQ(result.TigerCardObj().suit, "Diamonds");
  // The outer spaces and the tab are trimmed before upper-casing, unlike in AreaUpper below.
  EXPECT_EQ(result.WinnerUpper(), "RED");
  EXPECT_EQ(Read<GameResult>(R"({"winner": "   "})").WinnerUpper(), "");
  EXPECT_EQ(GameResult{}.WinnerUpper(), "");

  // Upper-casing is culture-independent (no dotted capital I) and does not trim.
  EXPECT_EQ(Read<BetEvent>(R"({"area": " tie"})").AreaUpper(), " TIE");
  EXPECT_EQ(BetEvent{}.AreaUpper(), "");

  EXPECT_TRUE(Read<QuickMessageCatalogItem>(R"({"type": "TEXT"})").IsText());
  EXPECT_TRUE(Read<QuickMessageCatalogItem>(R"({"type": "Emote"})").IsEmote());
  EXPECT_FALSE(QuickMessageCatalogItem{}.IsText());
  // The kind tests ignore case but not spaces, so the leading blank prevents a match.
  EXPECT_FALSE(Read<QuickMessageEvent>(R"({"itemType": " text"})").IsText());
  EXPECT_TRUE(Read<QuickMessageEvent>(R"({"itemType": "emote"})").IsEmote());
}

}  // namespace
}  // namespace QuindleClient::Models
