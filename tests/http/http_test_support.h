#pragma once
// Runs CurlHttpClient requests against a devserver on loopback: pumps the client while the manual
// clock advances in small steps, waiting on curl's sockets at most a few milliseconds per step.

#include <optional>
#include <vector>

#include "devserver/server.h"
#include "engine/clock.h"
#include "platform/http.h"

namespace httptest {

// A client that trusts `server` and reaches it under its host names; installs its settings as
// the current ones while it lives.
class LoopbackClient {
 public:
  explicit LoopbackClient(const devserver::Server& target)
      : settings(target.ClientSettings()), client(clock), baseUrl_(target.BaseUrl()) {
    previous_ = platform::HttpSettings::SetCurrent(&settings);
  }
  ~LoopbackClient() { platform::HttpSettings::SetCurrent(previous_); }

  platform::HttpRequest Get(const std::string& path) const {
    platform::HttpRequest request;
    request.url = baseUrl_ + path;
    return request;
  }

  // Sends and pumps until the answer arrives; the clock moves `step` seconds per frame.
  platform::HttpResponse Run(platform::HttpRequest request, double step = 0.001) {
    std::optional<platform::HttpResponse> result;
    client.Send(std::move(request), [&](platform::HttpResponse r) { result = std::move(r); });
    PumpUntil([&] { return result.has_value(); }, step);
    return result.value_or(platform::HttpResponse{false, -1, "test gave up", {}, {}});
  }

  template <class Done>
  void PumpUntil(Done done, double step = 0.001, int maxFrames = 200000) {
    for (int frame = 0; frame < maxFrames && !done(); ++frame) {
      client.Pump();
      if (done()) break;
      client.Wait(2);
      clock.Advance(step);
    }
  }

  platform::HttpSettings settings;
  engine::ManualClock clock;
  platform::CurlHttpClient client;

 private:
  std::string baseUrl_;
  const platform::HttpSettings* previous_;
};

struct ServerHolder {
  explicit ServerHolder(devserver::ServerOptions options) : server(std::move(options)) {}
  devserver::Server server;
};

// A bare scriptable server and a client for it.
class LoopbackFixture : public ServerHolder, public LoopbackClient {
 public:
  explicit LoopbackFixture(devserver::ServerOptions options = {})
      : ServerHolder(std::move(options)), LoopbackClient(server) {}
};

}  // namespace httptest
