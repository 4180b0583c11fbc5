#include "game_services/CardManager.h"

#include <charconv>

#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/ui/graphic.h"

namespace {

constexpr const char* kSuitNames[] = {"Clubs", "Diamonds", "Hearts", "Spades"};
constexpr const char* kRankNames[] = {"Ace",   "Two",  "Three", "Four", "Five",  "Six", "Seven",
                                      "Eight", "Nine", "Ten",   "Jack", "Queen", "King"};

std::string SuitName(CardSuit suit) {
  const int v = static_cast<int>(suit);
  return v >= 0 && v <= 3 ? kSuitNames[v] : std::to_string(v);
}

std::string RankName(CardRank rank) {
  const int v = static_cast<int>(rank);
  return v >= 1 && v <= 13 ? kRankNames[v - 1] : std::to_string(v);
}

// A decimal integer with an optional sign and white space around it.
std::optional<long long> ParseInteger(std::string_view text) {
  const std::string trimmed = platform::Text::Trim(text);
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

CardColor FullCardSpriteEntry::color() const { return CardManager::GetCardColor(suit); }

std::string FullCardSpriteEntry::cardName() const {
  return CardManager::GetCardDisplayName(suit, rank);
}

CardColor CardManager::GetCardColor(CardSuit suit) {
  return suit == CardSuit::Diamonds || suit == CardSuit::Hearts ? CardColor::Red : CardColor::Black;
}

std::string CardManager::GetRankLabel(CardRank rank) {
  switch (rank) {
    case CardRank::Ace:
      return "Ace";
    case CardRank::Jack:
      return "Jack";
    case CardRank::Queen:
      return "Queen";
    case CardRank::King:
      return "King";
    default:
      return std::to_string(static_cast<int>(rank));
  }
}

std::string CardManager::GetCardDisplayName(CardSuit suit, CardRank rank) {
  return GetRankLabel(rank) + " of " + SuitName(suit);
}

std::string CardManager::BuildCardKey(CardSuit suit, CardRank rank) {
  return SuitName(suit) + "_" + RankName(rank);
}

void CardManager::Awake() { Generate52CardSlots(); }

void CardManager::Generate52CardSlots() {
  EnsureFullDeckEntries();
  RebuildLookup();
}

void CardManager::EnsureFullDeckEntries() {
  std::map<std::string, SpriteRef> given;
  for (const auto& entry : fullDeckSprites) {
    if (entry.sprite) given[BuildCardKey(entry.suit, entry.rank)] = entry.sprite;
  }
  std::vector<FullCardSpriteEntry> deck;
  deck.reserve(FullDeckSize);
  for (int s = 0; s < 4; ++s) {
    for (int r = 1; r <= 13; ++r) {
      FullCardSpriteEntry entry{static_cast<CardSuit>(s), static_cast<CardRank>(r), nullptr};
      auto it = given.find(BuildCardKey(entry.suit, entry.rank));
      if (it != given.end()) entry.sprite = it->second;
      deck.push_back(std::move(entry));
    }
  }
  fullDeckSprites = std::move(deck);
}

void CardManager::RebuildLookup() {
  spriteLookup.clear();
  fullDeckLookup.clear();
  for (const auto& entry : cardSprites) {
    if (entry.cardValue > 0 && entry.sprite) spriteLookup[entry.cardValue] = entry.sprite;
  }
  for (const auto& entry : fullDeckSprites) {
    if (entry.sprite) fullDeckLookup[BuildCardKey(entry.suit, entry.rank)] = entry.sprite;
  }
}

SpriteRef CardManager::GetCardSprite(CardSuit suit, CardRank rank) {
  if (fullDeckLookup.empty()) RebuildLookup();
  auto it = fullDeckLookup.find(BuildCardKey(suit, rank));
  return it == fullDeckLookup.end() ? nullptr : it->second;
}

SpriteRef CardManager::GetCardSprite(int cardValue) {
  if (spriteLookup.empty()) RebuildLookup();
  auto it = spriteLookup.find(cardValue);
  if (it != spriteLookup.end()) return it->second;
  if (cardValue >= 1 && cardValue <= 13) {
    return GetCardSprite(fallbackSuitForRankOnly, static_cast<CardRank>(cardValue));
  }
  return nullptr;
}

SpriteRef CardManager::GetCardSprite(const std::optional<std::string>& suitName,
                                     const std::optional<std::string>& rankName) {
  CardSuit suit{};
  CardRank rank{};
  if (!TryParseSuit(suitName, suit) || !TryParseRank(rankName, rank)) return nullptr;
  return GetCardSprite(suit, rank);
}

bool CardManager::TryParseSuit(const std::optional<std::string>& text, CardSuit& suit) {
  const std::string trimmed = platform::Text::Trim(text);
  for (int s = 0; s < 4; ++s) {
    if (platform::Text::EqualsIgnoreCase(trimmed, kSuitNames[s])) {
      suit = static_cast<CardSuit>(s);
      return true;
    }
  }
  if (auto number = ParseInteger(trimmed)) {
    if (*number < 0 || *number > 3) return false;
    suit = static_cast<CardSuit>(*number);
    return true;
  }
  const std::string upper = platform::Text::ToUpperInvariant(trimmed);
  static const std::pair<const char*, CardSuit> kShort[] = {
      {"CLUB", CardSuit::Clubs},   {"C", CardSuit::Clubs},      {"DIAMOND", CardSuit::Diamonds},
      {"D", CardSuit::Diamonds},   {"HEART", CardSuit::Hearts}, {"H", CardSuit::Hearts},
      {"SPADE", CardSuit::Spades}, {"S", CardSuit::Spades}};
  for (const auto& [name, value] : kShort) {
    if (upper == name) {
      suit = value;
      return true;
    }
  }
  return false;
}

bool CardManager::TryParseRank(const std::optional<std::string>& text, CardRank& rank) {
  const std::string trimmed = platform::Text::Trim(text);
  for (int r = 1; r <= 13; ++r) {
    if (platform::Text::EqualsIgnoreCase(trimmed, kRankNames[r - 1])) return TrySetRank(r, rank);
  }
  const std::string upper = platform::Text::ToUpperInvariant(trimmed);
  if (upper == "A") return TrySetRank(1, rank);
  if (upper == "J") return TrySetRank(11, rank);
  if (upper == "Q") return TrySetRank(12, rank);
  if (upper == "K") return TrySetRank(13, rank);
  return TryParseNumericRank(trimmed, rank);
}

bool CardManager::TryParseNumericRank(std::string_view text, CardRank& rank) {
  const auto number = ParseInteger(text);
  if (!number) return false;
  if (*number == 14) return TrySetRank(1, rank);
  if (*number >= 1 && *number <= 13) return TrySetRank(static_cast<int>(*number), rank);
  return false;
}

bool CardManager::TrySetRank(int value, CardRank& rank) {
  rank = static_cast<CardRank>(value);
  return true;
}

bool CardManager::Show(engine::ui::Image* targetImage, const SpriteRef& sprite) {
  if (!sprite) return false;
  targetImage->sprite = sprite;
  targetImage->SetEnabled(true);
  return true;
}

bool CardManager::ShowCard(engine::ui::Image* targetImage, int cardValue) {
  return targetImage && Show(targetImage, GetCardSprite(cardValue));
}

bool CardManager::ShowCard(engine::ui::Image* targetImage, CardSuit suit, CardRank rank) {
  return targetImage && Show(targetImage, GetCardSprite(suit, rank));
}

bool CardManager::ShowCard(engine::ui::Image* targetImage,
                           const std::optional<std::string>& suitName,
                           const std::optional<std::string>& rankName) {
  return targetImage && Show(targetImage, GetCardSprite(suitName, rankName));
}

void CardManager::ShowBack(engine::ui::Image* targetImage) {
  if (!targetImage) return;
  targetImage->sprite = cardBackSprite;
  targetImage->SetEnabled(cardBackSprite != nullptr);
}

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  engine::ComponentRegistry::Global()
      .Register<CardManager>("CardManager")
      .Field("fallbackSuitForRankOnly", &CardManager::fallbackSuitForRankOnly);
  return true;
}();

}  // namespace
