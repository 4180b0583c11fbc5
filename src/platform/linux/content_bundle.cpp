#include "platform/linux/content_bundle.h"

#include <utility>

#include "base/errors.h"
#include "base/json.h"

namespace platform {

std::optional<nlohmann::json> ContentBundle::SceneTree(std::string_view bytes,
                                                       std::string_view key) {
  nlohmann::json bundle;
  try {
    bundle = Json::Parse(bytes);
  } catch (const JsonReaderError&) {
    return std::nullopt;
  }
  if (!bundle.is_object()) return std::nullopt;
  auto scenes = bundle.find("scenes");
  if (scenes == bundle.end() || !scenes->is_object()) return std::nullopt;
  auto scene = scenes->find(std::string(key));
  if (scene == scenes->end()) return std::nullopt;
  return std::move(*scene);
}

std::optional<std::string> ContentBundle::SceneDescription(std::string_view bytes,
                                                           std::string_view key) {
  std::optional<nlohmann::json> scene = SceneTree(bytes, key);
  if (!scene) return std::nullopt;
  // Invalid UTF-8 in a text is written as U+FFFD rather than raising.
  return scene->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
