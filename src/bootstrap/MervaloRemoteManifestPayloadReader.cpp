#include "bootstrap/MervaloRemoteManifestPayloadReader.h"

#include <array>
#include <charconv>
#include <variant>

#include "base/errors.h"

namespace Mervalo::Client::RemoteContent {
namespace {

using platform::JsonToken;
using Kind = platform::JsonToken::Kind;

// Names an object in error messages: "games" and 3 give "games[3]"; an empty path is the
// payload itself.
struct Path {
  std::string_view name;
  std::ptrdiff_t index = -1;

  std::string Object() const {
    std::string path(name);
    if (index >= 0) path += "[" + std::to_string(index) + "]";
    return path;
  }
  std::string Field(std::string_view field) const {
    return name.empty() ? std::string(field) : Object() + "." + std::string(field);
  }
};

[[noreturn]] void Fail(const std::string& path, const char* what) {
  throw platform::JsonReaderError("Cannot map manifest payload member '" + path + "': " + what +
                                  ".");
}

// One field of an object, named only when it fails.
struct Where {
  const Path& object;
  std::string_view field;

  std::string Text() const { return object.Field(field); }
};

[[noreturn]] void Fail(const Where& where, const char* what) { Fail(where.Text(), what); }

// A field of a record and the member name that fills it.
template <typename Record>
struct Field {
  std::string_view name;
  std::variant<std::int32_t Record::*, bool Record::*, std::optional<std::string> Record::*,
               std::optional<std::vector<std::string>> Record::*,
               std::optional<std::vector<MervaloRemoteManifestGame>> Record::*>
      member;
};

void Assign(JsonToken v, std::int32_t& field, const Where& path) {
  if (v.kind() != Kind::Integer) Fail(path, "expected an integer");
  const std::string_view text = v.text();
  std::int32_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size())
    Fail(path, "the number is outside the 32-bit integer range");
  field = value;
}

void Assign(JsonToken v, bool& field, const Where& path) {
  if (v.kind() != Kind::Boolean) Fail(path, "expected a boolean");
  field = v.boolean();
}

void Assign(JsonToken v, std::optional<std::string>& field, const Where& path) {
  if (v.kind() != Kind::String) Fail(path, "expected a string");
  field.emplace(v.text());
}

void Assign(JsonToken v, std::optional<std::vector<std::string>>& field, const Where& path) {
  if (v.kind() != Kind::Array) Fail(path, "expected an array");
  std::vector<std::string> items;
  items.reserve(v.size());
  for (const JsonToken element : v.Elements()) {
    if (element.kind() != Kind::String)
      Fail(path.Text() + "[" + std::to_string(items.size()) + "]", "expected a string");
    items.emplace_back(element.text());
  }
  field = std::move(items);
}

void Assign(JsonToken v, std::optional<std::vector<MervaloRemoteManifestGame>>& field,
            const Where& path);

// True when `name` is `field` exactly (`exact`) or but for ASCII letter case.
bool NameMatches(std::string_view name, std::string_view field, bool& exact) {
  if (name.size() != field.size()) return false;
  exact = true;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char a = name[i], b = field[i];
    if (a == b) continue;
    exact = false;
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// Which field each member of the last object filled, by position: the objects of one list
// usually have the same names in the same order, so a member named as the one at its position
// before fills the same field without a search.
struct MatchCache {
  static constexpr std::size_t kPositions = 32;
  static constexpr std::uint8_t kNone = 0xFF;
  std::array<std::string_view, kPositions> names{};
  std::array<std::uint8_t, kPositions> fields{};
  std::array<bool, kPositions> exact{};
  std::size_t size = 0;
};

// Fills the fields of `record` from `object`, in one pass over its members: each field takes the
// member of exactly its name, else the first whose name differs from it only in ASCII letter
// case (no two field names differ only so). Fields are then converted in the order listed, so
// the first field that fails is the one reported.
template <typename Record, std::size_t N>
void ReadRecord(JsonToken object, const std::array<Field<Record>, N>& fields, const Path& path,
                Record& record, MatchCache& cache) {
  static_assert(N < MatchCache::kNone);
  if (!object.IsObject()) Fail(path.Object(), "expected a JSON object");
  std::array<JsonToken, N> found{};
  std::array<bool, N> exactly{};
  std::size_t position = 0;
  for (const platform::JsonMember& member : object.Members()) {
    std::uint8_t field = MatchCache::kNone;
    bool exact = false;
    if (position < cache.size && cache.names[position] == member.name) {
      field = cache.fields[position];
      exact = cache.exact[position];
    } else {
      for (std::size_t f = 0; f < N; ++f) {
        if (NameMatches(member.name, fields[f].name, exact)) {
          field = static_cast<std::uint8_t>(f);
          break;
        }
      }
      if (position < MatchCache::kPositions) {
        cache.names[position] = member.name;
        cache.fields[position] = field;
        cache.exact[position] = exact;
        cache.size = position + 1;
      }
    }
    ++position;
    if (field == MatchCache::kNone || exactly[field]) continue;
    if (exact || !found[field]) found[field] = member.value;
    exactly[field] = exact;
  }
  if (position < cache.size) cache.size = position;
  for (std::size_t f = 0; f < N; ++f) {
    const JsonToken value = found[f];
    if (value.kind() == Kind::Null) continue;  // no member, or JSON null: the default stays
    std::visit(
        [&](auto member) {
          Assign(value, record.*member, Where{path, fields[f].name});
        },
        fields[f].member);
  }
}

using Game = MervaloRemoteManifestGame;
using Payload = MervaloRemoteManifestPayload;

constexpr std::array<Field<Game>, 15> kGameFields = {{
    {"id", &Game::id},
    {"name", &Game::name},
    {"title", &Game::title},
    {"sceneName", &Game::sceneName},
    {"label", &Game::label},
    {"addressableLabel", &Game::addressableLabel},
    {"enabled", &Game::enabled},
    {"visible", &Game::visible},
    {"maintenance", &Game::maintenance},
    {"isLocked", &Game::isLocked},
    {"interactable", &Game::interactable},
    {"sortOrder", &Game::sortOrder},
    {"iconUrl", &Game::iconUrl},
    {"contentVersion", &Game::contentVersion},
    {"minClientVersion", &Game::minClientVersion},
}};

constexpr std::array<Field<Payload>, 18> kPayloadFields = {{
    {"manifestSchemaVersion", &Payload::manifestSchemaVersion},
    {"contentVersion", &Payload::contentVersion},
    {"keyId", &Payload::keyId},
    {"apiBaseUrl", &Payload::apiBaseUrl},
    {"socketBaseUrl", &Payload::socketBaseUrl},
    {"bootstrapMinVersion", &Payload::bootstrapMinVersion},
    {"hotUpdateApiVersion", &Payload::hotUpdateApiVersion},
    {"aotMetadataVersion", &Payload::aotMetadataVersion},
    {"requiredAotDlls", &Payload::requiredAotDlls},
    {"catalogUrl", &Payload::catalogUrl},
    {"catalogHash", &Payload::catalogHash},
    {"hotUpdateDllUrl", &Payload::hotUpdateDllUrl},
    {"hotUpdateHash", &Payload::hotUpdateHash},
    {"hotUpdateEntryType", &Payload::hotUpdateEntryType},
    {"hotUpdateEntryMethod", &Payload::hotUpdateEntryMethod},
    {"forceApkUpdate", &Payload::forceApkUpdate},
    {"games", &Payload::games},
    {"preserveHotUpdateAssemblies", &Payload::preserveHotUpdateAssemblies},
}};

void Assign(JsonToken v, std::optional<std::vector<Game>>& field, const Where& path) {
  if (v.kind() != Kind::Array) Fail(path, "expected an array");
  const std::string name = path.Text();
  std::vector<Game> list;
  list.reserve(v.size());
  MatchCache cache;
  for (const JsonToken element : v.Elements()) {
    const Path at{name, static_cast<std::ptrdiff_t>(list.size())};
    ReadRecord(element, kGameFields, at, list.emplace_back(), cache);
  }
  field = std::move(list);
}

}  // namespace

MervaloRemoteManifestPayload ReadMervaloRemoteManifestPayload(JsonToken object) {
  MervaloRemoteManifestPayload payload;
  MatchCache cache;
  ReadRecord(object, kPayloadFields, Path{}, payload, cache);
  return payload;
}

}  // namespace Mervalo::Client::RemoteContent
