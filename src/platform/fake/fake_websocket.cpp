/*
 * Simulates a WebSocket connection in memory, with the test acting as the remote side.
 * FakeWebSocket and the test share one FakeWebSocketPeer, which holds the connection state, the
 * queued frames and one slot each for a pending connect, receive and close. Socket calls fill a
 * slot or finish at once; the peer's methods complete the slots. Deliver pairs the oldest frame
 * with the waiting receive, and Fail ends whatever is pending with one error.
 */
#include "platform/fake/fake_websocket.h"

namespace platform {

namespace {
std::exception_ptr Canceled() { return std::make_exception_ptr(engine::OperationCanceledError()); }
}  // namespace

// Does nothing unless a connect is pending. The state is Open and the slot empty before the task
// completes, so code resumed by it can send or receive straight away.
void FakeWebSocketPeer::FinishConnect() {
  if (!connector_) return;
  state = WebSocketState::Open;
  auto done = std::move(*connector_);
  connector_.reset();
  done.TrySetResult();
}

void FakeWebSocketPeer::FailConnect(std::string message) {
  Fail(std::make_exception_ptr(WebSocketError(std::move(message))));
}

// Frames may be pushed before anyone receives; they wait in the queue in order, and Deliver hands
// one over only if a receive is pending.
void FakeWebSocketPeer::PushFrame(std::string data, bool endOfMessage, WebSocketMessageType type) {
  frames_.push_back({type, std::move(data), endOfMessage, std::nullopt});
  Deliver();
}

void FakeWebSocketPeer::PushClose(int status, std::string description) {
  frames_.push_back({WebSocketMessageType::Close, std::move(description), true, status});
  Deliver();
}

void FakeWebSocketPeer::FailReceive(std::string message) {
  receiveFailure_ = std::move(message);
  Deliver();
}

void FakeWebSocketPeer::FailNextSend(std::string message) { sendFailure_ = std::move(message); }

// Completes at most one receive per call. It runs both when something is pushed and when a receive
// starts, so either side may come first.
void FakeWebSocketPeer::Deliver() {
  if (!receiver_) return;
  WebSocketReceiveResult result;
  // A scripted failure goes ahead of frames already queued. It waits until a receive is pending,
  // fires once and aborts the connection, after which ReceiveAsync refuses and the remaining
  // frames stay undelivered.
  if (receiveFailure_) {
    auto error = std::make_exception_ptr(WebSocketError(*receiveFailure_));
    receiveFailure_.reset();
    Fail(error);
    return;
  }
  if (frames_.empty()) return;
  Frame& frame = frames_.front();
  result.type = frame.type;
  if (frame.type == WebSocketMessageType::Close) {
    // The state changes when the close is received, not when it is pushed, so frames queued ahead
    // of it can still be read. Afterwards sends are still accepted but further receives are
    // refused.
    state = WebSocketState::CloseReceived;
    result.closeStatus = frame.closeStatus;
    result.closeDescription = frame.data;
    result.endOfMessage = true;
    frames_.pop_front();
  } else if (frame.data.size() > receiveBytes_) {
    // Hands out what fits and keeps the rest at the head of the queue without setting
    // endOfMessage. "hello" with a limit of 2 arrives as "he", "ll" and "o", and only the last
    // piece takes the frame's own end flag.
    result.data = frame.data.substr(0, receiveBytes_);
    frame.data.erase(0, receiveBytes_);
  } else {
    result.data = std::move(frame.data);
    result.endOfMessage = frame.end;
    frames_.pop_front();
  }
  // The slot is emptied before completion so that code resumed by the result finds no receive
  // pending and can start the next one.
  auto done = std::move(*receiver_);
  receiver_.reset();
  done.TrySetResult(std::move(result));
}

void FakeWebSocketPeer::Fail(const std::exception_ptr& error) {
  // A connection that has already closed stays Closed; from any other state an error leads to
  // Aborted.
  if (state != WebSocketState::Closed) state = WebSocketState::Aborted;
  if (connector_) connector_->TrySetException(error);
  if (closer_) closer_->TrySetException(error);
  if (receiver_) receiver_->TrySetException(error);
  connector_.reset();
  closer_.reset();
  receiver_.reset();
}

engine::Task<void> FakeWebSocket::ConnectAsync(std::string uri, engine::CancellationToken token) {
  engine::TaskCompletionSource<void> done;
  auto task = done.GetTask();
  peer_->uri = std::move(uri);
  peer_->state = WebSocketState::Connecting;
  // The slot is filled before the token is checked because Fail reports through it; a token
  // canceled beforehand therefore returns a task that has already failed.
  peer_->connector_ = done;
  if (token.IsCancellationRequested()) {
    peer_->Fail(Canceled());
    return task;
  }
  auto peer = peer_;
  registrations_.push_back(token.Register([peer] {
    // Canceling the token after the connect has finished must not abort the open connection, and
    // the empty slot shows that it has.
    if (peer->connector_) peer->Fail(Canceled());
  }));
  if (peer_->autoConnect) peer_->FinishConnect();
  return task;
}

engine::Task<void> FakeWebSocket::SendTextAsync(std::string text, engine::CancellationToken token) {
  if (token.IsCancellationRequested()) {
    // Sending with a canceled token aborts the whole connection, so a pending receive fails too.
    // ReceiveAsync given such a token only returns a failed task.
    peer_->Fail(Canceled());
    return engine::Task<void>::FromException(Canceled());
  }
  if (peer_->state != WebSocketState::Open && peer_->state != WebSocketState::CloseReceived)
    return engine::Task<void>::FromException(
        std::make_exception_ptr(WebSocketError("The WebSocket is not open")));
  // Hits one send only: the text is not recorded, the connection stays usable and the next send
  // works. Sends refused by the state check above do not use it up.
  if (peer_->sendFailure_) {
    auto error = std::make_exception_ptr(WebSocketError(*peer_->sendFailure_));
    peer_->sendFailure_.reset();
    return engine::Task<void>::FromException(error);
  }
  peer_->sent.push_back(std::move(text));
  return engine::CompletedTask();
}

engine::Task<WebSocketReceiveResult> FakeWebSocket::ReceiveAsync(std::size_t maxBytes,
                                                                 engine::CancellationToken token) {
  using Result = engine::Task<WebSocketReceiveResult>;
  if (token.IsCancellationRequested()) return Result::FromException(Canceled());
  // One receive may be pending at a time; a second one is refused with the same error and the
  // first keeps waiting.
  if (peer_->state != WebSocketState::Open || peer_->receiver_)
    return Result::FromException(
        std::make_exception_ptr(WebSocketError("The WebSocket is not open")));
  engine::TaskCompletionSource<WebSocketReceiveResult> done;
  auto task = done.GetTask();
  peer_->receiver_ = done;
  // A limit of 0 would make Deliver cut empty pieces off a non-empty frame without ever shortening
  // it, so at least one byte is taken.
  peer_->receiveBytes_ = maxBytes == 0 ? 1 : maxBytes;
  auto peer = peer_;
  registrations_.push_back(token.Register([peer, done]() mutable {
    peer->receiver_.reset();
    done.TrySetException(Canceled());
  }));
  peer_->Deliver();
  return task;
}

engine::Task<void> FakeWebSocket::CloseAsync(int status, std::string description,
                                             engine::CancellationToken token) {
  peer_->closes.emplace_back(status, std::move(description));
  // The close completes at once when the remote side closed first or is set to answer. Otherwise
  // the task stays pending in closer_ with the state at CloseSent.
  if (peer_->state == WebSocketState::CloseReceived || peer_->answerClose) {
    peer_->state = WebSocketState::Closed;
    return engine::CompletedTask();
  }
  engine::TaskCompletionSource<void> done;
  auto task = done.GetTask();
  peer_->state = WebSocketState::CloseSent;
  peer_->closer_ = done;
  auto peer = peer_;
  registrations_.push_back(token.Register([peer] { peer->Fail(Canceled()); }));
  return task;
}

void FakeWebSocket::Abort() {
  ++peer_->aborts;
  peer_->Fail(std::make_exception_ptr(WebSocketError("Aborted")));
}

std::unique_ptr<WebSocket> FakeWebSocketFactory::Create() {
  auto peer = std::make_shared<FakeWebSocketPeer>();
  // The settings are copied into each peer as it is created, so changing the factory later affects
  // only sockets made afterwards.
  peer->autoConnect = autoConnect;
  peer->answerClose = answerClose;
  // The factory shares ownership of the peer, so a test can still inspect what was sent or closed
  // after the socket itself is destroyed.
  peers_.push_back(peer);
  return std::make_unique<FakeWebSocket>(peer);
}

}  // namespace platform
