#pragma once
// Runs MervaloApiClient against the development backend over real TLS on loopback, under the
// production host name: the backend's CA is trusted and the host is mapped to 127.0.0.1. The
// process's HTTP client, device, preference store and environment are test doubles while a
// fixture lives; the manual clock drives the 12 s time-out.

#include <gtest/gtest.h>

#include <string>

#include "backend/MervaloApiClient.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "devserver/dev_backend.h"
#include "http/http_test_support.h"
#include "platform/fake/fake_device.h"

namespace apitest {

using Mervalo::Client::Auth::ApiTask;
using Mervalo::Client::Auth::MervaloApiClient;

class ApiLoopbackTest : public ::testing::Test {
 protected:
  ApiLoopbackTest()
      : loop_(backend.server()),
        usePrefs_(prefs_),
        useEnvironment_(environment_),
        useDevice_(device),
        api(BaseUrl()) {
    previousClient_ = platform::HttpClient::SetCurrent(&loop_.client);
  }
  ~ApiLoopbackTest() override { platform::HttpClient::SetCurrent(previousClient_); }

  std::string BaseUrl() const {
    return "https://" + std::string(platform::ProductionHost()) + ":" +
           std::to_string(backend.server().Port());
  }

  // Pumps until the task has finished; `step` is the manual clock's advance per frame.
  template <class T>
  void Finish(const ApiTask<T>& task, double step = 0.001) {
    loop_.PumpUntil([&] { return task.IsCompleted(); }, step);
    ASSERT_TRUE(task.IsCompleted());
  }

  // The failure message of a finished task ("" when it succeeded); marks the failure observed.
  template <class T>
  std::string FailureOf(const ApiTask<T>& task) {
    Finish(task);
    if (!task.IsFaulted()) return "";
    try {
      std::rethrow_exception(task.Exception());
    } catch (const std::exception& e) {
      return e.what();
    }
  }

  std::string GuestToken(const std::string& deviceId = "device-under-test") {
    auto login = api.LoginAsGuestAsync(deviceId);
    Finish(login);
    return login.Result()->tokens->accessToken.value();
  }

  devserver::DevBackend backend;
  httptest::LoopbackClient loop_;
  platform::FakePrefs prefs_;
  platform::FakeEnvironment environment_;
  platform::FakeDevice device;
  platform::Prefs::Scoped usePrefs_;
  platform::Environment::Scoped useEnvironment_;
  platform::Device::Scoped useDevice_;
  MervaloApiClient api;

 private:
  platform::HttpClient* previousClient_;
};

}  // namespace apitest
