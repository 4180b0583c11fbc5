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
