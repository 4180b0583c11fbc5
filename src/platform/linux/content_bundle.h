#pragma once
// Reading a bundle's bytes (format in platform/content_system.h).
//
// SceneTree gives the description of scene `key` as the JSON reader's tree (platform::Json), or
// nothing when the bytes are not a JSON object whose "scenes" object holds that key; a scene is
// built from it without being written out and read again. SceneDescription gives the same as
// JSON text. Text that nests deeper than the JSON reader allows counts as unreadable. Time and
// memory are linear in the bytes.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

class ContentBundle {
 public:
  static std::optional<nlohmann::json> SceneTree(std::string_view bytes, std::string_view key);
  static std::optional<std::string> SceneDescription(std::string_view bytes, std::string_view key);
};

}  // namespace platform
