#pragma once
// Debug scene component that switches local-server mode. In the scene named "Bootstrap" (any
// letter case) it writes the mode and the three override URLs from its fields into the
// preference store (ServerConfig::ApplyLocalServerMode, which saves); in any other scene it only
// copies the stored mode into `useLocalServer` and writes nothing. It runs when it wakes and each
// time it is enabled, with execution order -5000, so the mode is written before any other
// component of its scene wakes. Registered under the type name "MervaloServerEndpointToggle";
// its scene-editing commands are the messages "ApplyServerMode", "Use Local Server" and
// "Use Global Server".

#include <string>
#include <string_view>

#include "engine/component.h"

class MervaloServerEndpointToggle final : public engine::Component {
 public:
  static constexpr std::string_view AuthoritySceneName = "Bootstrap";
  static constexpr std::string_view kTypeName = "MervaloServerEndpointToggle";
  static constexpr int kExecutionOrder = -5000;

  MervaloServerEndpointToggle();

  // Scene fields.
  bool useLocalServer = false;
  std::string localBackendUrl;
  std::string localAdminUrl;
  std::string localPaymentServerUrl;

  std::string_view TypeName() const override { return kTypeName; }
  int ExecutionOrder() const override { return kExecutionOrder; }

  void ApplyServerMode();
  bool UseLocalServer() const { return useLocalServer; }
  // A changed value is stored in the field and applied; an equal value does nothing.
  void SetUseLocalServer(bool value);
  void UseLocalServerCommand();
  void UseGlobalServerCommand();

 protected:
  void Awake() override;
  void OnEnable() override;
};
