#include "bootstrap/MervaloRemoteManifestPayloadWriter.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json_tree.h"

namespace Mervalo::Client::RemoteContent {

namespace {

class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  ~ObjectWriter() { out_ += '}'; }

  void Text(std::string_view name, const std::optional<std::string>& value) {
    Name(name);
    if (value)
      platform::WriteCanonicalString(*value, out_);
    else
      out_ += "null";
  }
  void Integer(std::string_view name, std::int32_t value) {
    Name(name);
    out_ += std::to_string(value);
  }
  void Boolean(std::string_view name, bool value) {
    Name(name);
    out_ += value ? "true" : "false";
  }
  void Texts(std::string_view name, const std::optional<std::vector<std::string>>& values) {
    Name(name);
    if (!values) {
      out_ += "null";
      return;
    }
    out_ += '[';
    for (std::size_t i = 0; i < values->size(); ++i) {
      if (i > 0) out_ += ',';
      platform::WriteCanonicalString((*values)[i], out_);
    }
    out_ += ']';
  }
  std::string& Begin(std::string_view name) {
    Name(name);
    return out_;
  }

 private:
  void Name(std::string_view name) {
    if (!first_) out_ += ',';
    first_ = false;
    platform::WriteCanonicalString(name, out_);
    out_ += ':';
  }
  std::string& out_;
  bool first_ = true;
};

void WriteGame(std::string& out, const MervaloRemoteManifestGame& game) {
  ObjectWriter w(out);
  w.Text("id", game.id);
  w.Text("name", game.name);
  w.Text("title", game.title);
  w.Text("sceneName", game.sceneName);
  w.Text("label", game.label);
  w.Text("addressableLabel", game.addressableLabel);
  w.Boolean("enabled", game.enabled);
  w.Boolean("visible", game.visible);
  w.Boolean("maintenance", game.maintenance);
  w.Boolean("isLocked", game.isLocked);
  w.Boolean("interactable", game.interactable);
  w.Integer("sortOrder", game.sortOrder);
  w.Text("iconUrl", game.iconUrl);
  w.Text("contentVersion", game.contentVersion);
  w.Integer("minClientVersion", game.minClientVersion);
}

}  // namespace

std::string WriteMervaloRemoteManifestPayload(const MervaloRemoteManifestPayload& p) {
  std::string out;
  {
    ObjectWriter w(out);
    w.Integer("manifestSchemaVersion", p.manifestSchemaVersion);
    w.Text("contentVersion", p.contentVersion);
    w.Text("keyId", p.keyId);
    w.Text("apiBaseUrl", p.apiBaseUrl);
    w.Text("socketBaseUrl", p.socketBaseUrl);
    w.Integer("bootstrapMinVersion", p.bootstrapMinVersion);
    w.Integer("hotUpdateApiVersion", p.hotUpdateApiVersion);
    w.Text("aotMetadataVersion", p.aotMetadataVersion);
    w.Texts("requiredAotDlls", p.requiredAotDlls);
    w.Text("catalogUrl", p.catalogUrl);
    w.Text("catalogHash", p.catalogHash);
    w.Text("hotUpdateDllUrl", p.hotUpdateDllUrl);
    w.Text("hotUpdateHash", p.hotUpdateHash);
    w.Text("hotUpdateEntryType", p.hotUpdateEntryType);
    w.Text("hotUpdateEntryMethod", p.hotUpdateEntryMethod);
    w.Boolean("forceApkUpdate", p.forceApkUpdate);
    std::string& games = w.Begin("games");
    if (!p.games) {
      games += "null";
    } else {
      games += '[';
      for (std::size_t i = 0; i < p.games->size(); ++i) {
        if (i > 0) games += ',';
        WriteGame(games, (*p.games)[i]);
      }
      games += ']';
    }
    w.Texts("preserveHotUpdateAssemblies", p.preserveHotUpdateAssemblies);
  }
  return out;
}

}  // namespace Mervalo::Client::RemoteContent
