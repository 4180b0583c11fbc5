#pragma once
// JSON calls on the development backend's REST routes, for test fixtures: a fixture derives from
// BackendCalls and says which loopback client carries the calls. Answers are parsed as JSON (an
// empty body is null); a body is sent as JSON, or exactly as given through Raw.

#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http/http_test_support.h"

namespace devtest {

struct Answer {
  long status;
  nlohmann::json body;
};

class BackendCalls {
 public:
  virtual ~BackendCalls() = default;

  Answer Call(const std::string& method, const std::string& path,
              const nlohmann::json* body = nullptr, const std::string& token = "") {
    return Raw(method, path, body ? std::optional<std::string>(body->dump()) : std::nullopt, token);
  }
  // A body sent exactly as given.
  Answer Raw(const std::string& method, const std::string& path,
             const std::optional<std::string>& body, const std::string& token = "") {
    httptest::LoopbackClient& client = Client();
    platform::HttpRequest request = client.Get(path);
    request.method = method;
    request.headers.push_back({"Accept", "application/json"});
    if (body) {
      request.headers.push_back({"Content-Type", "application/json"});
      request.body = *body;
    }
    if (!token.empty()) request.headers.push_back({"Authorization", "Bearer " + token});
    platform::HttpResponse response = client.Run(request);
    return {response.status,
            response.body.empty() ? nlohmann::json() : nlohmann::json::parse(response.body)};
  }
  Answer Post(const std::string& path, const nlohmann::json& body, const std::string& token = "") {
    return Call("POST", path, &body, token);
  }
  Answer Get(const std::string& path, const std::string& token) {
    return Call("GET", path, nullptr, token);
  }
  // A guest login for the device; its answer (tokens, player, ...).
  nlohmann::json GuestLogin(const std::string& deviceId) {
    Answer login =
        Post("/api/auth/login", {{"provider", "guest"}, {"device", {{"deviceId", deviceId}}}});
    EXPECT_EQ(login.status, 200);
    return login.body;
  }

 protected:
  virtual httptest::LoopbackClient& Client() = 0;
};

}  // namespace devtest
