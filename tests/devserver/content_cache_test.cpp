// HEAD wherever GET is served, and entity tags on content: a cache can check without fetching.

#include <gtest/gtest.h>

#include <string>

#include "devserver/content_routes.h"
#include "devserver/dev_backend.h"
#include "devserver/module_routes.h"
#include "devserver/test_client.h"

namespace {

namespace http = boost::beast::http;
using devtest::Reply;
using devtest::TestClient;

std::string Ask(const std::string& method, const std::string& target,
                const std::string& extra = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: h\r\n" + extra + "\r\n";
}

std::string HeaderOf(const Reply& reply, http::field field) {
  return std::string(reply.message[field]);
}

TEST(DevServerContentCache, HeadAnswersWhereverGetDoesWithItsHeadersAndNoBody) {
  devserver::DevBackend backend;
  TestClient client(backend.server());
  ASSERT_TRUE(client.Connect());
  for (const char* target :
       {"/content/lobby_assets.bundle", "/content/catalog.json", "/content/no_such.bundle",
        "/api/lobby", "/legal/terms.html", "/nowhere"}) {
    ASSERT_TRUE(client.Send(Ask("GET", target)));
    auto get = client.Read();
    ASSERT_TRUE(get) << target;
    // On the same connection: a HEAD and then a GET again, so stray body bytes would show.
    ASSERT_TRUE(client.Send(Ask("HEAD", target) + Ask("GET", target)));
    auto head = client.Read(5, true);
    ASSERT_TRUE(head) << target;
    EXPECT_EQ(head->status, get->status) << target;
    EXPECT_TRUE(head->body.empty()) << target;
    for (http::field field :
         {http::field::content_type, http::field::content_length, http::field::etag})
      EXPECT_EQ(HeaderOf(*head, field), HeaderOf(*get, field)) << target << " " << field;
    EXPECT_EQ(HeaderOf(*head, http::field::content_length), std::to_string(get->body.size()))
        << target;
    auto again = client.Read();
    ASSERT_TRUE(again) << target;
    EXPECT_EQ(again->body, get->body) << target;
  }
}

TEST(DevServerContentCache, ContentCarriesAnEntityTagAndAMatchingOneIsAnswered304) {
  devserver::ServerOptions options;
  options.tls = false;
  devserver::Server server(options);
  auto content = devserver::AddContentRoutes(server);
  auto modules = devserver::AddModuleRoutes(server);
  modules->Put("/content/modules/libm.so", "module bytes");
  TestClient client(server);
  ASSERT_TRUE(client.Connect());
  for (const char* target :
       {"/content/lobby_assets.bundle", "/content/catalog.json", "/content/modules/libm.so"}) {
    ASSERT_TRUE(client.Send(Ask("GET", target)));
    auto first = client.Read();
    ASSERT_TRUE(first) << target;
    ASSERT_EQ(first->status, 200) << target;
    const std::string tag = HeaderOf(*first, http::field::etag);
    ASSERT_EQ(tag.size(), 34u) << target;
    EXPECT_EQ(tag.front(), '"') << target;
    struct Case {
      std::string condition;
      int status;
    } cases[] = {
        {tag, 304},  {"W/" + tag, 304},  {"\"other\", " + tag, 304},
        {"*", 304},  {"\"other\"", 200}, {tag.substr(0, 10), 200},
        {"W/", 200},
    };
    for (const auto& c : cases) {
      ASSERT_TRUE(client.Send(Ask("GET", target, "If-None-Match: " + c.condition + "\r\n")));
      auto reply = client.Read();
      ASSERT_TRUE(reply) << target << " " << c.condition;
      EXPECT_EQ(reply->status, c.status) << target << " " << c.condition;
      EXPECT_EQ(HeaderOf(*reply, http::field::etag), tag) << target << " " << c.condition;
      EXPECT_EQ(reply->body, c.status == 304 ? "" : first->body) << target << " " << c.condition;
    }
  }

  // Changed bytes have a new tag: the old one no longer matches.
  ASSERT_TRUE(client.Send(Ask("GET", "/content/quindle_assets.bundle")));
  auto before = client.Read();
  ASSERT_TRUE(before);
  const std::string old = HeaderOf(*before, http::field::etag);
  content->ServeBytes("quindle_assets.bundle", std::string("other bytes"));
  ASSERT_TRUE(
      client.Send(Ask("GET", "/content/quindle_assets.bundle", "If-None-Match: " + old + "\r\n")));
  auto changed = client.Read();
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->status, 200);
  EXPECT_EQ(changed->body, "other bytes");
  EXPECT_NE(HeaderOf(*changed, http::field::etag), old);
}

}  // namespace
