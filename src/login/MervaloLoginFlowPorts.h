#pragma once
// The login flow's two outside partners, seen through the few operations it needs:
//
// - MervaloLoginFlowSocket: the realtime session socket. Connect completes once the
//   authentication message is sent (it fails when opening or sending fails); disconnect never
//   fails; TryDequeueEnvelope hands out the oldest queued server message. The flow creates one
//   per component through SocketFactory(); without an installed factory it is the real
//   MervaloSessionWebSocket (MakeSessionWebSocket).
// - ReferralPanelOpener(): when installed, opens the referral panel in place of the flow's own
//   MervaloReferralCodePanel road.
// - AnnouncementSink(): when installed, receives the lobby's announcements in place of the lobby
//   root's MervaloLobbyAnnouncementMarquee.
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/dto/LobbyDtos.h"
#include "engine/task.h"
#include "login/SessionSocketDtos.h"

namespace engine {
class GameObject;
}

namespace Mervalo::Client::Auth {

class MervaloLoginFlowSocket {
 public:
  virtual ~MervaloLoginFlowSocket() = default;
  virtual engine::Task<void> ConnectAndAuthenticateAsync(const std::string& baseUrl,
                                                         const std::string& socketPath,
                                                         const std::string& accessToken) = 0;
  virtual engine::Task<void> DisconnectAsync() = 0;
  virtual bool TryDequeueEnvelope(SessionSocketEnvelopeDto& envelope) = 0;
};

using MervaloLoginFlowSocketFactory = std::function<std::shared_ptr<MervaloLoginFlowSocket>()>;
MervaloLoginFlowSocketFactory& SocketFactory();
// The realtime session socket of the app behind this interface.
std::shared_ptr<MervaloLoginFlowSocket> MakeSessionWebSocket();

using MervaloAnnouncementSink =
    std::function<void(engine::GameObject* lobbyRoot,
                       const std::optional<std::vector<LobbyAnnouncementDto>>& announcements)>;
MervaloAnnouncementSink& AnnouncementSink();

using MervaloReferralPanelOpener = std::function<void(engine::GameObject* lobbyRoot)>;
MervaloReferralPanelOpener& ReferralPanelOpener();

}  // namespace Mervalo::Client::Auth
