#pragma once
// Playing-card sprites for the downloaded games: a 52-card table keyed by suit and rank, an older
// rank-only table (values 1 to 13) with a fallback suit, and the card back, with parsing of suit
// and rank names as the games and the server spell them. No operation raises or logs: unknown
// names, missing sprites and missing images give null or false. Main thread only.
//
// The lookup maps are rebuilt at wake and whenever a lookup finds its map empty. At wake the deck
// array is normalised to 52 entries in suit order (Clubs, Diamonds, Hearts, Spades), ranks Ace to
// King, each keeping the sprite given under its key.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/image.h"
#include "engine/component.h"

enum class CardSuit : std::int32_t { Clubs = 0, Diamonds = 1, Hearts = 2, Spades = 3 };
enum class CardRank : std::int32_t {
  Ace = 1,
  Two,
  Three,
  Four,
  Five,
  Six,
  Seven,
  Eight,
  Nine,
  Ten,
  Jack,
  Queen,
  King
};
enum class CardColor : std::int32_t { Red = 0, Black = 1 };

using SpriteRef = std::shared_ptr<platform::Sprite>;

struct FullCardSpriteEntry {
  CardSuit suit = CardSuit::Clubs;
  CardRank rank = CardRank::Ace;
  SpriteRef sprite;

  CardColor color() const;
  std::string cardName() const;
};

struct CardSpriteEntry {
  std::int32_t cardValue = 0;
  SpriteRef sprite;
};

namespace engine::ui {
class Image;
}

class CardManager final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "CardManager"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<CardManager>(*this);
  }

  static constexpr int FullDeckSize = 52;

  // Scene settings.
  SpriteRef cardBackSprite;
  std::vector<FullCardSpriteEntry> fullDeckSprites = std::vector<FullCardSpriteEntry>(52);
  std::vector<CardSpriteEntry> cardSprites;
  CardSuit fallbackSuitForRankOnly = CardSuit::Spades;

  static CardColor GetCardColor(CardSuit suit);
  static std::string GetRankLabel(CardRank rank);
  static std::string GetCardDisplayName(CardSuit suit, CardRank rank);
  static std::string BuildCardKey(CardSuit suit, CardRank rank);

  SpriteRef GetCardSprite(int cardValue);
  SpriteRef GetCardSprite(CardSuit suit, CardRank rank);
  SpriteRef GetCardSprite(const std::optional<std::string>& suitName,
                          const std::optional<std::string>& rankName);

  bool ShowCard(engine::ui::Image* targetImage, int cardValue);
  bool ShowCard(engine::ui::Image* targetImage, CardSuit suit, CardRank rank);
  bool ShowCard(engine::ui::Image* targetImage, const std::optional<std::string>& suitName,
                const std::optional<std::string>& rankName);
  void ShowBack(engine::ui::Image* targetImage);

  void RebuildLookup();
  // Editor command "Generate 52 Card Slots"; also what wake, reset and edits run.
  void Generate52CardSlots();

  static bool TryParseSuit(const std::optional<std::string>& text, CardSuit& suit);
  static bool TryParseRank(const std::optional<std::string>& text, CardRank& rank);

 protected:
  void Awake() override;

 private:
  void EnsureFullDeckEntries();
  static bool TryParseNumericRank(std::string_view text, CardRank& rank);
  static bool TrySetRank(int value, CardRank& rank);
  bool Show(engine::ui::Image* targetImage, const SpriteRef& sprite);

  std::map<int, SpriteRef> spriteLookup;
  std::map<std::string, SpriteRef> fullDeckLookup;
};
