#pragma once
// A real HTTP client on a test engine's manual clock, installed as the current client for the
// object's life and pumped every frame. Each pump also waits up to 1 ms for socket traffic, so a
// loopback peer's answers move between manual-clock frames.

#include "engine/engine.h"
#include "platform/http.h"
#include "support/engine_test_support.h"

namespace engine::testing {

class LoopbackHttp {
 public:
  explicit LoopbackHttp(TestEngine& t)
      : client_(t.clock()), scoped_(client_), pump_(t.engine().AddPump([this] {
          client_.Pump();
          client_.Wait(1);
        })) {}
  LoopbackHttp(const LoopbackHttp&) = delete;
  LoopbackHttp& operator=(const LoopbackHttp&) = delete;

  platform::CurlHttpClient& client() { return client_; }

 private:
  platform::CurlHttpClient client_;
  platform::HttpClient::Scoped scoped_;
  HookRegistration pump_;
};

}  // namespace engine::testing
