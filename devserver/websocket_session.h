#pragma once
// A WebSocket session on an upgraded connection (devserver/http_connection.h), on that
// connection's strand. Internal to server.cpp.

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "devserver/connection_host.h"
#include "devserver/connection_support.h"

namespace devserver::detail {

// A WebSocket on an upgraded connection, on the connection's strand: one read loop and a write
// queue the peer's calls feed, bounded in bytes (a client that takes too little is dropped). The
// idle time-out starts again with every message. Once the session has ended it gives back its
// connection and buffers as soon as no operation is in flight.
template <class Connection>
class WebSocketSession final : public WebSocketPeer::Impl {
 public:
  WebSocketSession(std::shared_ptr<Connection> connection, WebSocketHandlers handlers)
      : connection_(std::move(connection)),
        handlers_(std::move(handlers)),
        host_(connection_->host()),
        options_(connection_->options()),
        timer_(connection_->executor()) {
    executor = connection_->executor();
    ws_.emplace(connection_->stream());
  }

  // The handler learns of the connection before the handshake answer goes out, so a client that
  // sees its connection open can count on the server knowing it; what is sent meanwhile waits.
  void Start(const http::request<http::string_body>& upgrade, const Request& request) {
    auto self = Self();
    peer_ = std::make_shared<WebSocketPeer>(self);
    open = true;
    std::weak_ptr<WebSocketSession> weak = self;
    connection_->OnClose([weak] {
      if (auto session = weak.lock()) session->Ended(beast::error_code(asio::error::eof));
    });
    ws_->read_message_max(options_.maxBodyBytes);
    if (handlers_.opened) {
      std::lock_guard lock(host_.HandlerMutex());
      try {
        handlers_.opened(peer_, request);
      } catch (const std::exception&) {
        // The connection goes on without what the handler meant to do.
      }
    }
    ++inFlight_;
    ws_->async_accept(upgrade, [self](const beast::error_code& ec) {
      --self->inFlight_;
      if (ec) {
        self->Ended(ec);
        return self->Release();
      }
      self->accepted_ = true;
      self->ArmIdle();
      self->Read();
      self->WriteNext();
    });
  }

  void DoSend(std::string text) override { Queue({false, 0, std::move(text)}); }
  void DoClose(int code, std::string reason) override { Queue({true, code, std::move(reason)}); }
  // Cancels the read in flight, so not even a close frame is answered; the connection stays up
  // until the idle time-out or the server stops. (Cancelling also drops a write in flight.)
  void DoStopReading() override {
    if (ended_) return;
    stopReading_ = true;
    beast::error_code ec;
    beast::get_lowest_layer(connection_->stream()).cancel(ec);
  }

 private:
  struct Outgoing {
    bool close;
    int code;
    std::string text;
  };

  std::shared_ptr<WebSocketSession> Self() {
    return std::static_pointer_cast<WebSocketSession>(shared_from_this());
  }

  void ArmIdle() {
    timer_.expires_after(Seconds(options_.idleTimeoutSeconds));
    timer_.async_wait([self = Self(), generation = ++generation_](const beast::error_code& ec) {
      if (!ec && generation == self->generation_ && !self->ended_) self->connection_->Close();
    });
  }

  void Read() {
    ++inFlight_;
    ws_->async_read(buffer_, [self = Self()](const beast::error_code& ec, std::size_t) {
      --self->inFlight_;
      self->OnRead(ec);
      self->Release();
    });
  }

  void OnRead(const beast::error_code& ec) {
    if (ended_) return;
    if (ec && stopReading_ && ec == asio::error::operation_aborted) return;
    if (ec) return Ended(ec);
    ArmIdle();
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (buffer_.capacity() > 64 * 1024) buffer_ = beast::flat_buffer();  // a big message's room
    if (handlers_.message) {
      std::lock_guard lock(host_.HandlerMutex());
      try {
        handlers_.message(peer_, text, !ws_->got_text());
      } catch (const std::exception&) {
        // A failing handler loses that message only; the connection goes on.
      }
    }
    if (!stopReading_ && !ended_) Read();
  }

  void Ended(const beast::error_code& ec) {
    if (ended_) return;
    ended_ = true;
    Finish();
    ++generation_;
    timer_.cancel();
    // A write in flight still reads the text at the front of the queue.
    queue_.erase(queue_.begin() + (writing_ && !queue_.empty() ? 1 : 0), queue_.end());
    if (handlers_.closed) {
      int code = ec == websocket::error::closed ? static_cast<int>(ws_->reason().code) : 0;
      const auto& text = ws_->reason().reason;
      std::string reason = code != 0 ? std::string(text.data(), text.size()) : std::string();
      std::lock_guard lock(host_.HandlerMutex());
      try {
        handlers_.closed(peer_, code, reason);
      } catch (const std::exception&) {
        // The connection is over either way.
      }
    }
    connection_->Close();
    Release();
  }

  // Once ended with nothing in flight: the stream, the connection and every buffer go.
  void Release() {
    if (!ended_ || inFlight_ > 0 || !ws_) return;
    ws_.reset();
    queue_.clear();
    buffer_ = beast::flat_buffer();
    connection_->OnClose({});
    connection_.reset();
    peer_.reset();  // the peer holds this session: no cycle once the connection has ended
  }

  void Queue(Outgoing outgoing) {
    if (ended_ || closing_) return;
    queuedBytes_ += outgoing.text.size();
    if (queuedBytes_ > options_.maxQueuedBytes) {
      // The client does not take what it is sent: it is dropped rather than buffered for ever.
      return connection_->Close();
    }
    queue_.push_back(std::move(outgoing));
    if (accepted_ && !writing_) WriteNext();
  }

  void WriteNext() {
    if (ended_ || queue_.empty()) {
      writing_ = false;
      return;
    }
    writing_ = true;
    Outgoing& next = queue_.front();
    ++inFlight_;
    if (next.close) {
      closing_ = true;
      websocket::close_reason reason(static_cast<websocket::close_code>(next.code),
                                     beast::string_view(next.text).substr(0, 123));
      ws_->async_close(reason, [self = Self()](const beast::error_code& ec) {
        --self->inFlight_;
        self->writing_ = false;
        // With a read in flight the client's answer ends the session; without one, this does.
        if (!self->ended_ && (ec || self->stopReading_)) self->connection_->Close();
        self->Release();
      });
      return;
    }
    ws_->text(true);
    ws_->async_write(asio::buffer(next.text),
                     [self = Self()](const beast::error_code& ec, std::size_t) {
                       --self->inFlight_;
                       if (!self->queue_.empty()) {
                         self->queuedBytes_ -= self->queue_.front().text.size();
                         self->queue_.pop_front();
                       }
                       if (ec) {
                         self->queue_.clear();
                         self->queuedBytes_ = 0;
                         self->writing_ = false;
                         if (!self->stopReading_ && !self->ended_) self->connection_->Close();
                       } else {
                         self->WriteNext();
                       }
                       self->Release();
                     });
  }

  std::shared_ptr<Connection> connection_;
  WebSocketHandlers handlers_;
  ConnectionHost& host_;
  const ServerOptions& options_;
  typename Connection::Timer timer_;
  std::uint64_t generation_ = 0;
  std::optional<websocket::stream<
      typename std::remove_reference_t<decltype(std::declval<Connection&>().stream())>&>>
      ws_;
  std::shared_ptr<WebSocketPeer> peer_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  std::size_t queuedBytes_ = 0;
  int inFlight_ = 0;
  bool accepted_ = false, writing_ = false, closing_ = false, stopReading_ = false, ended_ = false;
};

}  // namespace devserver::detail
