#include "backend/MervaloServerEndpointToggle.h"

#include "backend/ServerConfig.h"
#include "base/text.h"
#include "engine/component_registry.h"
#include "engine/game_object.h"

namespace {

const bool registered = [] {
  engine::ComponentRegistry::Global()
      .Register<MervaloServerEndpointToggle>(std::string(MervaloServerEndpointToggle::kTypeName))
      .Field("useLocalServer", &MervaloServerEndpointToggle::useLocalServer)
      .Field("localBackendUrl", &MervaloServerEndpointToggle::localBackendUrl)
      .Field("localAdminUrl", &MervaloServerEndpointToggle::localAdminUrl)
      .Field("localPaymentServerUrl", &MervaloServerEndpointToggle::localPaymentServerUrl);
  return true;
}();

}  // namespace

MervaloServerEndpointToggle::MervaloServerEndpointToggle()
    : localBackendUrl(ServerConfig::ProductionBackendUrl),
      localAdminUrl(ServerConfig::ProductionBackendUrl),
      localPaymentServerUrl(ServerConfig::ProductionBackendUrl) {
  (void)registered;
  OnMessage("ApplyServerMode", &MervaloServerEndpointToggle::ApplyServerMode);
  OnMessage("Use Local Server", &MervaloServerEndpointToggle::UseLocalServerCommand);
  OnMessage("Use Global Server", &MervaloServerEndpointToggle::UseGlobalServerCommand);
}

void MervaloServerEndpointToggle::Awake() { ApplyServerMode(); }
void MervaloServerEndpointToggle::OnEnable() { ApplyServerMode(); }

void MervaloServerEndpointToggle::ApplyServerMode() {
  const engine::Scene scene = gameObject().scene();
  if (scene.IsValid() && platform::Text::EqualsIgnoreCase(scene.name(), AuthoritySceneName)) {
    ServerConfig::ApplyLocalServerMode(useLocalServer, localBackendUrl, localAdminUrl,
                                       localPaymentServerUrl);
    return;
  }
  useLocalServer = ServerConfig::IsLocalServerModeEnabled();
}

void MervaloServerEndpointToggle::SetUseLocalServer(bool value) {
  if (value == useLocalServer) return;
  useLocalServer = value;
  ApplyServerMode();
}

void MervaloServerEndpointToggle::UseLocalServerCommand() {
  if (!useLocalServer) useLocalServer = true;
  ApplyServerMode();
}

void MervaloServerEndpointToggle::UseGlobalServerCommand() {
  if (useLocalServer) useLocalServer = false;
  ApplyServerMode();
}
