#include "devserver/module_publishing.h"

#include "base/crypto.h"
#include "devserver/module_routes.h"

namespace devserver {

void PublishCodeModule(DevBackend& backend, std::string bytes, const std::string& entryType,
                       const std::string& entryMethod) {
  nlohmann::json payload = backend.manifests().Payload();
  payload["hotUpdateDllUrl"] = backend.BaseUrl() + kModulePath;
  payload["hotUpdateHash"] = platform::ToHexLower(platform::Sha256(bytes));
  payload["hotUpdateEntryType"] = entryType;
  payload["hotUpdateEntryMethod"] = entryMethod;
  ModulesOf(backend.server())->Put(kModulePath, std::move(bytes));
  backend.manifests().SetPayload(std::move(payload));
}

}  // namespace devserver
