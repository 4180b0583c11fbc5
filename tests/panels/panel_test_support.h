#pragma once
// The panels against the development backend inside the engine's frame loop: the backend's CA is
// trusted, its host mapped to 127.0.0.1, and the HTTP client is pumped each frame on the manual
// clock. Preferences, credentials, environment and device are test doubles; the log is captured.

#include <string>

#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/log.h"
#include "devserver/dev_backend.h"
#include "platform/fake/fake_device.h"
#include "platform/http.h"
#include "support/ui_test_support.h"

namespace paneltest {

class BackendScene {
 public:
  BackendScene()
      : settings_(backend.server().ClientSettings()),
        previousSettings_(platform::HttpSettings::SetCurrent(&settings_)),
        http_(t.clock()),
        previousClient_(platform::HttpClient::SetCurrent(&http_)),
        usePrefs_(prefs),
        useCredentials_(credentials),
        useEnvironment_(environment),
        useDevice_(device),
        pump_(t.engine().AddPump([this] {
          http_.Pump();
          http_.Wait(1);  // lets loopback traffic move between manual-clock frames
        })) {}
  ~BackendScene() {
    platform::HttpClient::SetCurrent(previousClient_);
    platform::HttpSettings::SetCurrent(previousSettings_);
  }

  // Frames of 1 ms until `done`; false when it never happened.
  bool Until(const std::function<bool()>& done) { return t.RunUntil(done, 20000, 0.001); }
  // How many requests the backend received for `path`.
  std::size_t Requests(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : backend.server().Requests()) n += r.path == path ? 1 : 0;
    return n;
  }

  engine::testing::TestEngine t;
  engine::testing::UiTestScene ui{t};
  engine::testing::UiDriver driver{t};
  devserver::DevBackend backend;
  platform::FakePrefs prefs;
  platform::FakeCredentialStore credentials;
  platform::FakeEnvironment environment;
  platform::FakeDevice device;
  platform::CapturingLogSink log;

 private:
  platform::HttpSettings settings_;
  const platform::HttpSettings* previousSettings_;
  platform::CurlHttpClient http_;
  platform::HttpClient* previousClient_;
  platform::Prefs::Scoped usePrefs_;
  platform::CredentialStore::Scoped useCredentials_;
  platform::Environment::Scoped useEnvironment_;
  platform::Device::Scoped useDevice_;
  engine::HookRegistration pump_;
};

}  // namespace paneltest
