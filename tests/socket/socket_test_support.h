#pragma once
// Session socket tests over real WSS on loopback: a development backend, its CA trusted and the
// production host mapped to 127.0.0.1, a Beast WebSocket factory installed as the current one, and
// a test engine on the manual clock. Network waits run frames without moving the clock, blocking
// at most 2 ms per frame on the client's sockets, so time-outs move only when a test steps time.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "devserver/dev_backend.h"
#include "platform/http.h"
#include "platform/websocket.h"
#include "support/engine_test_support.h"

namespace sockettest {

class LoopbackSocketTest : public ::testing::Test {
 protected:
  LoopbackSocketTest() : settings(backend.server().ClientSettings()), useFactory_(factory) {
    previousSettings_ = platform::HttpSettings::SetCurrent(&settings);
  }
  ~LoopbackSocketTest() override { platform::HttpSettings::SetCurrent(previousSettings_); }

  std::string BaseUrl() const { return backend.BaseUrl(); }
  std::string SocketUrl() const {
    return "wss://" + backend.server().HostName() + ":" + std::to_string(backend.server().Port()) +
           devserver::SessionSocket::kPath;
  }
  devserver::SessionSocket& server() { return backend.sessionSocket(); }

  // A signed-in player's access token, as the REST login gives it.
  std::string LoginAccessToken(const std::string& deviceId = "device-1") {
    return backend.state().With([&](devserver::BackendState& s) {
      auto& player = s.NewPlayer("guest");
      player.deviceId = deviceId;
      return s.IssueLogin(player, "guest", deviceId, true)["tokens"]["accessToken"]
          .get<std::string>();
    });
  }

  // Runs frames on a still clock until `done`; false when it never came.
  bool Until(const std::function<bool()>& done, int maxFrames = 20000) {
    for (int frame = 0; frame < maxFrames; ++frame) {
      if (done()) return true;
      t.Step(0);
      factory.Wait(2);
    }
    return done();
  }

  engine::testing::TestEngine t;
  devserver::DevBackend backend;
  platform::HttpSettings settings;
  platform::BeastWebSocketFactory factory;

 private:
  platform::WebSocketFactory::Scoped useFactory_;
  const platform::HttpSettings* previousSettings_;
};

}  // namespace sockettest
