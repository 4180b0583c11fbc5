#pragma once
// The development backend: a Server with every REST route of the app on one BackendState.
// Tests start one in-process and point the client at it:
//
//   devserver::DevBackend backend;                 // https://<production host>:<port> on 127.0.0.1
//   platform::HttpSettings settings = backend.server().ClientSettings();
//   platform::HttpSettings::SetCurrent(&settings);  // trust its CA, map the host to loopback
//   backend.server().SetScript("GET", "/api/lobby", devserver::Script::Status(503, ""));
//
// Later route families (content server, ...) add themselves
// to server() the same way the REST families do.
//
// With DevBackendOptions::dataDir the players, sessions, wallets and referral slots are kept in
// that folder's data file, so a backend started again on the same folder knows them (see
// backend_state.h); without it they live in memory only.

#include <memory>

#include "devserver/backend_state.h"
#include "devserver/content_routes.h"
#include "devserver/manifest_publisher.h"
#include "devserver/server.h"
#include "devserver/session_socket.h"

namespace devserver {

struct DevBackendOptions {
  ServerOptions server;
  std::string dataDir;  // "": in memory only
};

class DevBackend {
 public:
  explicit DevBackend(ServerOptions options = {});
  // std::runtime_error when the data folder cannot be used.
  explicit DevBackend(DevBackendOptions options);
  ~DevBackend();  // stops the server before the state its routes use goes away
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;

  Server& server() { return *server_; }
  const Server& server() const { return *server_; }
  BackendState& state() { return *state_; }
  // The content configuration and the signed manifest.
  ManifestPublisher& manifests() { return *manifests_; }
  // The content catalog and bundles under "/content/".
  ContentServer& content() { return *content_; }
  // The session socket "/ws/session".
  SessionSocket& sessionSocket() { return *sessionSocket_; }
  std::string BaseUrl() const { return server_->BaseUrl(); }

 private:
  std::unique_ptr<Server> server_;
  std::unique_ptr<BackendState> state_;
  std::unique_ptr<ManifestPublisher> manifests_;
  std::shared_ptr<ContentServer> content_;
  std::unique_ptr<SessionSocket> sessionSocket_;
};

}  // namespace devserver
