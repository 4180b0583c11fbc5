#include "devserver/module_routes.h"

#include <utility>

#include "devserver/entity_tag.h"

namespace devserver {

namespace {

std::mutex registryMutex;
std::map<const Server*, std::weak_ptr<ModuleContent>>& Registry() {
  static std::map<const Server*, std::weak_ptr<ModuleContent>> registry;
  return registry;
}

}  // namespace

void ModuleContent::Put(const std::string& path, std::string bytes) {
  std::string tag = EntityTagOf(bytes);
  std::lock_guard lock(mutex_);
  files_[path] = File{std::make_shared<const std::string>(std::move(bytes)), std::move(tag)};
}

void ModuleContent::Remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  files_.erase(path);
}

std::optional<std::string> ModuleContent::Get(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return *it->second.bytes;
}

Response ModuleContent::Serve(const Request& request) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(request.path);
  if (it == files_.end()) return Response::Error(404, "Not found");
  return WithEntityTag(
      request, Response{200, {}, {{"Content-Type", "application/octet-stream"}}, it->second.bytes},
      it->second.tag);
}

std::shared_ptr<ModuleContent> AddModuleRoutes(Server& server) {
  auto content = std::make_shared<ModuleContent>();
  auto serve = [content](const Request& request) { return content->Serve(request); };
  server.Route("GET", "/content/modules/**", serve);
  server.Route("GET", "/streaming-assets/**", serve);
  std::lock_guard lock(registryMutex);
  Registry()[&server] = content;
  return content;
}

std::shared_ptr<ModuleContent> ModulesOf(const Server& server) {
  std::lock_guard lock(registryMutex);
  auto it = Registry().find(&server);
  return it == Registry().end() ? nullptr : it->second.lock();
}

}  // namespace devserver
