/*
 * Forwards the flow's socket interface to the concrete session socket and keeps three process-wide
 * hooks, each a std::function that starts empty.
 */
#include "login/MervaloLoginFlowPorts.h"

#include <utility>

#include "login/MervaloSessionWebSocket.h"

namespace Mervalo::Client::Auth {

namespace {

class SessionWebSocketPort final : public MervaloLoginFlowSocket {
 public:
  engine::Task<void> ConnectAndAuthenticateAsync(const std::string& baseUrl,
                                                 const std::string& socketPath,
                                                 const std::string& accessToken) override {
    return socket_.ConnectAndAuthenticateAsync(baseUrl, socketPath, accessToken);
  }
  engine::Task<void> DisconnectAsync() override { return socket_.DisconnectAsync(); }
  bool TryDequeueEnvelope(SessionSocketEnvelopeDto& envelope) override {
    return socket_.TryDequeueEnvelope(envelope);
  }

 private:
  // Held by value, so it is destroyed with the port when the last shared_ptr goes.
  MervaloSessionWebSocket socket_;
};

}  // namespace

MervaloLoginFlowSocketFactory& SocketFactory() {
  // Built on first call, so other static initializers can use it; assigning through the returned
  // reference installs a factory for later callers.
  static MervaloLoginFlowSocketFactory factory;
  return factory;
}

std::shared_ptr<MervaloLoginFlowSocket> MakeSessionWebSocket() {
  return std::make_shared<SessionWebSocketPort>();
}

MervaloAnnouncementSink& AnnouncementSink() {
  static MervaloAnnouncementSink sink;
  return sink;
}

MervaloReferralPanelOpener& ReferralPanelOpener() {
  // Empty until assigned; calling it then throws std::bad_function_call, so test it first.
  static MervaloReferralPanelOpener opener;
  return opener;
}

}  // namespace Mervalo::Client::Auth
