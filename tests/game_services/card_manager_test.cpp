/*
 * Pins down how suits, ranks and deck slots turn into names, keys and sprites. Text or numbers are
 * parsed into a suit and a rank, these pick one of 52 slots, and the slot gives its sprite or
 * null. Lookups go through a map built from the public fullDeckSprites list, so the order of
 * filling, normalising and looking up matters.
 */
#include "game_services/CardManager.h"

#include <gtest/gtest.h>

namespace {

SpriteRef MakeSprite(const std::string& name) {
  auto sprite = platform::Sprite::Create(std::make_shared<platform::Texture>(1, 1));
  sprite->name = name;
  return sprite;
}

TEST(CardManagerTest, NamesKeysAndColours) {
  EXPECT_EQ(CardManager::BuildCardKey(CardSuit::Spades, CardRank::Queen), "Spades_Queen");
  EXPECT_EQ(CardManager::BuildCardKey(CardSuit::Hearts, CardRank::Ten), "Hearts_Ten");
  EXPECT_EQ(CardManager::BuildCardKey(CardSuit::Clubs, CardRank::Ace), "Clubs_Ace");
  // Values outside the enums are written as their numbers, so odd input still gives a key.
  EXPECT_EQ(CardManager::BuildCardKey(static_cast<CardSuit>(7), static_cast<CardRank>(20)), "7_20");
  EXPECT_EQ(CardManager::GetCardDisplayName(CardSuit::Spades, CardRank::Queen), "Queen of Spades");
  EXPECT_EQ(CardManager::GetCardDisplayName(CardSuit::Hearts, CardRank::Seven), "7 of Hearts");
  EXPECT_EQ(CardManager::GetRankLabel(CardRank::Ten), "10");
  EXPECT_EQ(CardManager::GetRankLabel(CardRank::Ace), "Ace");
  EXPECT_EQ(CardManager::GetCardColor(CardSuit::Diamonds), CardColor::Red);
  EXPECT_EQ(CardManager::GetCardColor(CardSuit::Hearts), CardColor::Red);
  EXPECT_EQ(CardManager::GetCardColor(CardSuit::Clubs), CardColor::Black);
  EXPECT_EQ(CardManager::GetCardColor(static_cast<CardSuit>(9)), CardColor::Black);
  FullCardSpriteEntry entry{CardSuit::Diamonds, CardRank::King, nullptr};
  EXPECT_EQ(entry.cardName(), "King of Diamonds");
  EXPECT_EQ(entry.color(), CardColor::Red);
}

TEST(CardManagerTest, SuitAndRankParsing) {
  // Names match without regard to case or outer spaces, in short and singular forms too. Digits
  // give the enum value, with a plus sign allowed; 7 and -1 are out of range and 2.0 is no
  // integer.
  const std::pair<std::optional<std::string>, std::optional<CardSuit>> suits[] = {
      {"h", CardSuit::Hearts},      {"  Hearts ", CardSuit::Hearts},
      {"HEART", CardSuit::Hearts},  {"2", CardSuit::Hearts},
      {"spades", CardSuit::Spades}, {"d", CardSuit::Diamonds},
      {" club", CardSuit::Clubs},   {"+0", CardSuit::Clubs},
      {"7", std::nullopt},          {"-1", std::nullopt},
      {"Heartz", std::nullopt},     {"", std::nullopt},
      {std::nullopt, std::nullopt}, {"2.0", std::nullopt}};
  for (const auto& [text, expected] : suits) {
    CardSuit suit{};
    EXPECT_EQ(CardManager::TryParseSuit(text, suit), expected.has_value()) << text.value_or("null");
    if (expected) {
      EXPECT_EQ(suit, *expected) << *text;
    }
  }
  // Both 1 and 14 mean the ace, so numbers from 1 to 14 are in range while 0 and 15 fail.
  const std::pair<std::optional<std::string>, std::optional<CardRank>> ranks[] = {
      {"q", CardRank::Queen}, {"Queen", CardRank::Queen}, {" 12 ", CardRank::Queen},
      {"14", CardRank::Ace},  {"a", CardRank::Ace},       {"ten", CardRank::Ten},
      {"1", CardRank::Ace},   {"+13", CardRank::King},    {"15", std::nullopt},
      {"0", std::nullopt},    {"X", std::nullopt},        {std::nullopt, std::nullopt},
      {"-12", std::nullopt}};
  for (const auto& [text, expected] : ranks) {
    CardRank rank{};
    EXPECT_EQ(CardManager::TryParseRank(text, rank), expected.has_value()) << text.value_or("null");
    if (expected) {
      EXPECT_EQ(rank, *expected) << *text;
    }
  }
}

TEST(CardManagerTest, DeckNormalisationAndLookups) {
  CardManager cards;
  // Ten entries in no order, one duplicate key (the later wins) and one key outside the deck.
  auto queen = MakeSprite("Spades_Queen");
  cards.fullDeckSprites = {
      {CardSuit::Hearts, CardRank::Ten, MakeSprite("Hearts_Ten")},
      {CardSuit::Spades, CardRank::Queen, MakeSprite("old")},
      {CardSuit::Clubs, CardRank::Ace, MakeSprite("Clubs_Ace")},
      {CardSuit::Spades, CardRank::Queen, queen},
      {static_cast<CardSuit>(8), CardRank::Two, MakeSprite("outside")},
      {CardSuit::Diamonds, CardRank::King, nullptr},
  };
  cards.cardSprites = {{5, MakeSprite("five")}, {0, MakeSprite("zero")}, {7, nullptr}};
  cards.Generate52CardSlots();
  ASSERT_EQ(cards.fullDeckSprites.size(), 52u);
  EXPECT_EQ(cards.fullDeckSprites[0].suit, CardSuit::Clubs);
  EXPECT_EQ(cards.fullDeckSprites[0].rank, CardRank::Ace);
  EXPECT_EQ(cards.fullDeckSprites[0].sprite->name, "Clubs_Ace");
  // Slots run suit by suit, 13 to a suit, ace first. Hearts is suit 2 and the ten has offset 9,
  // giving 2 * 13 + 9 = 35; the queen of spades is at 3 * 13 + 11 = 50.
  EXPECT_EQ(cards.fullDeckSprites[2 * 13 + 9].sprite->name, "Hearts_Ten");
  EXPECT_EQ(cards.fullDeckSprites[3 * 13 + 11].sprite, queen);
  EXPECT_EQ(cards.fullDeckSprites[51].rank, CardRank::King);
  int filled = 0;
  for (const auto& entry : cards.fullDeckSprites) filled += entry.sprite ? 1 : 0;
  // The ten of hearts, the ace of clubs and the later queen remain. The earlier queen is replaced,
  // suit 8 is dropped, and the king of diamonds had no sprite to begin with.
  EXPECT_EQ(filled, 3);

  EXPECT_EQ(cards.GetCardSprite(12), queen);  // rank-only fallback to Spades
  // A sprite stored for the value in cardSprites comes before the deck and its fallback suit.
  EXPECT_EQ(cards.GetCardSprite(5)->name, "five");
  EXPECT_EQ(cards.GetCardSprite(14), nullptr);
  // Value 0 is refused although cardSprites has a sprite for it, and the 14 above isn't taken for
  // an ace as the rank parser would.
  EXPECT_EQ(cards.GetCardSprite(0), nullptr);
  EXPECT_EQ(cards.GetCardSprite(7), nullptr);  // no sprite at value 7, none for Spades_Seven
  cards.fallbackSuitForRankOnly = CardSuit::Hearts;
  EXPECT_EQ(cards.GetCardSprite(10)->name, "Hearts_Ten");
  EXPECT_EQ(cards.GetCardSprite(std::string("s"), std::string("q")), queen);
  EXPECT_EQ(cards.GetCardSprite(std::string("hearts"), std::string("10"))->name, "Hearts_Ten");
  EXPECT_EQ(cards.GetCardSprite(std::string("x"), std::string("q")), nullptr);
  EXPECT_EQ(cards.GetCardSprite(CardSuit::Diamonds, CardRank::King), nullptr);
}

TEST(CardManagerTest, AnEmptyTableIsRebuiltOnLookup) {
  CardManager cards;
  cards.Generate52CardSlots();
  // No slot has a sprite yet, so this lookup leaves the map empty. That is why the direct change
  // to slot 1, the two of clubs, is seen by the next one.
  EXPECT_EQ(cards.GetCardSprite(CardSuit::Clubs, CardRank::Two), nullptr);
  // Sprites set after wake are found because an empty map rebuilds on the next lookup.
  cards.fullDeckSprites[1].sprite = MakeSprite("Clubs_Two");
  EXPECT_EQ(cards.GetCardSprite(CardSuit::Clubs, CardRank::Two)->name, "Clubs_Two");
}

}  // namespace
