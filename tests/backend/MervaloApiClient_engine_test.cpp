// MervaloApiClient inside the engine's frame loop: the HTTP client is pumped in the I/O step and a
// coroutine's continuations resume on the main thread.

#include <gtest/gtest.h>

#include "backend/MervaloApiClient.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "devserver/dev_backend.h"
#include "engine/task.h"
#include "platform/fake/fake_device.h"
#include "support/engine_test_support.h"

namespace Mervalo::Client::Auth {
namespace {

// Both parameters are references held in the coroutine frame across each co_await, so the client
// and the vector must outlive the returned task. A failed call throws out of its co_await, which
// leaves the later steps unrecorded.
engine::Task<std::string> SignInAndReadLobby(const MervaloApiClient& api,
                                             std::vector<std::string>& steps) {
  auto login = co_await api.LoginAsGuestAsync("engine-device");
  steps.push_back("login");
  auto lobby = co_await api.GetLobbyAsync(login->tokens->accessToken);
  steps.push_back("lobby");
  co_return lobby->games->front().name.value_or("");
}

// The clock is manual while the loopback traffic is real, so the pump added to the engine both
// handles HTTP events and gives the sockets a little real time in each frame. The expected steps
// then show that the coroutine was resumed once for the login and once for the lobby, in that
// order.
TEST(ApiClientInEngine, ContinuationsRunInFramesWhileTheHttpPumpRunsFirst) {
  engine::testing::TestEngine t;
  devserver::DevBackend backend;
  platform::HttpSettings settings = backend.server().ClientSettings();
  const platform::HttpSettings* previousSettings = platform::HttpSettings::SetCurrent(&settings);
  platform::CurlHttpClient http(t.clock());
  platform::HttpClient* previousClient = platform::HttpClient::SetCurrent(&http);
  platform::FakePrefs prefs;
  platform::FakeEnvironment environment;
  platform::FakeDevice device;
  platform::Prefs::Scoped usePrefs(prefs);
  platform::Environment::Scoped useEnvironment(environment);
  platform::Device::Scoped useDevice(device);
  auto pump = t.engine().AddPump([&] {
    http.Pump();
    http.Wait(1);  // lets loopback traffic move between manual-clock frames
  });

  MervaloApiClient api(backend.BaseUrl());
  std::vector<std::string> steps;
  auto flow = SignInAndReadLobby(api, steps);
  EXPECT_TRUE(steps.empty());  // nothing completes inside the call
  ASSERT_TRUE(t.RunUntil([&] { return flow.IsCompleted(); }, 5000, 0.001));
  EXPECT_EQ(flow.Result(), "Teen Patti");
  EXPECT_EQ(steps, (std::vector<std::string>{"login", "lobby"}));

  // The current client and settings are set by address and point at locals of this test, so the
  // earlier ones go back before those locals are destroyed.
  platform::HttpClient::SetCurrent(previousClient);
  platform::HttpSettings::SetCurrent(previousSettings);
}

}  // namespace
}  // namespace Mervalo::Client::Auth
