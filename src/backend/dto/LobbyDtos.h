#pragma once
// Lobby records: categories, the game catalogue and announcements.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct GameCatalogEntryDto {
  std::optional<std::string> id;
  std::optional<std::string> slug;
  std::optional<std::string> name;
  std::optional<std::string> category;
  bool isVisible = false;
  bool isRealtime = false;
  bool maintenance = false;
  std::optional<std::string> moduleName;
  std::optional<std::string> contentVersion;
  std::optional<std::string> minClientVersion;
  std::int32_t downloadSizeMb = 0;
};
MERVALO_JSON_FIELDS(GameCatalogEntryDto, id, slug, name, category, isVisible, isRealtime,
                    maintenance, moduleName, contentVersion, minClientVersion, downloadSizeMb)

struct LobbyAnnouncementDto {
  std::optional<std::string> id;
  std::optional<std::string> message;
  std::optional<std::string> accentColor;
  std::optional<std::string> deeplink;
};
MERVALO_JSON_FIELDS(LobbyAnnouncementDto, id, message, accentColor, deeplink)

struct LobbyResponseDto {
  std::optional<std::vector<std::string>> categories;
  std::optional<std::vector<GameCatalogEntryDto>> games;
  std::optional<std::vector<LobbyAnnouncementDto>> announcements;
};
MERVALO_JSON_FIELDS(LobbyResponseDto, categories, games, announcements)

}  // namespace Mervalo::Client::Auth
