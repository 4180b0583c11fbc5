// One full request and answer of MervaloApiClient against the development backend over TLS on
// loopback (connection reused), reported per operation.

#include <benchmark/benchmark.h>

#include <memory>

#include "backend/MervaloApiClient.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "devserver/dev_backend.h"
#include "engine/clock.h"
#include "platform/fake/fake_device.h"
#include "platform/http.h"

namespace {

using Mervalo::Client::Auth::ApiTask;
using Mervalo::Client::Auth::MervaloApiClient;

// One backend and client for the whole program.
struct Loopback {
  // Members are built from top to bottom and destroyed in reverse, so the settings are read from a
  // backend that already exists, the HTTP client gets a finished clock, and the Scoped members get
  // finished fakes. Moving one above what it uses would hand it an object not yet built.
  devserver::DevBackend backend;
  platform::HttpSettings settings = backend.server().ClientSettings();
  engine::RealClock clock;
  platform::CurlHttpClient http{clock};
  platform::FakePrefs prefs;
  platform::FakeEnvironment environment;
  platform::FakeDevice device;
  platform::Prefs::Scoped usePrefs{prefs};
  platform::Environment::Scoped useEnvironment{environment};
  platform::Device::Scoped useDevice{device};
  std::unique_ptr<MervaloApiClient> api;
  std::string token;

  // MervaloApiClient is given only a base URL, so the settings and the HTTP client are made
  // current before it is created and sends the login.
  Loopback() {
    platform::HttpSettings::SetCurrent(&settings);
    platform::HttpClient::SetCurrent(&http);
    api = std::make_unique<MervaloApiClient>(backend.BaseUrl());
    auto login = api->LoginAsGuestAsync("bench-device");
    Finish(login);
    token = login.Result()->tokens->accessToken.value();
  }

  // Requests advance on the calling thread, inside Pump. The second check skips the wait when that
  // Pump finished the task, so the measured time has no idle wait after the answer.
  template <class T>
  void Finish(const ApiTask<T>& task) {
    while (!task.IsCompleted()) {
      http.Pump();
      if (!task.IsCompleted()) http.Wait(5);
    }
  }

  static Loopback& Get() {
    static Loopback loopback;
    return loopback;
  }
};

template <class Call>
void RoundTrip(benchmark::State& state, Call call) {
  // The first call builds the backend and logs in; doing so ahead of the loop keeps that out of
  // the timing.
  Loopback& l = Loopback::Get();
  for (auto _ : state) {
    auto task = call(*l.api, l.token);
    l.Finish(task);
    if (task.IsFaulted()) {
      state.SkipWithError("request failed");
      task.Exception();
      break;
    }
  }
}

void Bootstrap(benchmark::State& s) {
  RoundTrip(
      s, [](const MervaloApiClient& api, const std::string&) { return api.GetBootstrapAsync(); });
}
void Profile(benchmark::State& s) {
  RoundTrip(s, [](const MervaloApiClient& api, const std::string& t) {
    return api.GetProfileSummaryAsync(t);
  });
}
void Lobby(benchmark::State& s) {
  RoundTrip(s,
            [](const MervaloApiClient& api, const std::string& t) { return api.GetLobbyAsync(t); });
}
void Wallet(benchmark::State& s) {
  RoundTrip(s, [](const MervaloApiClient& api, const std::string& t) {
    return api.GetWalletBalanceAsync(t);
  });
}
void GuestLogin(benchmark::State& s) {
  RoundTrip(s, [](const MervaloApiClient& api, const std::string&) {
    return api.LoginAsGuestAsync("bench-device");
  });
}
void Inbox(benchmark::State& s) {
  RoundTrip(s, [](const MervaloApiClient& api, const std::string& t) {
    return api.GetInboxAsync(t, "all");
  });
}
// The thread spends part of each round trip waiting, which CPU time would leave out, so wall time
// drives the measurement.
BENCHMARK(Bootstrap)->UseRealTime();
BENCHMARK(GuestLogin)->UseRealTime();
BENCHMARK(Profile)->UseRealTime();
BENCHMARK(Lobby)->UseRealTime();
BENCHMARK(Wallet)->UseRealTime();
BENCHMARK(Inbox)->UseRealTime();

}  // namespace
