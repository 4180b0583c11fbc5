#pragma once
// The content server's code-module files: module images under "/content/modules/" and the
// read-only data files of the app (the supplementary metadata, read over the web as on phones)
// under "/streaming-assets/". Both answer GET with the stored bytes as
// application/octet-stream with an ETag (If-None-Match is answered 304), or 404
// {"message":"Not found"}; HEAD as GET without the body. Like every route they can be
// scripted per path (Server::SetScript: status, delay, stall, refuse).
//
//   auto modules = devserver::ModulesOf(backend.server());
//   modules->Put("/content/modules/libsample_games.so", bytes);
//
// The files live in memory, owned by the server's routes; ModulesOf finds them for a server that
// AddModuleRoutes was called on (nullptr otherwise). Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "devserver/server.h"

namespace devserver {

class ModuleContent {
 public:
  static constexpr const char* kModulesPrefix = "/content/modules/";
  static constexpr const char* kReadOnlyDataPrefix = "/streaming-assets/";

  // `path` is the request path, e.g. "/content/modules/libsample_games.so".
  void Put(const std::string& path, std::string bytes);
  void Remove(const std::string& path);
  std::optional<std::string> Get(const std::string& path) const;
  // The answer to a GET of request.path.
  Response Serve(const Request& request) const;

 private:
  struct File {
    std::shared_ptr<const std::string> bytes;  // shared with the answers in flight
    std::string tag;
  };
  mutable std::mutex mutex_;
  std::map<std::string, File> files_;
};

std::shared_ptr<ModuleContent> AddModuleRoutes(Server& server);
std::shared_ptr<ModuleContent> ModulesOf(const Server& server);

}  // namespace devserver
