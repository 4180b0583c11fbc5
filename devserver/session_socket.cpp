/*
 * Serves one WebSocket route: it signs connections in by access token, deals table rounds to them
 * and keeps what clients sent so that it can be read back. The constructor's handlers feed the
 * bookkeeping, and a message moves from OnMessage either to the sign-in there or to
 * OnTableMessage. Connections are numbered from 0 in order of opening, and a number is not reused.
 * mutex_ guards the bookkeeping and the dealer; it is released before state_ is entered or a
 * message is sent.
 */
#include "devserver/session_socket.h"

#include "devserver/json_input.h"

namespace devserver {

// The handlers and the revocation callback capture this, so the object has to outlive any call the
// server or the state makes to them. Registering a path again replaces its earlier handlers.
SessionSocket::SessionSocket(Server& server, BackendState& state, std::string path)
    : state_(state) {
  WebSocketHandlers handlers;
  handlers.opened = [this](const std::shared_ptr<WebSocketPeer>& peer, const Request&) {
    std::lock_guard lock(mutex_);
    std::size_t number = opened_++;
    // An empty session id marks a connection that has not signed in.
    open_[number] = Open{peer, {}};
    // The raw pointer is a sound key because the entry in open_ keeps the peer alive, so its
    // address cannot pass to another peer meanwhile.
    numberOf_[peer.get()] = number;
  };
  handlers.message = [this](const std::shared_ptr<WebSocketPeer>& peer, const std::string& text,
                            bool) { OnMessage(peer, text); };
  handlers.closed = [this](const std::shared_ptr<WebSocketPeer>& peer, int code,
                           const std::string& reason) {
    std::lock_guard lock(mutex_);
    // A drop without a close frame (code 0) is not recorded, but the connection is still forgotten
    // below.
    if (code != 0) {
      closes_.emplace_back(code, reason);
      if (closes_.size() > kKeptMessages) closes_.pop_front();
    }
    if (auto it = numberOf_.find(peer.get()); it != numberOf_.end()) {
      open_.erase(it->second);
      numberOf_.erase(it);
    }
  };
  server.WebSocketRoute(std::move(path), std::move(handlers));
  state_.OnSessionRevoked([this](const std::string& sessionId) { OnRevoked(sessionId); });
}

void SessionSocket::OnRevoked(const std::string& sessionId) {
  std::vector<std::shared_ptr<WebSocketPeer>> affected;
  {
    std::lock_guard lock(mutex_);
    for (auto& [number, open] : open_) {
      if (open.sessionId != sessionId) continue;
      // The connection stays open but counts as signed out: table messages are refused until it
      // authenticates again.
      open.sessionId.clear();
      affected.push_back(open.peer);
    }
  }
  for (const auto& peer : affected) {
    peer->SendText(Envelope("server.error", {{"code", "SESSION_REVOKED"},
                                             {"message", "This session was signed out."}})
                       .dump());
  }
}

void SessionSocket::OnMessage(const std::shared_ptr<WebSocketPeer>& peer, const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    // Recorded before parsing, so messages dropped below are kept too.
    messages_.push_back(text);
    messageBytes_ += text.size();
    // Drops the oldest until both limits hold, but keeps the newest even if it alone exceeds
    // kKeptBytes. Were that limit 50, texts of 20, 20 and 30 bytes (70) would lose the first and
    // stop at 50.
    while (messages_.size() > 1 &&
           (messages_.size() > kKeptMessages || messageBytes_ > kKeptBytes)) {
      messageBytes_ -= messages_.front().size();
      messages_.pop_front();
    }
  }
  // Read strictly, as the REST routes read a body: a message that is not one JSON object, names a
  // member twice or gives a member of another type is dropped, as an unknown type is.
  std::string type;
  std::string accessToken;
  std::string tableId;
  try {
    const JsonInput message = JsonInput::Parse(text);
    type = message.Text("type");
    if (type == "connect.authenticate") accessToken = message.Text("accessToken");
    if (type == "table.join" || type == "table.deal") tableId = message.Text("tableId");
  } catch (const BadRequest&) {
    return;
  }
  if (type == "table.join" || type == "table.deal") return OnTableMessage(peer, std::move(tableId));
  if (type != "connect.authenticate") return;
  // The session and player pointers stay inside this call; only a JSON copy leaves it. A session
  // without a player still signs in, with an empty userId.
  std::optional<nlohmann::json> identity =
      state_.With([&](BackendState& s) -> std::optional<nlohmann::json> {
        const Session* session = s.FindSessionByAccessToken(accessToken);
        if (!session) return std::nullopt;
        const Player* player = s.FindPlayer(session->playerId);
        return nlohmann::json{{"sessionId", session->sessionId},
                              {"userId", player ? player->userId : ""},
                              {"playerId", session->playerId},
                              {"reconnectToken", s.NewId("reconnect-")},
                              {"sequence", 0}};
      });
  if (identity) {
    {
      std::lock_guard lock(mutex_);
      // The connection may have closed since the lookup, in which case there is no entry to mark.
      if (Open* open = Find(peer)) open->sessionId = Text(*identity, "sessionId");
    }
    peer->SendText(Envelope("connect.authenticated", *identity).dump());
  } else {
    peer->SendText(Envelope("server.error", {{"code", "UNAUTHORIZED"},
                                             {"message", "Invalid or expired access token."}})
                       .dump());
  }
}

