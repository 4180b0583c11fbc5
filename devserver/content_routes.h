#pragma once
// The content server of the development backend: a catalog and its bundles, as the app's content
// system reads them (format in src/platform/content_system.h).
//   GET /content/catalog.json   the catalog: every bundle with its address under this server,
//                               size and SHA-256, and every entry (scene or not) with its labels
//   GET /content/<name>.bundle  the bundle's bytes; 404 for a name it does not hold
// Tests script failures per path like any route (Server::SetScript), and may corrupt a bundle on
// the wire with ServeBytes (the catalog keeps the digest of the real bytes). Thread-safe: routes
// run on the server's threads while tests change the content.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/server.h"

namespace devserver {

// A bundle file holding the given scene descriptions by scene name, and text assets by name.
std::string BuildBundle(const std::map<std::string, nlohmann::json>& scenes,
                        const std::map<std::string, std::string>& assets = {});

class ContentServer {
 public:
  explicit ContentServer(std::string baseUrl);

  std::string CatalogUrl() const { return baseUrl_ + "/content/catalog.json"; }
  std::string BundleUrl(const std::string& name) const { return baseUrl_ + "/content/" + name; }

  // Adds or replaces a bundle (its name ends ".bundle").
  void PutBundle(const std::string& name, std::string bytes);
  // Adds or replaces an entry: a key, whether it is a scene, its bundles and labels.
  void PutEntry(const std::string& key, bool scene, std::vector<std::string> bundles,
                std::vector<std::string> labels);
  // Bytes served for a bundle instead of its real ones (nullopt: the real ones again).
  void ServeBytes(const std::string& name, std::optional<std::string> bytes);
  // Changes the catalog's identity text, so that an update check sees a new catalog.
  void SetCatalogVersion(std::string version);

  std::string CatalogJson() const;
  // The names of the bundles it serves, in order.
  std::vector<std::string> BundleNames() const;

  // The answer to GET /content/<name>.
  Response ServeBundle(const Request& request) const;

 private:
  struct Bundle {
    std::string bytes;
    std::optional<std::string> served;
  };
  struct Entry {
    std::string key;
    bool scene = false;
    std::vector<std::string> bundles, labels;
  };
  std::string baseUrl_;
  mutable std::mutex mutex_;
  std::map<std::string, Bundle> bundles_;
  std::vector<Entry> entries_;
  std::string version_ = "1";
};

// Adds the two routes on `content`; the routes keep it alive.
void AddContentRoutes(Server& server, std::shared_ptr<ContentServer> content);
// Adds the content routes with a small demo catalog (the lobby "MainScene" under "Remote_Lobby",
// devserver/demo/lobby_scene.h, the empty game "quindle" under "Remote_Quindle" and the card
// table "MervaloGame" under "Remote_Mervalo", devserver/demo/card_table_scene.h); answers
// that content.
std::shared_ptr<ContentServer> AddContentRoutes(Server& server);
// Serves the demo lobby ("MainScene" in "lobby_assets.bundle") whose PLAY NOW opens `playScene`
// (empty: the demo card table).
void PutDemoLobby(ContentServer& content, const std::string& baseUrl, const std::string& playScene);
// Publishes a bundle made by mervalo-build-bundle under its file name (which ends ".bundle"),
// with a catalog entry for each scene it holds, labelled "Remote_" + the scene's name. Answers
// the scene names; a bundle that is not one (not JSON, no "scenes" object) throws
// std::invalid_argument and publishes nothing.
std::vector<std::string> PublishBundle(ContentServer& content, const std::string& name,
                                       std::string bytes);
// Makes the catalog and every bundle `content` serves now answer only after `seconds`, so a
// client's loading screen stays in view as over a slow network (the demo's screenshots use it).
void DelayContent(Server& server, const ContentServer& content, double seconds);

}  // namespace devserver
