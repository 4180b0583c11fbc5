#pragma once
// The backend's session socket ("/ws/session" over WSS on the server's port). A client proves its
// login with {"type":"connect.authenticate","accessToken":...}: a valid REST access token is
// answered with "connect.authenticated" and the player identity, any other with "server.error"
// code "UNAUTHORIZED". "connection.heartbeat" is accepted without an answer; other messages are
// only logged. Messages are read strictly (devserver/json_input.h): one that is not a JSON object,
// names a member twice or gives "type", "accessToken" or "tableId" as other than a string is
// dropped. When the backend revokes a session, each connection authenticated with it gets
// "server.error" code "SESSION_REVOKED". An authenticated connection that sends "table.join" or
// "table.deal" (with an optional "tableId") gets the next Teen Patti round of the demo table as
// "table.state" and "round.result" (devserver/demo/teen_patti_dealer.h); an unauthenticated one
// gets "server.error" code "UNAUTHORIZED". Tests read back the recent messages received (a ring of
// the last kKeptMessages, at most kKeptBytes of text) and client closes, push any envelope or raw
// text, close a connection, or stall its reads (a close is then never answered). A closed
// connection is forgotten but for its number. A script for "GET" and the path on the server stalls
// or refuses the opening handshake itself. Safe from any thread.

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/backend_state.h"
#include "devserver/demo/teen_patti_dealer.h"
#include "devserver/server.h"

namespace devserver {

class SessionSocket {
 public:
  static constexpr const char* kPath = "/ws/session";
  static constexpr std::size_t kKeptMessages = 512;
  static constexpr std::size_t kKeptBytes = 4 * 1024 * 1024;

  SessionSocket(Server& server, BackendState& state, std::string path = kPath);

  // The recent messages received, over all connections, in order of arrival (the newest is kept
  // whatever its size).
  std::vector<std::string> Messages() const;
  // The received messages that are JSON objects with this "type", parsed.
  std::vector<nlohmann::json> MessagesOfType(const std::string& type) const;
  std::size_t ConnectionCount() const;  // opened so far
  bool IsOpen(std::size_t connection) const;
  // The recent close frames clients sent (the last kKeptMessages): code and reason, in order.
  std::vector<std::pair<int, std::string>> ClientCloses() const;

  // Acting on a connection by its number (from 0); none: the newest.
  using Which = std::optional<std::size_t>;
  void Send(const nlohmann::json& envelope, Which connection = {});
  void SendRaw(std::string text, Which connection = {});
  // An envelope as the backend writes it: type, messageId, roomId, version, sentAt, payload.
  nlohmann::json Envelope(const std::string& type, nlohmann::json payload);
  void SendError(const std::string& code, const std::string& message, Which connection = {});
  void Close(int code, std::string reason, Which connection = {});
  void StallReads(Which connection = {});

 private:
  void OnMessage(const std::shared_ptr<WebSocketPeer>& peer, const std::string& text);
  std::shared_ptr<WebSocketPeer> Peer(Which connection) const;
  void OnRevoked(const std::string& sessionId);
  void OnTableMessage(const std::shared_ptr<WebSocketPeer>& peer, std::string tableId);

  struct Open {
    std::shared_ptr<WebSocketPeer> peer;
    std::string sessionId;  // "" before authentication
  };
  // The open connection of this peer; null once it has closed.
  Open* Find(const std::shared_ptr<WebSocketPeer>& peer);

  BackendState& state_;
  mutable std::mutex mutex_;
  std::size_t opened_ = 0;
  std::map<std::size_t, Open> open_;  // by connection number
  std::unordered_map<const WebSocketPeer*, std::size_t> numberOf_;
  std::deque<std::string> messages_;
  std::size_t messageBytes_ = 0;
  std::deque<std::pair<int, std::string>> closes_;
  TeenPattiDealer dealer_;
};

}  // namespace devserver
