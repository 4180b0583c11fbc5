#pragma once
// A plain-HTTP peer on loopback that answers one request in parts, each sent when the test says
// so, for tests of byte-by-byte arrival (stall and whole-exchange limits, caps while bytes arrive).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// A socket listening on 127.0.0.1 at a free port; sets `port`. -1 when none could be made.
inline int ListenOnLoopback(int& port) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 4) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  socklen_t length = sizeof address;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return listener;
}

class PartedHttpPeer {
 public:
  explicit PartedHttpPeer(std::vector<std::string> parts)
      : parts_(std::move(parts)), listener_(ListenOnLoopback(port_)) {
    thread_ = std::thread([this] { Serve(); });
  }
  ~PartedHttpPeer() {
    Release(static_cast<int>(parts_.size()) + 1);
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  bool Listening() const { return listener_ >= 0; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  // 1: the request has arrived; n + 1: part n has been sent.
  int Stage() {
    std::lock_guard lock(mutex_);
    return stage_;
  }
  // Lets the peer send parts up to `part` (counted from 1).
  void Release(int part) {
    std::lock_guard lock(mutex_);
    released_ = std::max(released_, part);
    wake_.notify_all();
  }

 private:
  void Serve() {
    int peer = ::accept(listener_, nullptr, nullptr);
    if (peer < 0) return;
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    SetStage(1);
    const int count = static_cast<int>(parts_.size());
    for (int part = 1; part <= count; ++part) {
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return released_ >= part; });
        if (released_ > count) break;
      }
      ::send(peer, parts_[part - 1].data(), parts_[part - 1].size(), MSG_NOSIGNAL);
      SetStage(part + 1);
    }
    ::close(peer);
  }
  void SetStage(int stage) {
    std::lock_guard lock(mutex_);
    stage_ = stage;
  }

  std::vector<std::string> parts_;
  int port_ = 0;
  int listener_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  int stage_ = 0;
  int released_ = 0;
  std::thread thread_;
};

}  // namespace testsupport
