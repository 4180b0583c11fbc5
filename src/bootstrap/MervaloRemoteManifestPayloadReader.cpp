#include "bootstrap/MervaloRemoteManifestPayloadReader.h"

#include <charconv>

#include "platform/errors.h"

namespace Mervalo::Client::RemoteContent {
namespace {

using platform::JsonToken;
using Kind = platform::JsonToken::Kind;

bool EqualsAsciiIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads the fields of one object; `path` names the object in error messages.
class ObjectReader {
 public:
  ObjectReader(const JsonToken& object, std::string path)
      : object_(object), path_(std::move(path)) {
    if (!object.IsObject()) Fail(path_, "expected a JSON object");
  }

  void Read(std::string_view name, std::int32_t& field) const {
    if (const JsonToken* v = Member(name)) field = ToInt32(*v, name);
  }
  void Read(std::string_view name, bool& field) const {
    const JsonToken* v = Member(name);
    if (!v) return;
    if (v->kind != Kind::Boolean) Fail(FieldPath(name), "expected a boolean");
    field = v->boolean;
  }
  void Read(std::string_view name, std::optional<std::string>& field) const {
    if (const JsonToken* v = Member(name)) {
      if (v->kind != Kind::String) Fail(FieldPath(name), "expected a string");
      field = v->text;
    }
  }
  void Read(std::string_view name, std::optional<std::vector<std::string>>& field) const {
    const JsonToken* v = Member(name);
    if (!v) return;
    const std::string path = FieldPath(name);
    if (v->kind != Kind::Array) Fail(path, "expected an array");
    std::vector<std::string> items;
    items.reserve(v->elements.size());
    for (std::size_t i = 0; i < v->elements.size(); ++i) {
      const JsonToken& element = v->elements[i];
      if (element.kind != Kind::String)
        Fail(path + "[" + std::to_string(i) + "]", "expected a string");
      items.push_back(element.text);
    }
    field = std::move(items);
  }

  // The member that fills field `name`, or nullptr when it has none or it holds JSON null.
  const JsonToken* Member(std::string_view name) const {
    const JsonToken* found = object_.Find(name);
    if (!found) {
      for (const auto& member : object_.members) {
        if (EqualsAsciiIgnoreCase(member.name, name)) {
          found = &member.value;
          break;
        }
      }
    }
    if (found && found->kind == Kind::Null) return nullptr;
    return found;
  }

  std::string FieldPath(std::string_view name) const {
    return path_.empty() ? std::string(name) : path_ + "." + std::string(name);
  }

  [[noreturn]] static void Fail(const std::string& path, const char* what) {
    throw platform::JsonReaderError("Cannot map manifest payload member '" + path + "': " + what +
                                    ".");
  }

 private:
  std::int32_t ToInt32(const JsonToken& v, std::string_view name) const {
    if (v.kind != Kind::Integer) Fail(FieldPath(name), "expected an integer");
    std::int32_t value = 0;
    auto result = std::from_chars(v.text.data(), v.text.data() + v.text.size(), value);
    if (result.ec != std::errc() || result.ptr != v.text.data() + v.text.size())
      Fail(FieldPath(name), "the number is outside the 32-bit integer range");
    return value;
  }

  const JsonToken& object_;
  std::string path_;
};

MervaloRemoteManifestGame ReadGame(const JsonToken& token, const std::string& path) {
  MervaloRemoteManifestGame game;
  ObjectReader r(token, path);
  r.Read("id", game.id);
  r.Read("name", game.name);
  r.Read("title", game.title);
  r.Read("sceneName", game.sceneName);
  r.Read("label", game.label);
  r.Read("addressableLabel", game.addressableLabel);
  r.Read("enabled", game.enabled);
  r.Read("visible", game.visible);
  r.Read("maintenance", game.maintenance);
  r.Read("isLocked", game.isLocked);
  r.Read("interactable", game.interactable);
  r.Read("sortOrder", game.sortOrder);
  r.Read("iconUrl", game.iconUrl);
  r.Read("contentVersion", game.contentVersion);
  r.Read("minClientVersion", game.minClientVersion);
  return game;
}

}  // namespace

MervaloRemoteManifestPayload ReadMervaloRemoteManifestPayload(const JsonToken& object) {
  MervaloRemoteManifestPayload p;
  ObjectReader r(object, "");
  r.Read("manifestSchemaVersion", p.manifestSchemaVersion);
  r.Read("contentVersion", p.contentVersion);
  r.Read("keyId", p.keyId);
  r.Read("apiBaseUrl", p.apiBaseUrl);
  r.Read("socketBaseUrl", p.socketBaseUrl);
  r.Read("bootstrapMinVersion", p.bootstrapMinVersion);
  r.Read("hotUpdateApiVersion", p.hotUpdateApiVersion);
  r.Read("aotMetadataVersion", p.aotMetadataVersion);
  r.Read("requiredAotDlls", p.requiredAotDlls);
  r.Read("catalogUrl", p.catalogUrl);
  r.Read("catalogHash", p.catalogHash);
  r.Read("hotUpdateDllUrl", p.hotUpdateDllUrl);
  r.Read("hotUpdateHash", p.hotUpdateHash);
  r.Read("hotUpdateEntryType", p.hotUpdateEntryType);
  r.Read("hotUpdateEntryMethod", p.hotUpdateEntryMethod);
  r.Read("forceApkUpdate", p.forceApkUpdate);
  if (const JsonToken* games = r.Member("games")) {
    if (games->kind != Kind::Array) ObjectReader::Fail("games", "expected an array");
    std::vector<MervaloRemoteManifestGame> list;
    list.reserve(games->elements.size());
    for (std::size_t i = 0; i < games->elements.size(); ++i)
      list.push_back(ReadGame(games->elements[i], "games[" + std::to_string(i) + "]"));
    p.games = std::move(list);
  }
  r.Read("preserveHotUpdateAssemblies", p.preserveHotUpdateAssemblies);
  return p;
}

}  // namespace Mervalo::Client::RemoteContent
