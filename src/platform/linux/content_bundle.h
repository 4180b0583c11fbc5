#pragma once
// Reading a bundle's bytes (format in platform/content_system.h).
//
// SceneDescription gives the description of scene `key` as JSON text, or nothing when the bytes
// are not a JSON object whose "scenes" object holds that key. Text that nests deeper
// than the JSON reader allows counts as unreadable. Time and memory are linear in the bytes.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

class ContentBundle {
 public:
  static std::optional<std::string> SceneDescription(std::string_view bytes, std::string_view key);
};

}  // namespace platform
