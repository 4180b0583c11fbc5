/*
 * Drives the curl client over real loopback connections and checks both what the peer receives and
 * what the HttpResponse reports. Most tests script a path on the fixture's server and use Run;
 * where the moment of completion matters they use Send and pump by hand. Limits are measured on a
 * clock that the test moves, while bytes travel through real sockets, so a test first pumps until
 * the peer reaches a known point and only then advances the clock. Request counts on the servers
 * show whether a refused request or redirect was stopped before it was sent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "http/http_test_support.h"
#include "support/engine_test_support.h"
#include "support/parted_http_peer.h"

namespace {

using devserver::Response;
using devserver::Script;
using httptest::LoopbackFixture;
using platform::HttpRequest;
using platform::HttpResponse;

bool HasHeader(const devserver::Request& request, std::string_view name) {
  return request.Header(name) != nullptr;
}

TEST(CurlHttpClient, SendsExactlyTheHeadersSetAndNothingElse) {
  LoopbackFixture f;
  f.server.Route("GET", "/api/lobby", [](const devserver::Request&) {
    return Response::Json(200, {{"ok", true}});
  });
  HttpRequest request = f.Get("/api/lobby?x=1");
  request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer t0k"}};
  HttpResponse response = f.Run(request);
  ASSERT_TRUE(response.success) << response.error;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"({"ok":true})");

  auto requests = f.server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  std::string host =
      std::string(platform::ProductionHost()) + ":" + std::to_string(f.server.Port());
  // Comparing the raw bytes also fixes the header order and catches headers that libcurl adds by
  // itself, such as its default Accept.
  EXPECT_EQ(requests[0].raw,
            "GET /api/lobby?x=1 HTTP/1.1\r\nHost: " + host +
                "\r\nAccept: application/json\r\nAuthorization: Bearer t0k\r\n\r\n");
}

// Left to itself, libcurl gives a POST a form Content-Type and may announce a large body with
// Expect: 100-continue. Both must be suppressed, since callers rely on their own header list being
// complete.
TEST(CurlHttpClient, BodilessPostHasNoContentTypeAndLargeBodyNoExpect) {
  LoopbackFixture f;
  f.server.Route("POST", "/p", [](const devserver::Request&) { return Response::Empty(204); });
  f.server.Route("PATCH", "/p", [](const devserver::Request&) { return Response::Empty(200); });

  HttpRequest bodiless = f.Get("/p");
  bodiless.method = "POST";
  bodiless.headers = {{"Accept", "application/json"}};
  EXPECT_TRUE(f.Run(bodiless).success);

  // The copy keeps the empty body and the Accept header, so only the method differs from the POST.
  HttpRequest patch = bodiless;
  patch.method = "PATCH";
  EXPECT_TRUE(f.Run(patch).success);

  HttpRequest large = f.Get("/p");
  large.method = "POST";
  large.headers = {{"Content-Type", "application/json"}};
  large.body = "{\"pad\":\"" + std::string(4000, 'x') + "\"}";
  EXPECT_TRUE(f.Run(large).success);

  auto requests = f.server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The first two requests are the bodiless POST and PATCH. They must still state a length of 0,
  // so the receiver knows that no body follows.
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(HasHeader(requests[i], "Content-Type")) << i;
    EXPECT_EQ(requests[i].Header("Content-Length")->value, "0") << i;
    EXPECT_EQ(requests[i].body, "");
  }
  EXPECT_EQ(requests[1].method, "PATCH");
  EXPECT_FALSE(HasHeader(requests[2], "Expect"));
  // This request set no Accept, so none may appear, not even libcurl's default.
  EXPECT_FALSE(HasHeader(requests[2], "Accept"));
  EXPECT_EQ(requests[2].Header("Content-Type")->value, "application/json");
  EXPECT_EQ(requests[2].body, *large.body);
}

TEST(CurlHttpClient, ErrorStatusKeepsBodyAndGivesStatusLineText) {
  LoopbackFixture f;
  f.server.SetScript("GET", "/bad", Script::Status(400, R"({"message":"Phone invalid"})"));
  f.server.SetScript(
      "GET", "/gw",
      Script::With({502, "<html>bad gateway</html>", {{"Content-Type", "text/html"}}}));
  f.server.SetScript("GET", "/odd", Script::Status(499, ""));

  HttpResponse bad = f.Run(f.Get("/bad"));
  EXPECT_FALSE(bad.success);
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(bad.body, R"({"message":"Phone invalid"})");
  EXPECT_EQ(bad.error, "HTTP/1.1 400 Bad Request");

  HttpResponse gateway = f.Run(f.Get("/gw"));
  EXPECT_EQ(gateway.status, 502);
  EXPECT_EQ(gateway.body, "<html>bad gateway</html>");
  EXPECT_EQ(gateway.error, "HTTP/1.1 502 Bad Gateway");
  // The header was sent as Content-Type and is looked up in lower case: names match without regard
  // to case.
  EXPECT_EQ(platform::FindHeader(gateway.headers, "content-type")->value, "text/html");

  // With no reason phrase for 499, the text ends at the number, without a trailing space.
  EXPECT_EQ(f.Run(f.Get("/odd")).error, "HTTP/1.1 499");
}

// Moves the clock `before` seconds (no answer yet), then `after` more: the request has timed out.
void ExpectTimeOutBetween(LoopbackFixture& f, const std::optional<HttpResponse>& result,
                          double before, double after) {
  f.clock.Advance(before);
  // Advancing the clock delivers nothing by itself; the client notices an expired limit when it is
  // pumped.
  f.client.Pump();
  EXPECT_FALSE(result.has_value());
  f.clock.Advance(after);
  f.client.Pump();
  // This guards the dereferences below. A failed ASSERT leaves only this helper, so the calling
  // test goes on after it.
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(result->error, "Request timeout");
}

using testsupport::ListenOnLoopback;

TEST(CurlHttpClient, TimeOutIsMeasuredOnTheEngineClock) {
  LoopbackFixture f;
  f.server.SetScript("GET", "/stall", Script::Stall());
  HttpRequest request = f.Get("/stall");
  request.timeoutSeconds = 12;
  std::optional<HttpResponse> result;
  f.client.Send(request, [&](HttpResponse r) { result = std::move(r); });
  // The clock may move only once the server holds the request; otherwise the limit would expire
  // during connection set-up and the test would not cover waiting for an answer.
  f.PumpUntil([&] { return f.server.RequestCount() == 1; }, 0);
  ASSERT_EQ(f.server.RequestCount(), 1u);
  // At 11.9 s the request must still be open; another 0.1 s makes the full 12 s.
  ExpectTimeOutBetween(f, result, 11.9, 0.1);
  EXPECT_EQ(f.client.InFlight(), 0u);
}

// Answers in two parts, each when the test says so.
class TwoPartPeer : public testsupport::PartedHttpPeer {
 public:
  // The header announces 4 bytes but the first part carries only "ab", so the answer stays
  // incomplete until "cd" is released.
  TwoPartPeer() : PartedHttpPeer({"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", "cd"}) {}
};

TEST(CurlHttpClient, ConnectTimeOutCoversTheTlsHandshake) {
  LoopbackFixture f;
  // A listener that never accepts: the kernel completes TCP, the TLS handshake never starts.
  int port = 0;
  int listener = ListenOnLoopback(port);
  HttpRequest request;
  request.url = "https://127.0.0.1:" + std::to_string(port) + "/";
  request.connectTimeoutSeconds = 15;
  // A limit of 0 switches the connect timeout off. This twin request goes through the same wait
  // and must outlive the first one.
  HttpRequest unbounded = request;
  unbounded.connectTimeoutSeconds = 0;

  std::optional<HttpResponse> result, other;
  f.client.Send(request, [&](HttpResponse r) { result = std::move(r); });
  f.client.Send(unbounded, [&](HttpResponse r) { other = std::move(r); });
  // The condition never holds, so this just pumps for a bounded while, letting both requests get
  // as far as the handshake before the clock moves.
  f.PumpUntil([] { return false; }, 0, 20);
  // 14.5 s is inside the 15 s limit and 0.5 s more reaches it.
  ExpectTimeOutBetween(f, result, 14.5, 0.5);
  EXPECT_FALSE(other.has_value());
  ::close(listener);
}

TEST(CurlHttpClient, StallTimeOutCountsFromTheLastByteAndIgnoresTheConnectLimit) {
  LoopbackFixture f;
  f.server.SetScript("GET", "/stall", Script::Stall());
  HttpRequest request = f.Get("/stall");
  request.connectTimeoutSeconds = 15;
  request.stallTimeoutSeconds = 30;
  std::optional<HttpResponse> result;
  f.client.Send(request, [&](HttpResponse r) { result = std::move(r); });
  f.PumpUntil([&] { return f.server.RequestCount() == 1; }, 0);
  f.clock.Advance(16);  // connected long ago: the connect limit is over
  f.client.Pump();
  // Together with the 16 s already passed this makes 29.5 s, still open, and then 30 s, the stall
  // limit. Had the connect limit of 15 s still been running, the request would have ended before
  // the first check.
  ExpectTimeOutBetween(f, result, 13.5, 0.5);

  // Bytes that arrive restart the count; the answer completes long after the first 30 s.
  TwoPartPeer peer;
  HttpRequest slow;
  slow.url = peer.Url();
  slow.stallTimeoutSeconds = 30;
  result.reset();
  f.client.Send(slow, [&](HttpResponse r) { result = std::move(r); });
  f.PumpUntil([&] { return peer.Stage() == 1; }, 0);
  f.clock.Advance(20);
  peer.Release(1);
  f.PumpUntil([&] { return peer.Stage() == 2; }, 0);
  // Stage 2 tells only that the peer has sent the bytes. These extra pumps let the client read
  // them, so its count restarts at 20 s and not after the next advance.
  f.PumpUntil([] { return false; }, 0, 3);
  f.clock.Advance(29);  // 49 s after sending, 29 s after the first bytes
  f.client.Pump();
  ASSERT_FALSE(result.has_value());
  peer.Release(2);
  // The clock stands still from here on, so the remaining 1 s of the stall limit cannot run out
  // while the last part travels.
  f.PumpUntil([&] { return result.has_value(); }, 0);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->success) << result->error;
  EXPECT_EQ(result->body, "abcd");
}

TEST(CurlHttpClient, TransportFailuresUseTheFixedTexts) {
  LoopbackFixture f;
  f.server.SetScript("GET", "/refuse", Script::Refuse());
  // The server takes the request and ends the connection without an answer, which is reported
  // differently from a port where nobody listens.
  EXPECT_EQ(f.Run(f.Get("/refuse")).error, "Received no data in response");

  HttpRequest ftp;
  ftp.url = "ftp://" + std::string(platform::ProductionHost()) + "/file";
  HttpResponse refused = f.Run(ftp);
  EXPECT_EQ(refused.error, "Unsupported protocol");
  EXPECT_EQ(refused.status, 0);

  HttpRequest injected = f.Get("/x");
  // A line break inside a value would start a header of its own, so the request is refused as a
  // whole rather than sent with a changed value.
  injected.headers = {{"X-A", "1\r\nX-Injected: 1"}};
  EXPECT_EQ(f.Run(injected).error, "Invalid request header");

  std::string deadUrl;
  {
    // The server lives only in this block. Once it is destroyed, its port has no listener, while
    // the address is kept for the request below.
    devserver::Server dead;
    deadUrl = "https://127.0.0.1:" + std::to_string(dead.Port()) + "/";
  }
  HttpRequest closed;
  closed.url = deadUrl;
  EXPECT_EQ(f.Run(closed).error, "Cannot connect to destination host");
  // Only /refuse was counted: the request with the bad header never reached the server.
  EXPECT_EQ(f.server.RequestCount(), 1u);
}

TEST(CurlHttpClient, ASentRequestAsksForThePumpingFrameAtOnce) {
  // The transfer starts (or a refused one completes) in the next pump; until then curl has no
  // socket to wait on, so the frame loop must not wait out the frame for it.
  engine::testing::TestEngine t;
  platform::CurlHttpClient client(t.clock());
  // This step uses up any work left from start-up, so that the ready work seen below can come only
  // from Send.
  t.Step();
  ASSERT_FALSE(t.engine().HasReadyWork());
  HttpRequest refused;
  refused.url = "ftp://" + std::string(platform::ProductionHost()) + "/file";
  std::optional<HttpResponse> result;
  client.Send(refused, [&](HttpResponse r) { result = std::move(r); });
  EXPECT_TRUE(t.engine().HasReadyWork());
  // The pump is registered after the check above, which keeps it from being the reason for the
  // ready work.
  auto pump = t.engine().AddPump([&] { client.Pump(); });
  t.Step();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error, "Unsupported protocol");
  // Once the answer is delivered the wish for an immediate frame must be gone, or the frame loop
  // would never rest.
  EXPECT_FALSE(t.engine().HasReadyWork());
}

TEST(CurlHttpClient, UntrustedCertificateFailsBeforeAnythingIsSent) {
  LoopbackFixture f;
  f.server.Route("POST", "/api/auth/login",
                 [](const devserver::Request&) { return Response::Empty(200); });
  HttpRequest request = f.Get("/api/auth/login");
  request.method = "POST";
  request.headers = {{"Authorization", "Bearer secret"}};
  request.body = R"({"provider":"guest"})";

  // A CA that did not sign the server's certificate.
  devserver::Server other;
  // The copy changes only the CA file. SetCurrent takes a pointer, so the settings object has to
  // stay alive while it is current; the fixture's own settings are put back before the end of the
  // test.
  platform::HttpSettings wrongCa = f.settings;
  wrongCa.caFile = other.CaFile();
  platform::HttpSettings::SetCurrent(&wrongCa);
  EXPECT_EQ(f.Run(request).error, "SSL certificate error");

  // The right CA, but a certificate for another host name.
  devserver::ServerOptions options;
  options.hostNames = {"other.mervalo.test"};
  devserver::Server misnamed(options);
  platform::HttpSettings mismatch = misnamed.ClientSettings();
  // The mapping leads the production host to the misnamed server. The connection and the CA are
  // therefore fine, and only the name in the certificate is left to fail.
  mismatch.hostMappings = {{std::string(platform::ProductionHost()), misnamed.Port(), "127.0.0.1"}};
  platform::HttpSettings::SetCurrent(&mismatch);
  HttpRequest renamed = request;
  renamed.url = "https://" + std::string(platform::ProductionHost()) + ":" +
                std::to_string(misnamed.Port()) + "/";
  EXPECT_EQ(f.Run(renamed).error, "SSL certificate error");

  platform::HttpSettings::SetCurrent(&f.settings);
  // Counts of zero show that neither the token nor the body left the client. The same request then
  // succeeds under the right settings, so the certificates alone caused the failures.
  EXPECT_EQ(f.server.RequestCount(), 0u);
  EXPECT_EQ(misnamed.RequestCount(), 0u);
  EXPECT_TRUE(f.Run(request).success);
}

TEST(CurlHttpClient, RedirectsStayOnHttpsAndKeepTokensOnTheirHost) {
  devserver::ServerOptions options;
  // One certificate covers both names, so a redirect between them can be stopped only by the
  // redirect rule and not by a TLS error.
  options.hostNames = {std::string(platform::ProductionHost()), "cdn.mervalo.test"};
  LoopbackFixture f(options);
  devserver::ServerOptions plainOptions;
  plainOptions.tls = false;
  devserver::Server plain(plainOptions);
  f.settings.hostMappings.push_back(
      {std::string(platform::ProductionHost()), plain.Port(), "127.0.0.1"});

  auto redirect = [](std::string location) {
    return Script::With({302, "", {{"Location", std::move(location)}}});
  };
  std::string cdn = "https://cdn.mervalo.test:" + std::to_string(f.server.Port());
  f.server.SetScript("GET", "/to-http", redirect(plain.BaseUrl() + "/landed"));
  f.server.SetScript("GET", "/same", redirect("/landed"));
  f.server.SetScript("GET", "/other", redirect(cdn + "/landed"));
  f.server.SetScript("GET", "/loop", redirect("/loop"));
  f.server.Route("GET", "/landed",
                 [](const devserver::Request&) { return Response::Json(200, "done"); });

  auto withToken = [&](const std::string& path) {
    HttpRequest request = f.Get(path);
    request.headers = {{"Authorization", "Bearer tok"}};
    return request;
  };
  HttpResponse toHttp = f.Run(withToken("/to-http"));
  EXPECT_FALSE(toHttp.success);
  EXPECT_EQ(toHttp.error, "Unsupported protocol");
  // The plain server saw nothing: the redirect was refused before a connection carried the token
  // in clear text.
  EXPECT_EQ(plain.RequestCount(), 0u);

  EXPECT_TRUE(f.Run(withToken("/same")).success);
  // A token is never carried to another origin: the redirect is not followed at all.
  HttpResponse other = f.Run(withToken("/other"));
  EXPECT_FALSE(other.success);
  EXPECT_EQ(other.error, "Redirect to another host refused");
  // A redirect that is refused still reports the status of the answer that asked for it.
  EXPECT_EQ(other.status, 302);
  EXPECT_TRUE(f.Run(f.Get("/other")).success);  // without a token it is followed
  EXPECT_EQ(f.Run(withToken("/loop")).error, "Redirect limit exceeded");

  // In order, the server got /to-http, /same, /landed, /other with the token, /other without it,
  // and /landed, at indexes 0 to 5. The /loop requests follow from index 6.
  auto requests = f.server.Requests();
  ASSERT_GE(requests.size(), 7u);
  EXPECT_EQ(requests[2].path, "/landed");
  EXPECT_EQ(requests[2].Header("Authorization")->value, "Bearer tok");
  EXPECT_EQ(requests[3].path, "/other");
  EXPECT_EQ(requests[4].path, "/other");
  EXPECT_EQ(requests[5].path, "/landed");
  EXPECT_EQ(requests[5].Header("Host")->value,
            "cdn.mervalo.test:" + std::to_string(f.server.Port()));
  EXPECT_EQ(requests.size(), 6u + 9u);  // the first request and 8 redirects of /loop

  // Started on http, sent on to https: the way back to http stays closed too.
  plain.SetScript("GET", "/up", redirect(f.server.BaseUrl() + "/to-http"));
  HttpRequest viaHttps;
  viaHttps.url = plain.BaseUrl() + "/up";
  EXPECT_EQ(f.Run(viaHttps).error, "Unsupported protocol");
  EXPECT_EQ(plain.RequestCount(), 1u);
  // The 16th request is /to-http, reached over https from /up. Its redirect back was refused,
  // which is why the plain server still counts only /up.
  EXPECT_EQ(f.server.RequestCount(), 6u + 9u + 1u);
}

TEST(CurlHttpClient, ARedirectCarriesABodyOnlyToItsOwnOrigin) {
  devserver::ServerOptions options;
  options.hostNames = {std::string(platform::ProductionHost()), "cdn.mervalo.test"};
  LoopbackFixture f(options);
  devserver::Server otherPort(options);  // same host names, another port
  f.settings.hostMappings.push_back(
      {std::string(platform::ProductionHost()), otherPort.Port(), "127.0.0.1"});
  f.settings.hostMappings.push_back({"cdn.mervalo.test", f.server.Port(), "127.0.0.1"});
  const std::string port = std::to_string(f.server.Port());
  const std::string cdn = "https://cdn.mervalo.test:" + port + "/landed";
  const std::string elsewhere = "https://" + std::string(platform::ProductionHost()) + ":" +
                                std::to_string(otherPort.Port()) + "/landed";
  // 307 and 308 repeat the method and body, so with a body they may go only to the same origin.
  // 302 and 303 turn a POST into a GET without a body, which may go anywhere; a 302 for PATCH does
  // not get that change and is refused. The "elsewhere" location differs only in its port, which
  // is enough to make it another origin.
  struct Case {
    int status;
    std::string method, location;
    bool followed;
  } cases[] = {
      {307, "POST", cdn, false},
      {308, "POST", cdn, false},
      {308, "POST", elsewhere, false},
      {307, "PUT", cdn, false},
      {302, "PATCH", cdn, false},
      {307, "POST", "/landed", true},
      {308, "POST", "https://" + std::string(platform::ProductionHost()) + ":" + port + "/landed",
       true},
      {303, "POST", cdn, true},
      {302, "POST", cdn, true},
      {307, "GET", cdn, true},
  };
  // Both servers answer /landed for each method used, so a redirect that was wrongly followed
  // would succeed and be noticed, instead of hiding behind a 404.
  for (auto* server : {&f.server, &otherPort})
    for (const char* method : {"GET", "POST", "PUT", "PATCH"})
      server->Route(method, "/landed",
                    [](const devserver::Request&) { return Response::Json(200, "done"); });
  for (const auto& c : cases) {
    f.server.SetScript(c.method, "/r", Script::With({c.status, "", {{"Location", c.location}}}));
    HttpRequest request = f.Get("/r");
    request.method = c.method;
    // The GET stays without a body, which is why its 307 to the other host is allowed.
    if (c.method != "GET") request.body = R"({"refreshToken":"secret"})";
    // Both servers are counted, since a redirect may end on either. The difference is 2 for a
    // followed case (/r and /landed) and 1 for a refused one.
    const std::size_t before = f.server.RequestCount() + otherPort.RequestCount();
    HttpResponse response = f.Run(request);
    const std::size_t sent = f.server.RequestCount() + otherPort.RequestCount() - before;
    // All cases share the same expectations, so this text tells which one failed.
    const std::string what = std::to_string(c.status) + " " + c.method + " " + c.location;
    if (c.followed) {
      EXPECT_TRUE(response.success) << what << ": " << response.error;
      EXPECT_EQ(sent, 2u) << what;
    } else {
      EXPECT_EQ(response.error, "Redirect to another host refused") << what;
      EXPECT_EQ(sent, 1u) << what;
    }
  }
  // Whatever reached another origin carried no body.
  for (const auto& request : f.server.Requests()) {
    if (request.Header("Host")->value.starts_with("cdn.")) {
      EXPECT_EQ(request.body, "");
    }
  }
  // Only the refused 308 pointed at this server, so it must not have been contacted at all.
  EXPECT_EQ(otherPort.RequestCount(), 0u);
}

// An answer whose body arrives in parts with no length announced (ends when the peer closes).
TEST(CurlHttpClient, BodiesAreCappedAsTheyArriveAndByTheirAnnouncedLength) {
  LoopbackFixture f;
  testsupport::PartedHttpPeer peer(
      {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n123456", "789012", "never sent"});
  HttpRequest request;
  request.url = peer.Url();
  // The parts bring 6 bytes each: the first stays under the cap of 10 and the second makes 12.
  // With no length announced, the client can find this out only by counting as it receives.
  request.maxBodyBytes = 10;
  std::optional<HttpResponse> result;
  f.client.Send(request, [&](HttpResponse r) { result = std::move(r); });
  f.PumpUntil([&] { return peer.Stage() == 1; }, 0);
  peer.Release(1);
  f.PumpUntil([&] { return peer.Stage() == 2; }, 0);
  // The peer has sent the first part; these pumps give the client the chance to read it, so that
  // the check below is not passed merely because nothing had arrived.
  f.PumpUntil([] { return false; }, 0, 5);
  EXPECT_FALSE(result.has_value());  // 6 bytes of 10
  peer.Release(2);
  f.PumpUntil([&] { return result.has_value(); }, 0);
  ASSERT_TRUE(result.has_value());  // failed while the connection is still open
  EXPECT_LT(peer.Stage(), 4);       // the third part was never sent (the peer may not have
                                    // noted the second as sent yet)
  EXPECT_FALSE(result->success);
  EXPECT_EQ(result->error, "Response too large");
  // Although a 200 and 6 acceptable bytes had come in, neither is passed on: a caller cannot
  // mistake a cut-off body for a full one.
  EXPECT_EQ(result->status, 0);
  EXPECT_EQ(result->body, "");

  // An announced length above the cap fails before any body byte; exactly the cap passes.
  f.server.SetScript("GET", "/ten", Script::Status(200, "0123456789"));
  HttpRequest ten = f.Get("/ten");
  ten.maxBodyBytes = 10;
  EXPECT_EQ(f.Run(ten).body, "0123456789");
  ten.maxBodyBytes = 9;
  EXPECT_EQ(f.Run(ten).error, "Response too large");
  // No body part is ever supplied here, so the failure can come only from the announced length.
  testsupport::PartedHttpPeer announced({"HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"});
  HttpRequest huge;
  huge.url = announced.Url();
  f.client.Send(huge, [&](HttpResponse r) { result = std::move(r); });
  // The result still holds the previous failure. It is cleared before the first pump, since
  // otherwise the wait below would end at once on the old answer; Send itself completes nothing.
  result.reset();
  f.PumpUntil([&] { return announced.Stage() == 1; }, 0);
  announced.Release(1);
  f.PumpUntil([&] { return result.has_value(); }, 0);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error, "Response too large");

  // Without a cap of its own a request takes at most 16 MiB.
  EXPECT_EQ(HttpRequest{}.maxBodyBytes, std::size_t{16} << 20);
  // One byte above the default: 16 * 1,048,576 + 1 = 16,777,217 bytes.
  f.server.SetScript("GET", "/big", Script::Status(200, std::string((16 << 20) + 1, 'x')));
  EXPECT_EQ(f.Run(f.Get("/big")).error, "Response too large");
}

TEST(CurlHttpClient, NoCookieJarAndOverlappingRequestsGetTheirOwnAnswers) {
  LoopbackFixture f;
  for (std::string name : {"a", "b", "c"}) {
    f.server.SetScript("GET", "/" + name,
                       Script::With({200, name, {{"Set-Cookie", "sid=" + name}}}));
  }
  std::map<std::string, std::string> answers;
  for (std::string name : {"a", "b", "c"}) {
    // The name is captured by value because the loop variable is gone when the answer arrives.
    // Each body equals its path name, so a mixed-up answer would show in the map, whatever the
    // order of completion.
    f.client.Send(f.Get("/" + name), [&answers, name](HttpResponse r) { answers[name] = r.body; });
  }
  EXPECT_EQ(f.client.InFlight(), 3u);
  f.PumpUntil([&] { return answers.size() == 3; });
  EXPECT_EQ(answers, (std::map<std::string, std::string>{{"a", "a"}, {"b", "b"}, {"c", "c"}}));
  // By now each path has sent a Set-Cookie. A client that stored cookies would return sid on this
  // request.
  f.Run(f.Get("/a"));
  for (const auto& request : f.server.Requests()) EXPECT_FALSE(HasHeader(request, "Cookie"));
}

// Escaping works byte by byte with lower-case hex digits, and a space becomes a plus sign. The two
// UTF-8 bytes of one accented letter therefore give two escapes, %c3%a9, while letters, digits and
// -_.~*() stay as they are.
TEST(EscapeUrl, EscapesLikeTheClient) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"a b/c", "a+b%2fc"},
      {"1.2.0 (beta)", "1.2.0+(beta)"},
      {"@&;:<>=?/!#%+${}|^[],\"'\\`",
       "%40%26%3b%3a%3c%3e%3d%3f%2f%21%23%25%2b%24%7b%7d%7c%5e%5b%5d%2c%22%27%5c%60"},
      {"az-_.~*()09", "az-_.~*()09"},
      {"\x01\x7f\n", "%01%7f%0a"},
      {"\xc3\xa9", "%c3%a9"},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::EscapeUrl(c.in), c.out) << c.in;
}

}  // namespace

namespace {

TEST(DevServerScripts, ADelayedAnswerArrivesAfterAnImmediateOne) {
  httptest::LoopbackFixture f;
  f.server.Route("GET", "/slow",
                 [](const devserver::Request&) { return devserver::Response::Json(200, "slow"); });
  // The script only postpones the answer, and the route above still supplies it. Its string is
  // encoded as JSON and arrives with quotes, unlike the raw text "fast".
  f.server.SetScript("GET", "/slow", devserver::Script::Delay(0.1));
  f.server.SetScript("GET", "/fast", devserver::Script::Status(200, "fast"));
  std::vector<std::string> order;
  f.client.Send(f.Get("/slow"), [&](platform::HttpResponse r) { order.push_back(r.body); });
  f.client.Send(f.Get("/fast"), [&](platform::HttpResponse r) { order.push_back(r.body); });
  f.PumpUntil([&] { return order.size() == 2; }, 0);
  // The slow request was sent first, so this order shows that a waiting answer does not hold up
  // the other one.
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "\"slow\""}));
}

}  // namespace
