// The request log under hostile bodies: nesting of any depth is redacted in one pass (no stack
// to exhaust), secrets are found at any depth, and large bodies leave only the part kept.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "devserver/dev_backend.h"
#include "devserver/request_log.h"
#include "devserver/test_client.h"

namespace {

using devserver::Request;
using devserver::Server;
using devserver::ServerOptions;
using devtest::HeapInUse;
using devtest::TestClient;
using nlohmann::json;

// Checks how request bodies are redacted and cut before they rest in the log. One test calls the
// redaction directly on requests built in memory and compares exact text. The other two send raw
// HTTP to a running server and read its log back, looking at deep nesting and at heap use. The
// small builders here make the request text, the nested bodies and the in-memory requests that the
// tests share.
std::string Post(const std::string& path, const std::string& body) {
  return "POST " + path +
         " HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Builds the text with loops and one reservation, so the builder itself has no recursion to run
// out of stack at 200,000 levels.
std::string Nested(std::size_t depth, const std::string& open, const std::string& inner,
                   const std::string& close) {
  std::string text;
  text.reserve(depth * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < depth; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += close;
  return text;
}

Request WithBody(std::string body) {
  Request request;
  request.method = "POST";
  request.target = request.path = "/x";
  request.body = std::move(body);
  // Reads request.body because the parameter has been moved from. The body now sits in both
  // fields, and redaction has to reach both.
  request.raw = "POST /x HTTP/1.1\r\n\r\n" + request.body;
  return request;
}

TEST(DevServerRequestLog, JsonBodiesAreRedactedAtAnyDepthInTheirOwnLayout) {
  struct Case {
    const char* name;
    std::string body, redacted;
  } cases[] = {
      {"flat", R"({"email":"a@b.c", "password" : "hunter2","n":1})",
       R"({"email":"a@b.c", "password" : "[redacted]","n":1})"},
      {"scalars of every kind", R"({"pin":1234,"otp":true,"token":null,"code":-1.5e3})",
       R"({"pin":"[redacted]","otp":"[redacted]","token":"[redacted]","code":"[redacted]"})"},
      {"deeper than any fixed limit", Nested(70, R"({"a":)", R"({"password":"deep"})", "}"),
       Nested(70, R"({"a":)", R"({"password":"[redacted]"})", "}")},
      {"escaped member name", R"({"p\u0061ssword":"x","note":"a \"token\": y"})",
       R"({"p\u0061ssword":"[redacted]","note":"a \"token\": y"})"},
      {"secret containers are searched", R"({"tokens":{"accessToken":"at","kind":"b"},"x":[]})",
       R"({"tokens":{"accessToken":"[redacted]","kind":"b"},"x":[]})"},
      {"arrays of objects", R"([{"secret":"s"},{"ok":[1,2,{"refreshToken":"r"}]}])",
       R"([{"secret":"[redacted]"},{"ok":[1,2,{"refreshToken":"[redacted]"}]}])"},
      {"not JSON: trailing bytes", R"({"password":"x"} {)", "[18 bytes]"},
      {"not JSON: unclosed", R"({"password":"x")", "[15 bytes]"},
      {"not JSON: bad number", R"({"password":01})", "[15 bytes]"},
      {"form", "user=a&password=b", "user=a&password=[redacted]"},
  };
  for (const auto& c : cases) {
    Request out = devserver::Redacted(WithBody(c.body));
    EXPECT_EQ(out.body, c.redacted) << c.name;
    // The raw copy must end in the same redacted body, or the secret would survive there.
    EXPECT_TRUE(out.raw.ends_with("\r\n\r\n" + c.redacted)) << c.name;
  }
}

