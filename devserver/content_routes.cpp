/*
 * Holds bundles and catalog entries in memory and answers HTTP requests from them. The catalog
 * text is built afresh from the stored state at each request, while a bundle request returns the
 * stored bytes or their override. One mutex guards bundles, entries and version; the methods that
 * touch them lock it for their own duration, so two calls in a row are not one atomic change. The
 * free functions build on those methods and take no lock themselves.
 */
#include "devserver/content_routes.h"

#include <algorithm>
#include <stdexcept>

#include "base/crypto.h"
#include "devserver/demo/card_table_scene.h"
#include "devserver/demo/lobby_scene.h"

namespace devserver {

// The maps hand over their names in sorted order, so the same content gives the same bytes and the
// same digest in the catalog.
std::string BuildBundle(const std::map<std::string, nlohmann::json>& scenes,
                        const std::map<std::string, std::string>& assets) {
  nlohmann::json bundle = {{"format", "mervalo-bundle-1"},
                           {"scenes", nlohmann::json::object()},
                           {"assets", nlohmann::json::object()}};
  for (const auto& [name, description] : scenes) bundle["scenes"][name] = description;
  for (const auto& [name, text] : assets) bundle["assets"][name] = text;
  return bundle.dump();
}

ContentServer::ContentServer(std::string baseUrl) : baseUrl_(std::move(baseUrl)) {}

void ContentServer::PutBundle(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  // Replaces the whole record, so an override set earlier with ServeBytes is dropped too.
  bundles_[name] = Bundle{std::move(bytes), std::nullopt};
}

void ContentServer::PutEntry(const std::string& key, bool scene, std::vector<std::string> bundles,
                             std::vector<std::string> labels) {
  std::lock_guard lock(mutex_);
  // Keeps keys unique. A replaced entry moves to the end of the catalog's list.
  std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
  entries_.push_back(Entry{key, scene, std::move(bundles), std::move(labels)});
}

void ContentServer::ServeBytes(const std::string& name, std::optional<std::string> bytes) {
  std::lock_guard lock(mutex_);
  // A name not yet put gets a record with empty real bytes, which the catalog then lists with size
  // 0.
  bundles_[name].served = std::move(bytes);
}

void ContentServer::SetCatalogVersion(std::string version) {
  std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

std::string ContentServer::CatalogJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::json catalog = {{"catalogId", "dev-content"},
                            {"version", version_},
                            {"bundles", nlohmann::json::array()},
                            {"entries", nlohmann::json::array()}};
  // Size and digest come from the real bytes, not from `served`, so a client can tell that an
  // overridden bundle does not match.
  for (const auto& [name, bundle] : bundles_)
    catalog["bundles"].push_back(
        {{"name", name},
         {"internalId", baseUrl_ + "/content/" + name},
         {"size", bundle.bytes.size()},
         {"sha256", platform::ToHexLower(platform::Sha256(bundle.bytes))}});
  for (const Entry& e : entries_)
    catalog["entries"].push_back(
        {{"key", e.key}, {"scene", e.scene}, {"bundles", e.bundles}, {"labels", e.labels}});
  return catalog.dump();
}

std::vector<std::string> ContentServer::BundleNames() const {
  // The names are copied under the lock, so callers can loop over them while the content changes.
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& [name, bundle] : bundles_) names.push_back(name);
  return names;
}

void PutDemoLobby(ContentServer& content, const std::string& baseUrl,
                  const std::string& playScene) {
  // Puts the bundle alone: the "MainScene" entry is added by AddContentRoutes and stays valid when
  // this replaces the bundle.
  content.PutBundle(
      "lobby_assets.bundle",
      BuildBundle({{"MainScene", nlohmann::json::parse(DemoLobbySceneJson(baseUrl, playScene))}}));
}

std::vector<std::string> PublishBundle(ContentServer& content, const std::string& name,
                                       std::string bytes) {
  const std::string suffix = ".bundle";
  // The length test comes first because the subtraction below would wrap for a shorter name.
  // ".bundle" alone (7 characters) is refused, "a.bundle" passes.
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
      name.find('/') != std::string::npos)
    throw std::invalid_argument("A bundle's name ends \".bundle\" and names no folder: " + name);
  // With exceptions off, bad JSON gives a discarded value, which fails the is_object test below.
  const auto bundle = nlohmann::json::parse(bytes, nullptr, false);
  if (!bundle.is_object() || !bundle.contains("scenes") || !bundle["scenes"].is_object())
    throw std::invalid_argument(name + " is not a content bundle (no \"scenes\" object)");
  std::vector<std::string> scenes;
  for (const auto& [scene, description] : bundle["scenes"].items()) scenes.push_back(scene);
  // All checks are done by now, so a throw above leaves the content as it was. The bundle goes in
  // before its entries, so a catalog read in between never lists an entry whose bundle is absent.
  content.PutBundle(name, std::move(bytes));
  for (const std::string& scene : scenes)
    content.PutEntry(scene, true, {name}, {"Remote_" + scene});
  return scenes;
}

void DelayContent(Server& server, const ContentServer& content, double seconds) {
  server.SetScript("GET", "/content/catalog.json", Script::Delay(seconds));
  // Works on the names held at this moment; a bundle put later is not delayed.
  for (const std::string& name : content.BundleNames())
    server.SetScript("GET", "/content/" + name, Script::Delay(seconds));
}

void AddContentRoutes(Server& server, std::shared_ptr<ContentServer> content) {
  server.Route("GET", "/content/catalog.json", [content](const Request&) {
    return Response{200, content->CatalogJson(), {{"Content-Type", "application/json"}}};
  });
  server.Route("GET", "/content/*",
               [content](const Request& request) { return content->ServeBundle(request); });
}

Response ContentServer::ServeBundle(const Request& request) const {
  std::lock_guard lock(mutex_);
  auto it = bundles_.find(request.params.at(0));
  if (it == bundles_.end()) return Response::Error(404, "No such bundle");
  // `value_or` copies the bytes, so the response does not depend on the record once the lock is
  // released.
  return Response{200,
                  it->second.served.value_or(it->second.bytes),
                  {{"Content-Type", "application/octet-stream"}}};
}

std::shared_ptr<ContentServer> AddContentRoutes(Server& server) {
  auto content = std::make_shared<ContentServer>(server.BaseUrl());
  const nlohmann::json empty = {{"objects", nlohmann::json::array()}};
  PutDemoLobby(*content, server.BaseUrl(), "");
  content->PutBundle("quindle_assets.bundle", BuildBundle({{"quindle", empty}}));
  content->PutEntry("MainScene", true, {"lobby_assets.bundle"}, {"Remote_Lobby"});
  content->PutEntry("quindle", true, {"quindle_assets.bundle"}, {"Remote_Quindle"});
  content->PutBundle(
      "card_table.bundle",
      BuildBundle({{kCardTableSceneName, nlohmann::json::parse(CardTableSceneJson())}}));
  content->PutEntry(kCardTableSceneName, true, {"card_table.bundle"}, {kCardTableLabel});
  AddContentRoutes(server, content);
  return content;
}

}  // namespace devserver
