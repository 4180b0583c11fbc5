#include "platform/linux/content_catalog.h"

#include <algorithm>

#include "base/crypto.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/text.h"

namespace platform {
namespace {

std::string FolderOf(const std::string& address) {
  std::string cut = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = cut.find_last_of('/');
  return slash == std::string::npos ? std::string() : cut.substr(0, slash);
}

bool IsHex64(const std::string& text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// "scheme:" at the start (RFC 3986 letters), a drive letter included.
bool HasScheme(std::string_view id) {
  std::size_t colon = id.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(id[0])) return false;
  return std::all_of(id.begin() + 1, id.begin() + static_cast<std::ptrdiff_t>(colon), [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

// A segment as a server or the file system may read it: "%2e" is a dot.
std::string DotsDecoded(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size() && segment[i + 1] == '2' &&
        (segment[i + 2] == 'e' || segment[i + 2] == 'E')) {
      out += '.';
      i += 2;
    } else {
      out += segment[i];
    }
  }
  return out;
}

const nlohmann::json* Member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string OptionalText(const nlohmann::json& object, const char* name, std::string fallback,
                         const char* problem) {
  const nlohmann::json* value = Member(object, name);
  if (!value) return fallback;
  if (!value->is_string()) throw ContentCatalogError{problem};
  return value->get<std::string>();
}

// The location of a bundle as Parse() keeps it; see the header for the rule.
std::string LocationOf(const std::string& id, const std::string& folder, const std::string& name,
                       ContentBundleInfo& info) {
  const auto refuse = [&] {
    return ContentCatalogError{"catalog bundle " + name + " has a location outside its folder"};
  };
  if (IsWebLocation(id)) return id;
  constexpr std::string_view kPacked = ContentSystem::kRuntimePathPlaceholder;
  if (id.starts_with(kPacked)) {
    std::string_view rest = std::string_view(id).substr(kPacked.size());
    auto inside =
        rest.empty() || rest.front() == '/' ? ResolveInsideFolder(kPacked, rest) : std::nullopt;
    if (!inside) throw refuse();
    return *inside;
  }
  // Absolute paths and other schemes stay as written: the location-mapping function may still
  // turn them into web addresses; anything else is refused when the bundle is fetched or read.
  if (id.starts_with('/') || id.starts_with('\\') || HasScheme(id)) return id;
  const std::string base = folder.empty() ? std::string(".") : folder;  // a bare file name
  auto inside = ResolveInsideFolder(base, id);
  if (!inside) throw refuse();
  if (!IsWebLocation(base)) info.folder = base;
  return *inside;
}

}  // namespace

bool IsWebLocation(std::string_view id) {
  return Text::StartsWithIgnoreCase(id, "http://") || Text::StartsWithIgnoreCase(id, "https://");
}

std::optional<std::string> ResolveInsideFolder(std::string_view folder, std::string_view relative) {
  if (relative.find('\\') != std::string_view::npos ||
      relative.find('\0') != std::string_view::npos)
    return std::nullopt;
  // An escaped slash or backslash hides a segment boundary that a server may decode.
  for (std::string_view hidden : {"%2f", "%5c"})
    if (Text::ContainsIgnoreCase(relative, hidden)) return std::nullopt;
  std::vector<std::string_view> kept;
  std::size_t start = 0;
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    std::string_view segment = relative.substr(start, slash - start);
    start = slash + 1;
    const std::string plain = DotsDecoded(segment);
    if (plain.empty() || plain == ".") continue;
    if (plain == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(segment);
  }
  if (kept.empty()) return std::nullopt;  // the folder itself names no file inside it
  std::string path(folder);
  for (std::string_view segment : kept) {
    path += '/';
    path += segment;
  }
  return path;
}

std::shared_ptr<ContentCatalog> ContentCatalog::Parse(const std::string& body,
                                                      const std::string& address) {
  nlohmann::json j;
  try {
    j = Json::Parse(Text::FromUtf8Bytes(body));
  } catch (const JsonReaderError&) {
    throw ContentCatalogError{"catalog is not a JSON object"};
  }
  if (!j.is_object()) throw ContentCatalogError{"catalog is not a JSON object"};
  auto catalog = std::make_shared<ContentCatalog>();
  catalog->id = OptionalText(j, "catalogId", address, "catalog id is not a text");
  if (catalog->id.empty()) catalog->id = address;
  catalog->updateUrl = OptionalText(j, "updateUrl", "", "catalog update address is not a text");
  catalog->bodyHash = ToHexLower(Sha256(body));
  const std::string folder = FolderOf(address);
  if (const nlohmann::json* list = Member(j, "bundles")) {
    if (!list->is_array()) throw ContentCatalogError{"catalog bundles are not a list"};
    for (const auto& b : *list) {
      const nlohmann::json* name = b.is_object() ? Member(b, "name") : nullptr;
      const nlohmann::json* size = b.is_object() ? Member(b, "size") : nullptr;
      const nlohmann::json* sha = b.is_object() ? Member(b, "sha256") : nullptr;
      if (!name || !name->is_string() || !size || !size->is_number_integer() || !sha ||
          !sha->is_string())
        throw ContentCatalogError{"catalog bundle needs a name, a size and a sha256"};
      ContentBundleInfo info;
      info.location.primaryKey = name->get<std::string>();
      info.sha256 = sha->get<std::string>();
      // An unsigned size past the signed range reads as negative and is refused with it.
      info.size = size->is_number_unsigned()
                      ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                            size->get<std::uint64_t>(), std::uint64_t{1} << 63))
                      : size->get<std::int64_t>();
      if (info.size < 0 || !IsHex64(info.sha256))
        throw ContentCatalogError{"catalog bundle " + info.location.primaryKey +
                                  " has a bad size or sha256"};
      const std::string id = OptionalText(b, "internalId", info.location.primaryKey,
                                          "catalog bundle location is not a text");
      info.location.internalId = LocationOf(id, folder, info.location.primaryKey, info);
      std::string key = info.location.primaryKey;
      catalog->bundles.insert_or_assign(std::move(key), std::move(info));
    }
  }
  if (const nlohmann::json* list = Member(j, "entries")) {
    if (!list->is_array()) throw ContentCatalogError{"catalog entries are not a list"};
    for (const auto& e : *list) {
      const nlohmann::json* key = e.is_object() ? Member(e, "key") : nullptr;
      if (!key || !key->is_string()) throw ContentCatalogError{"catalog entry needs a key"};
      ContentCatalogEntry entry;
      entry.key = key->get<std::string>();
      if (const nlohmann::json* scene = Member(e, "scene")) {
        if (!scene->is_boolean())
          throw ContentCatalogError{"catalog entry scene flag is not true or false"};
        entry.scene = scene->get<bool>();
      }
      for (const char* field : {"bundles", "labels"}) {
        const nlohmann::json* values = Member(e, field);
        if (!values) continue;
        if (!values->is_array()) throw ContentCatalogError{"catalog entry lists must be lists"};
        auto& out = std::string_view(field) == "bundles" ? entry.bundles : entry.labels;
        for (const auto& v : *values) {
          if (!v.is_string()) throw ContentCatalogError{"catalog entry lists hold texts"};
          out.push_back(v.get<std::string>());
        }
      }
      catalog->entries.push_back(std::move(entry));
    }
  }
  return catalog;
}

bool ContentCatalog::Locate(std::string_view key, std::vector<ResourceLocation>& out) const {
  std::vector<const ContentBundleInfo*> found;
  std::unordered_set<std::string_view> seen;
  bool known = Collect(key, found, seen);
  for (const ContentBundleInfo* b : found) out.push_back(b->location);
  return known;
}

bool ContentCatalog::Collect(std::string_view key, std::vector<const ContentBundleInfo*>& out,
                             std::unordered_set<std::string_view>& seen) const {
  bool known = false;
  for (const ContentCatalogEntry& e : entries) {
    if (e.key != key && std::find(e.labels.begin(), e.labels.end(), key) == e.labels.end())
      continue;
    known = true;
    for (const std::string& name : e.bundles) {
      auto it = bundles.find(name);
      if (it == bundles.end()) continue;
      if (seen.insert(it->first).second) out.push_back(&it->second);
    }
  }
  return known;
}

}  // namespace platform