void SessionSocket::OnTableMessage(const std::shared_ptr<WebSocketPeer>& peer,
                                   std::string tableId) {
  // An id of 64 bytes is kept; one of 65 gets the default table.
  if (IsBlank(tableId) || tableId.size() > 64) tableId = "teen-patti-1";
  TeenPattiDealer::Round round;
  {
    std::lock_guard lock(mutex_);
    bool authenticated = false;
    int seated = 0;
    // Counts signed-in open connections whatever table they named: with three open and two signed
    // in, seated is 2.
    for (const auto& [number, open] : open_) {
      if (open.sessionId.empty() || !open.peer->IsOpen()) continue;
      ++seated;
      if (open.peer == peer) authenticated = true;
    }
    if (!authenticated) {
      // A null state carries the refusal out of the lock, where the error is sent.
      round.state = nullptr;
    } else {
      round = dealer_.Deal(tableId, seated);
    }
  }
  if (round.state.is_null()) {
    peer->SendText(Envelope("server.error", {{"code", "UNAUTHORIZED"},
                                             {"message", "Authenticate before joining a table."}})
                       .dump());
    return;
  }
  peer->SendText(Envelope("table.state", std::move(round.state)).dump());
  peer->SendText(Envelope("round.result", std::move(round.result)).dump());
}

// Enters state_ for a fresh message id, so call it without holding mutex_.
nlohmann::json SessionSocket::Envelope(const std::string& type, nlohmann::json payload) {
  std::string id = state_.With([](BackendState& s) { return s.NewId("msg-"); });
  return {{"type", type},
          {"messageId", id},
          {"roomId", nullptr},
          {"version", 1},
          {"sentAt", BackendState::TimeText()},
          {"payload", std::move(payload)}};
}

// The caller holds mutex_, and the pointer is good only until the entry is erased.
SessionSocket::Open* SessionSocket::Find(const std::shared_ptr<WebSocketPeer>& peer) {
  auto number = numberOf_.find(peer.get());
  if (number == numberOf_.end()) return nullptr;
  auto it = open_.find(number->second);
  return it == open_.end() ? nullptr : &it->second;
}

// Without a number this means the last connection opened, not the last still open: after 0, 1 and
// 2 have opened it looks up 2, and gives null if 2 has closed even while 0 is open.
std::shared_ptr<WebSocketPeer> SessionSocket::Peer(Which connection) const {
  std::lock_guard lock(mutex_);
  if (opened_ == 0) return nullptr;
  auto it = open_.find(connection.value_or(opened_ - 1));
  return it == open_.end() ? nullptr : it->second.peer;
}

void SessionSocket::Send(const nlohmann::json& envelope, Which connection) {
  SendRaw(envelope.dump(), connection);
}

// The text goes out unchecked, so it need not be valid JSON. Without such an open connection
// nothing happens.
void SessionSocket::SendRaw(std::string text, Which connection) {
  if (auto peer = Peer(connection)) peer->SendText(std::move(text));
}

void SessionSocket::SendError(const std::string& code, const std::string& message,
                              Which connection) {
  Send(Envelope("server.error", {{"code", code}, {"message", message}}), connection);
}

// The entry stays in open_ until the closed handler runs.
void SessionSocket::Close(int code, std::string reason, Which connection) {
  if (auto peer = Peer(connection)) peer->Close(code, std::move(reason));
}

void SessionSocket::StallReads(Which connection) {
  if (auto peer = Peer(connection)) peer->StopReading();
}

std::vector<std::string> SessionSocket::Messages() const {
  std::lock_guard lock(mutex_);
  return {messages_.begin(), messages_.end()};
}

std::vector<nlohmann::json> SessionSocket::MessagesOfType(const std::string& type) const {
  std::vector<nlohmann::json> found;
  for (const auto& text : Messages()) {
    // With exceptions off, bad JSON yields a value that is no object and is skipped. This is laxer
    // than OnMessage: a text that names a member twice is dropped there but can be listed here.
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_object() && Text(message, "type") == type) found.push_back(std::move(message));
  }
  return found;
}

// Closed connections still count, so the newest one's number is this less one.
std::size_t SessionSocket::ConnectionCount() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

bool SessionSocket::IsOpen(std::size_t connection) const {
  auto peer = Peer(connection);
  return peer && peer->IsOpen();
}

std::vector<std::pair<int, std::string>> SessionSocket::ClientCloses() const {
  std::lock_guard lock(mutex_);
  return {closes_.begin(), closes_.end()};
}

}  // namespace devserver
