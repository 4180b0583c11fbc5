#pragma once
// A scripted WebSocketFactory for unit tests. Every connection it creates is driven through a
// FakeWebSocketPeer the factory keeps (the peer outlives the client): the test finishes or fails
// the open, pushes frames (handed out in chunks of the receiver's size), pushes the server's close,
// fails receives and sends, and reads back the URI, every sent text, close and abort.
// Completions go through task completion sources, so continuations run in the dispatcher step.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/websocket.h"

namespace platform {

class FakeWebSocketPeer {
 public:
  // Scripting (any time).
  bool autoConnect = true;  // the open succeeds at once; false: pending until FinishConnect
  bool answerClose = true;  // CloseAsync completes at once; false: it waits until cancelled
  void FinishConnect();
  void FailConnect(std::string message);
  void PushFrame(std::string data, bool endOfMessage = true,
                 WebSocketMessageType type = WebSocketMessageType::Text);
  void PushText(std::string text) { PushFrame(std::move(text)); }
  void PushClose(int status, std::string description);
  void FailReceive(std::string message);  // the pending (or next) receive fails
  void FailNextSend(std::string message);

  // What the client did.
  std::string uri;
  std::vector<std::string> sent;
  std::vector<std::pair<int, std::string>> closes;
  int aborts = 0;
  WebSocketState state = WebSocketState::None;
  bool receivePending() const { return receiver_.has_value(); }
  bool connectPending() const { return connector_.has_value(); }

 private:
  friend class FakeWebSocket;
  struct Frame {
    WebSocketMessageType type;
    std::string data;
    bool end;
    std::optional<int> closeStatus;
  };
  void Deliver();
  void Fail(const std::exception_ptr& error);

  std::deque<Frame> frames_;
  std::optional<std::string> receiveFailure_, sendFailure_;
  std::optional<engine::TaskCompletionSource<WebSocketReceiveResult>> receiver_;
  std::size_t receiveBytes_ = 0;
  std::optional<engine::TaskCompletionSource<void>> connector_, closer_;
};

class FakeWebSocket final : public WebSocket {
 public:
  explicit FakeWebSocket(std::shared_ptr<FakeWebSocketPeer> peer) : peer_(std::move(peer)) {}
  engine::Task<void> ConnectAsync(std::string uri, engine::CancellationToken token) override;
  engine::Task<void> SendTextAsync(std::string text, engine::CancellationToken token) override;
  engine::Task<WebSocketReceiveResult> ReceiveAsync(std::size_t maxBytes,
                                                    engine::CancellationToken token) override;
  engine::Task<void> CloseAsync(int status, std::string description,
                                engine::CancellationToken token) override;
  WebSocketState State() const override { return peer_->state; }
  void Abort() override;

 private:
  std::shared_ptr<FakeWebSocketPeer> peer_;
  std::vector<engine::CancellationRegistration> registrations_;
};

class FakeWebSocketFactory final : public WebSocketFactory {
 public:
  std::unique_ptr<WebSocket> Create() override;
  // Every connection created so far, oldest first.
  const std::vector<std::shared_ptr<FakeWebSocketPeer>>& Peers() const { return peers_; }
  FakeWebSocketPeer& Last() { return *peers_.back(); }
  // Settings given to each peer as it is created.
  bool autoConnect = true;
  bool answerClose = true;

 private:
  std::vector<std::shared_ptr<FakeWebSocketPeer>> peers_;
};

}  // namespace platform
