#include "platform/fake/http_fake.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::FakeHttpClient;
using platform::HttpRequest;
using platform::HttpResponse;

TEST(FakeHttpClient, RecordsRequestsAndCompletesOnlyInPump) {
  FakeHttpClient fake;
  fake.Answer("GET", "https://h/a", FakeHttpClient::Json(200, "{}"));
  std::optional<HttpResponse> a, b;
  fake.Send({"GET", "https://h/a", {{"Accept", "application/json"}}, std::nullopt, 12},
            [&](HttpResponse r) { a = r; });
  fake.Send({"POST", "https://h/b", {}, "x", 12}, [&](HttpResponse r) { b = r; });
  EXPECT_FALSE(a.has_value());
  fake.Pump();
  ASSERT_TRUE(a.has_value());
  EXPECT_TRUE(a->success);
  EXPECT_FALSE(b.has_value());
  EXPECT_EQ(fake.Pending(), 1u);
  ASSERT_EQ(fake.Requests().size(), 2u);
  EXPECT_EQ(fake.Requests()[1].body, "x");
  fake.Complete(1, FakeHttpClient::Json(500, ""));
  fake.Pump();
  ASSERT_TRUE(b.has_value());
  EXPECT_FALSE(b->success);
  EXPECT_THROW(fake.Complete(1, {}), std::logic_error);
}

}  // namespace

#include "base/fake/fake_environment.h"
#include "base/log.h"

namespace {

TEST(HttpSettings, FromEnvironmentReadsTheCaFileAndHostMappings) {
  platform::FakeEnvironment environment;
  environment.Set("MERVALO_HTTP_CA_FILE", "/tmp/ca.pem");
  environment.Set("MERVALO_HTTP_RESOLVE",
                  "api.mervalo.example:8443:127.0.0.1,bad,cdn.x:0:127.0.0.1,cdn.y:443:127.0.0.1,"
                  "wrap.x:4294967739:127.0.0.1,sign.x:+443:127.0.0.1,tail.x:443x:127.0.0.1");
  platform::CapturingLogSink log;
  platform::HttpSettings settings = platform::HttpSettings::FromEnvironment(environment);
  EXPECT_EQ(settings.caFile, "/tmp/ca.pem");
  ASSERT_EQ(settings.hostMappings.size(), 2u);
  EXPECT_EQ(settings.hostMappings[0].host, "api.mervalo.example");
  EXPECT_EQ(settings.hostMappings[0].port, 8443);
  EXPECT_EQ(settings.hostMappings[0].address, "127.0.0.1");
  EXPECT_EQ(settings.hostMappings[1].host, "cdn.y");
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning).size(), 5u);
}

// A port is digits only and in range; a value too large for an int is refused, not overflowed.
TEST(HttpSettings, HostMappingPortsAreDigitsInRange) {
  platform::FakeEnvironment environment;
  environment.Set("MERVALO_HTTP_RESOLVE",
                  "a:4294967297:127.0.0.1,b:99999999999999999999:127.0.0.1,c:+80:127.0.0.1,"
                  "d:80x:127.0.0.1,e: 80:127.0.0.1,f:-1:127.0.0.1,g:65536:127.0.0.1,"
                  "h:65535:127.0.0.1");
  platform::CapturingLogSink log;
  const platform::HttpSettings settings = platform::HttpSettings::FromEnvironment(environment);
  ASSERT_EQ(settings.hostMappings.size(), 1u);
  EXPECT_EQ(settings.hostMappings[0].host, "h");
  EXPECT_EQ(settings.hostMappings[0].port, 65535);
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning).size(), 7u);
}

}  // namespace
