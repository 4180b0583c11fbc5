/*
 * Builds the server, the state and the manifest publisher, then registers the route families on
 * that one server, most of them sharing the one state.
 */
#include "devserver/dev_backend.h"

#include "devserver/content_routes.h"
#include "devserver/module_routes.h"
#include "devserver/rest_routes.h"

namespace devserver {

DevBackend::DevBackend(ServerOptions options)
    : DevBackend(DevBackendOptions{std::move(options), {}}) {}

// The server comes first because the state and the publisher take its base URL. Only
// options.server is moved from, so options.dataDir is still intact for the state.
DevBackend::DevBackend(DevBackendOptions options)
    : server_(std::make_unique<Server>(std::move(options.server))),
      state_(std::make_unique<BackendState>(server_->BaseUrl(), options.dataDir)),
      manifests_(std::make_unique<ManifestPublisher>(server_->BaseUrl())) {
  AddAuthRoutes(*server_, *state_);
  AddConfigRoutes(*server_, *state_);
  AddProfileRoutes(*server_, *state_);
  AddLobbyRoutes(*server_, *state_);
  AddReferralRoutes(*server_, *state_);
  AddWalletRoutes(*server_, *state_);
  AddHistoryRoutes(*server_, *state_);
  AddRewardRoutes(*server_, *state_);
  AddInboxRoutes(*server_, *state_);
  AddLegacyAuthRoutes(*server_, *state_);
  manifests_->AddRoutes(*server_);
  AddModuleRoutes(*server_);
  content_ = AddContentRoutes(*server_);
  sessionSocket_ = std::make_unique<SessionSocket>(*server_, *state_);
}

// Members are destroyed only after this body, so the routes' state outlives the stop.
DevBackend::~DevBackend() { server_->Stop(); }

}  // namespace devserver
