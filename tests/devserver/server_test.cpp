/*
 * Requests a table of targets over loopback from three routes that share one echo handler. The
 * handler returns the captured segments and the q value as JSON, so a body shows both what the
 * pattern captured and how the target was decoded.
 */
#include <gtest/gtest.h>

#include "http/http_test_support.h"

namespace {

using devserver::Request;
using devserver::Response;

TEST(DevServerRouting, PatternsMatchSegmentsAndTheRestOfThePath) {
  httptest::LoopbackFixture f;
  auto echo = [](const Request& r) {
    nlohmann::json params = r.params;
    return Response::Json(200, {{"params", params}, {"q", r.Query("q").value_or("-")}});
  };
  f.server.Route("GET", "/items/*", echo);
  f.server.Route("GET", "/items/*/parts/*", echo);
  f.server.Route("GET", "/content/**", echo);

  // A target is split before it is decoded: %2f in RC+1%2f2 yields a slash inside one parameter,
  // not a second segment.
  struct Case {
    std::string target, body;
    long status;
  } cases[] = {
      {"/items/RC+1%2f2?q=a+b%26c", R"({"params":["RC 1/2"],"q":"a b&c"})", 200},
      {"/items/a/parts/b", R"({"params":["a","b"],"q":"-"})", 200},
      {"/items/", R"({"params":[""],"q":"-"})", 200},
      {"/content/catalog/bundle%20one.bundle",
       R"({"params":["catalog/bundle one.bundle"],"q":"-"})", 200},
      {"/content", R"({"params":[""],"q":"-"})", 200},
      {"/items/a/b", R"({"message":"Not found"})", 404},
  };
  for (const auto& c : cases) {
    platform::HttpResponse response = f.Run(f.Get(c.target));
    EXPECT_EQ(response.status, c.status) << c.target;
    EXPECT_EQ(response.body, c.body) << c.target;
  }
}

}  // namespace