TEST(DevServerRequestLog, NestingOfAnyDepthNeitherCrashesNorHidesASecret) {
  ServerOptions options;
  options.tls = false;
  options.requestLogVerbatim = 0;  // every entry is redacted at once
  // The largest body is 100,000 * 6 + 22 = 600,022 bytes, so 2 MiB keeps each one whole and
  // redaction sees all of it.
  options.requestLogBodyBytes = 2 * 1024 * 1024;
  Server server(options);
  struct Case {
    const char* name;
    std::string body;
  } cases[] = {
      {"200,000 open brackets", std::string(200000, '[')},
      {"200,000 nested arrays", Nested(200000, "[", "", "]")},
      {"100,000 nested objects with a secret inside",
       Nested(100000, R"({"a":)", R"({"password":"hunter2"})", "}")},
  };
  TestClient client(server);
  ASSERT_TRUE(client.Connect());
  for (const auto& c : cases) {
    ASSERT_TRUE(client.Send(Post("/anywhere", c.body))) << c.name;
    auto reply = client.Read();
    ASSERT_TRUE(reply) << c.name;
    // No routes are registered, so each request gets 404, and it is logged all the same.
    EXPECT_EQ(reply->status, 404) << c.name;
    const Request logged = server.Requests().back();
    // Redaction may lengthen a body slightly: [redacted] is 3 characters longer than hunter2. The
    // 16 spare bytes allow for that.
    EXPECT_EQ(logged.body.size() <= c.body.size() + 16, true) << c.name;
    EXPECT_EQ(logged.body.find("hunter2"), std::string::npos) << c.name;
  }
  // Index 1 is the second case, because these are the first requests this server has received.
  EXPECT_EQ(server.Requests()[1].body, cases[1].body);  // valid JSON, nothing secret: unchanged

  // The same bodies on the backend's own routes, without a token.
  devserver::DevBackend backend;
  TestClient tls(backend.server());
  ASSERT_TRUE(tls.Connect());
  for (const char* path : {"/api/auth/login", "/api/wallet/demo-credit", "/nowhere"}) {
    for (const auto& c : cases) {
      ASSERT_TRUE(tls.Send(Post(path, c.body))) << path << " " << c.name;
      auto reply = tls.Read();
      ASSERT_TRUE(reply) << path << " " << c.name;
      // Any 4xx will do, as the routes differ in why they refuse. A 5xx would mean the nesting
      // broke a handler. All nine requests share one connection, so it must also survive each
      // refusal.
      EXPECT_GE(reply->status, 400) << path << " " << c.name;
      EXPECT_LT(reply->status, 500) << path << " " << c.name;
    }
  }
}

TEST(DevServerRequestLog, LargeBodiesLeaveOnlyThePartTheLogKeeps) {
  ServerOptions options;
  options.tls = false;
  Server server(options);  // the log keeps 4096 body bytes of each of its 256 entries
  TestClient client(server);
  ASSERT_TRUE(client.Connect());
  const std::string body(1024 * 1024, 'b');
  ASSERT_TRUE(client.Send(Post("/nowhere", "{}")));  // the connection's own room, made once
  ASSERT_TRUE(client.Read());
  // Measured after one small exchange, so the connection's own buffers are not counted as log
  // growth.
  const std::size_t before = HeapInUse();
  // 40 is well below the 256 entries the log holds, so none is dropped and every one counts in the
  // measurement.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(client.Send(Post("/nowhere", body)));
    auto reply = client.Read();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
  }
  // Taken before the log is fetched below, so that whatever the fetch allocates stays out of the
  // figure.
  const std::size_t after = HeapInUse();
  // 40 entries of about 8 KiB each (body and raw bytes); 40 MiB would stay if each kept the room
  // of the body it was cut from.
  EXPECT_LT(after, before + 8 * 1024 * 1024) << (after - before) / 1024 << " KiB more";
  auto log = server.Requests();
  EXPECT_EQ(log.back().body, body.substr(0, 4096));
  // The raw bytes are the request head, the 4 bytes of the blank line and the same 4096 body
  // bytes.
  EXPECT_EQ(log.back().raw.size(), log.back().raw.find("\r\n\r\n") + 4 + 4096);
}

}  // namespace
