/*
 * Drives a development backend from outside over loopback HTTP and session sockets, and checks
 * statuses, error texts and side effects. Most tests log in a guest first, keep the access token
 * from the answer and pass it to later calls. Where a test needs time to pass or many players to
 * exist, it reaches into the backend's state through With instead of waiting or sending requests.
 * The test framework builds a new fixture for each test, so players, balances and tokens do not
 * carry over between tests. Within one test the order of calls matters, since logins, refreshes
 * and claims change what later calls see.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "devserver/backend_calls.h"
#include "devserver/dev_backend.h"
#include "devserver/test_client.h"
#include "http/http_test_support.h"

namespace {

using devserver::Text;
using devtest::Answer;
using nlohmann::json;

// BackendCalls is a protected base, so test bodies, which are classes derived from this fixture,
// can use Post, Get and GuestLogin directly.
class DevBackendTest : public ::testing::Test, protected devtest::BackendCalls {
 protected:
  // Raw asks for the client on each call, so REST traffic in these tests goes through this one
  // member.
  httptest::LoopbackClient& Client() override { return client; }

  // Opens the session socket on `socket` and authenticates it with the access token.
  void Authenticate(devtest::TestClient& socket, const std::string& access) {
    // A failed ASSERT returns from this helper only, not from the test that called it. Callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE so that they stop too.
    ASSERT_TRUE(socket.Connect());
    ASSERT_TRUE(socket.OpenWebSocket("/ws/session"));
    ASSERT_TRUE(
        socket.SendText(json{{"type", "connect.authenticate"}, {"accessToken", access}}.dump()));
    // Reading the greeting here also takes it off the socket, so the caller's next ReadText gets
    // whatever the backend sends afterwards.
    auto hello = socket.ReadText();
    ASSERT_TRUE(hello);
    EXPECT_EQ(json::parse(*hello)["type"], "connect.authenticated");
  }

  // Must stay above client: members are built in declaration order and client's initialiser uses
  // backend.server(). Destruction runs the other way, so the client goes before the server it
  // talks to.
  devserver::DevBackend backend;
  httptest::LoopbackClient client{backend.server()};
};

// A refresh swaps both tokens but keeps the session: the session id stays equal while the old
// access token stops working.
TEST_F(DevBackendTest, GuestLoginIssuesTokensAndRefreshRotatesThem) {
  json first = GuestLogin("device-1");
  EXPECT_TRUE(first["isNewUser"].get<bool>());
  EXPECT_EQ(first["session"]["provider"], "guest");
  EXPECT_EQ(first["session"]["deviceId"], "device-1");
  // The device id alone identifies a guest, so a second login with it finds the first player
  // again.
  json again = GuestLogin("device-1");
  EXPECT_FALSE(again["isNewUser"].get<bool>());
  EXPECT_EQ(again["playerId"], first["playerId"]);

  std::string oldRefresh = first["tokens"]["refreshToken"],
              oldAccess = first["tokens"]["accessToken"];
  Answer refreshed =
      Post("/api/auth/refresh", {{"refreshToken", oldRefresh}, {"deviceId", "device-1"}});
  ASSERT_EQ(refreshed.status, 200);
  EXPECT_NE(refreshed.body["tokens"]["refreshToken"], oldRefresh);
  EXPECT_EQ(refreshed.body["session"]["sessionId"], first["session"]["sessionId"]);

  // The old access token is refused at once, long before its lifetime is over, because the refresh
  // replaced it.
  EXPECT_EQ(Get("/api/profile", oldAccess).status, 401);
  Answer profile = Get("/api/profile", refreshed.body["tokens"]["accessToken"]);
  EXPECT_EQ(profile.status, 200);
  EXPECT_EQ(profile.body["playerId"], first["playerId"]);

  // A device id of only a space counts as missing.
  Answer blank = Post("/api/auth/login", {{"provider", "guest"}, {"device", {{"deviceId", " "}}}});
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(blank.body["message"], "Device id is required");
  // An empty token makes Raw leave out the Authorization header. The parentheses around the json
  // value are needed because the preprocessor would otherwise split the macro's arguments at the
  // comma inside the braces.
  EXPECT_EQ(Get("/api/lobby", "").body, (json{{"message", "Unauthorized"}}));
}

// Replaying a refresh token that was already exchanged ends the session it belonged to, with the
// tokens issued since, and a socket open on that session is told why.
TEST_F(DevBackendTest, AReusedRefreshTokenRevokesItsSessionAndTellsItsSocket) {
  json login = GuestLogin("reuse-device");
  std::string firstRefresh = login["tokens"]["refreshToken"];
  Answer rotated =
      Post("/api/auth/refresh", {{"refreshToken", firstRefresh}, {"deviceId", "reuse-device"}});
  ASSERT_EQ(rotated.status, 200);
  std::string access = rotated.body["tokens"]["accessToken"];
  std::string nextRefresh = rotated.body["tokens"]["refreshToken"];
  json other = GuestLogin("other-device");  // another session stays untouched

  // The socket is authenticated before the replay, so it is already tied to the session when that
  // session is revoked.
  devtest::TestClient socket(backend.server());
  ASSERT_NO_FATAL_FAILURE(Authenticate(socket, access));

  // The first token comes back: someone holds a copy, so the whole session ends.
  Answer reused =
      Post("/api/auth/refresh", {{"refreshToken", firstRefresh}, {"deviceId", "reuse-device"}});
  EXPECT_EQ(reused.status, 401);
  EXPECT_EQ(reused.body, (json{{"message", "Refresh token is invalid or expired"}}));
  EXPECT_EQ(Get("/api/profile", access).status, 401);
  // This is the newest refresh token and has not been used, yet it fails with the session. Leaving
  // out the device id is not the cause: a refresh without one succeeds in other tests here.
  EXPECT_EQ(Post("/api/auth/refresh", {{"refreshToken", nextRefresh}}).status, 401);
  EXPECT_EQ(Get("/api/profile", other["tokens"]["accessToken"]).status, 200);

  // Authenticate has already read the greeting, so the next message is the revocation notice.
  auto revoked = socket.ReadText();
  ASSERT_TRUE(revoked);
  json envelope = json::parse(*revoked);
  EXPECT_EQ(envelope["type"], "server.error");
  EXPECT_EQ(envelope["payload"]["code"], "SESSION_REVOKED");
  EXPECT_FALSE(Text(envelope["payload"], "message").empty());
}

// The socket reads its messages as strictly as a REST body: a valid token hidden behind a
// repeated member or under the wrong type never authenticates, and the message gets no answer.
TEST_F(DevBackendTest, TheSessionSocketDropsAMessageWithARepeatedOrMistypedMember) {
  const std::string access = GuestLogin("strict-socket")["tokens"]["accessToken"];
  // dump() adds the quotes and any escaping, so the token can be spliced into handwritten JSON
  // text.
  const std::string quoted = json(access).dump();
  // Written as text because a json object holds one value per key and could not carry a repeated
  // member. The cases are a repeated token, a repeated type, a token inside an array, a type
  // inside an array, and text after the closing brace.
  const std::string refused[] = {
      R"({"type":"connect.authenticate","accessToken":"nobody","accessToken":)" + quoted + "}",
      R"({"type":"connect.authenticate","type":"connect.authenticate","accessToken":)" + quoted +
          "}",
      R"({"type":"connect.authenticate","accessToken":[)" + quoted + "]}",
      R"({"type":["connect.authenticate"],"accessToken":)" + quoted + "}",
      R"({"type":"connect.authenticate","accessToken":)" + quoted + "} trailing",
  };
  // Each message gets its own socket, so one that was wrongly accepted could not affect the next
  // case.
  for (const std::string& message : refused) {
    devtest::TestClient socket(backend.server());
    ASSERT_TRUE(socket.Connect());
    ASSERT_TRUE(socket.OpenWebSocket("/ws/session"));
    ASSERT_TRUE(socket.SendText(message));
    // Silence cannot be read directly, so a second message that does get an answer follows. If the
    // first had authenticated the socket, its greeting would arrive first and the code check below
    // would fail.
    ASSERT_TRUE(socket.SendText(json{{"type", "table.join"}}.dump()));
    auto answer = socket.ReadText();  // the first answer is the table's: nothing came before it
    ASSERT_TRUE(answer) << message;
    EXPECT_EQ(json::parse(*answer)["payload"]["code"], "UNAUTHORIZED") << message;
  }
  // The same token works in a well-formed message, which shows that the refusals above were about
  // form and not about the token.
  devtest::TestClient socket(backend.server());
  ASSERT_NO_FATAL_FAILURE(Authenticate(socket, access));
}

// Expiry is tested by shifting the backend's clock offset, so no real waiting is needed. The
// shifts add up over the test.
TEST_F(DevBackendTest, AccessTokensExpireAfterTheirLifetime) {
  auto moveClock = [&](std::int64_t seconds) {
    backend.state().With(
        [&](devserver::BackendState& s) { return s.clockOffsetSeconds += seconds; });
  };
  // Read before the login, so it is a lower bound for the moment the token is issued.
  auto issued = backend.state().With([](devserver::BackendState& s) { return s.Now(); });
  json login = GuestLogin("expiring-device");
  std::string access = login["tokens"]["accessToken"];
  std::string expiresAt = login["tokens"]["expiresAt"];
  // The times are compared as text, which relies on their format sorting in time order. The two
  // seconds of slack above 3600 allow for real time passing between reading the clock and issuing
  // the token.
  EXPECT_GE(expiresAt, devserver::BackendState::TimeTextAt(issued + 3600));
  EXPECT_LE(expiresAt, devserver::BackendState::TimeTextAt(issued + 3602));

  // 3590 of 3600 seconds leaves a margin of ten, so a slow run does not expire the token early.
  moveClock(3590);
  EXPECT_EQ(Get("/api/profile", access).status, 200);
  // The offset is now 3590 + 15 = 3605 seconds, past even the latest expiry of 3602 accepted
  // above.
  moveClock(15);
  EXPECT_EQ(Get("/api/profile", access).body, (json{{"message", "Unauthorized"}}));
  bool known = backend.state().With(
      [&](devserver::BackendState& s) { return s.FindSessionByAccessToken(access) != nullptr; });
  EXPECT_FALSE(known);  // the session socket refuses it too

  // The refresh token still works, and the lifetime is a setting.
  backend.state().With(
      [](devserver::BackendState& s) { return s.accessTokenLifetimeSeconds = 60; });
  // Made after the setting changed, so the new access token gets the 60-second lifetime. It also
  // shows that the refresh token outlives the access token issued with it.
  Answer refreshed = Post("/api/auth/refresh", {{"refreshToken", login["tokens"]["refreshToken"]}});
  ASSERT_EQ(refreshed.status, 200);
  std::string fresh = refreshed.body["tokens"]["accessToken"];
  EXPECT_EQ(Get("/api/profile", fresh).status, 200);
  // One second more than the new lifetime of 60.
  moveClock(61);
  EXPECT_EQ(Get("/api/profile", fresh).status, 401);
}

// Counts the stored tokens to show that expired ones are dropped, and checks that players added
// straight to the state can be found by later requests.
TEST_F(DevBackendTest, ExpiredAccessTokensAreForgottenAndLoginsFindPlayersWithoutAWalk) {
  constexpr int kEarlier = 300;
  // Players are made directly in the state, which gives 300 logins without 300 HTTP requests.
  backend.state().With([&](devserver::BackendState& s) {
    for (int i = 0; i < kEarlier; ++i) {
      devserver::Player& player = s.NewPlayer("guest");
      player.deviceId = "many-" + std::to_string(i);
      s.IssueLogin(player, "guest", player.deviceId, true);
    }
  });
  auto tokens = [&] {
    return backend.state().With([](devserver::BackendState& s) { return s.TokenCount(); });
  };
  EXPECT_EQ(tokens(), 2u * kEarlier);  // an access and a refresh token per login
  // Players made under the lock are found by device, phone and code on the next request.
  std::string phoneOf7;
  // The phone number is set on the player directly, without a phone login, so the lookup by phone
  // must notice a change made this way.
  backend.state().With([&](devserver::BackendState& s) {
    s.FindPlayerByDevice("many-7")->phoneNumber = "+919811111111";
    phoneOf7 = s.FindPlayerByDevice("many-7")->playerId;
  });
  // This login adds two tokens, bringing the count from 600 to 602.
  json again = GuestLogin("many-7");
  EXPECT_FALSE(again["isNewUser"].get<bool>());
  EXPECT_EQ(again["playerId"], phoneOf7);
  EXPECT_FALSE(Post("/api/auth/phone/request-otp", {{"phoneNumber", "+919811111111"}})
                   .body["isNewUserCandidate"]
                   .get<bool>());
  std::string access = again["tokens"]["accessToken"];

  // An hour on, every access token has expired: the next login forgets them all; refresh
  // tokens stay, and a rotated-away access token is remembered only until it would expire.
  backend.state().With([](devserver::BackendState& s) { s.clockOffsetSeconds += 3600; });
  json later = GuestLogin("late-device");
  // Of the 602 tokens, the 301 access tokens are gone and the 301 refresh tokens stay. The late
  // login adds its own pair: 300 + 1 + 2 = 303.
  EXPECT_EQ(tokens(), kEarlier + 1u + 2u);
  EXPECT_EQ(Get("/api/profile", access).status, 401);
  EXPECT_EQ(backend.state().With(
                [&](devserver::BackendState& s) { return s.SessionOfIssuedToken(access); }),
            "");
  // This refresh token was issued before the clock moved, so it has survived the clean-up of
  // expired tokens.
  Answer refreshed = Post("/api/auth/refresh", {{"refreshToken", again["tokens"]["refreshToken"]}});
  ASSERT_EQ(refreshed.status, 200);
  std::string rotatedAway = later["tokens"]["accessToken"];
  ASSERT_EQ(Post("/api/auth/refresh", {{"refreshToken", later["tokens"]["refreshToken"]}}).status,
            200);
  EXPECT_EQ(Get("/api/profile", rotatedAway).status, 401);
  // Replaced but not yet expired: the token no longer opens the profile, yet the backend can still
  // tell which session it was issued for.
  EXPECT_EQ(backend.state().With(
                [&](devserver::BackendState& s) { return s.SessionOfIssuedToken(rotatedAway); }),
            later["session"]["sessionId"]);
}

// Numbers must be refused on their full value, before any narrowing could turn them into something
// valid.
TEST_F(DevBackendTest, AmountsAndCountsOutsideTheirRangeAreRefused) {
  std::string token = GuestLogin("range-device")["tokens"]["accessToken"];
  // Several values would look valid after being cut to 32 bits: 4294967396 is 2^32 + 100 and would
  // become 100, 4294967297 and -4294967295 would both become 1, and 4294967296 would become level
  // 0. 18446744073709551615 would read as -1 in a signed 64-bit integer.
  struct Case {
    const char* path;
    json body;
    const char* message;
  } posts[] = {
      {"/api/wallet/demo-credit",
       {{"amount", 4294967396LL}},
       "Amount must be a whole number between 1 and 100000"},
      {"/api/wallet/demo-credit",
       {{"amount", 18446744073709551615ULL}},
       "Amount must be a whole number between 1 and 100000"},
      {"/api/wallet/demo-credit",
       {{"amount", 10.5}},
       "Amount must be a whole number between 1 and 100000"},
      {"/api/wallet/demo-credit",
       {{"amount", "100"}},
       "Amount must be a whole number between 1 and 100000"},
      {"/api/wallet/demo-credit",
       {{"amount", 0}},
       "Amount must be a whole number between 1 and 100000"},
      {"/api/wallet/withdrawals",
       {{"amount", 4294967297LL}, {"accountNumber", "1"}, {"ifscCode", "I"}},
       "Amount must be a whole number between 1 and 1000000000"},
      {"/api/wallet/withdrawals",
       {{"amount", -4294967295LL}, {"accountNumber", "1"}, {"ifscCode", "I"}},
       "Amount must be a whole number between 1 and 1000000000"},
      {"/api/rewards/vip/claim",
       {{"level", 4294967296LL}, {"period", "daily"}},
       "VIP level invalid"},
  };
  for (const auto& c : posts) {
    Answer answer = Post(c.path, c.body, token);
    EXPECT_EQ(answer.status, 400) << c.body.dump();
    EXPECT_EQ(answer.body["message"], c.message) << c.body.dump();
  }
  // The refused credits and withdrawals have left the starting balance of 100 alone and reserved
  // nothing.
  json wallet = Get("/api/wallet/balance", token).body;
  EXPECT_EQ(wallet["cashBalance"], 100.0);
  EXPECT_EQ(wallet["reservedBalance"], 0.0);
  // The upper limit is inclusive: 100 + 100000 = 100100.
  EXPECT_EQ(Post("/api/wallet/demo-credit", {{"amount", 100000}}, token).body["cashBalance"],
            100100.0);

  // Query numbers must be plain digits: exponents, signs, an encoded space, trailing letters and
  // an empty value are refused. For limit, 0 and 101 lie just outside the range while 1 and 100
  // are accepted. The version code 4294967297 would become 1 if cut to 32 bits.
  struct Query {
    std::string target;
    long status;
  } queries[] = {
      {"/api/history/games?limit=1e3", 400},
      {"/api/history/games?limit=+5", 400},
      {"/api/history/games?limit=%205", 400},
      {"/api/history/games?limit=5x", 400},
      {"/api/history/games?limit=", 400},
      {"/api/history/games?limit=101", 400},
      {"/api/history/games?limit=0", 400},
      {"/api/history/games?limit=99999999999999999999", 400},
      {"/api/history/games?cursor=-1", 400},
      {"/api/history/games?cursor=1e0", 400},
      {"/api/history/games?limit=100", 200},
      {"/api/history/games?cursor=0&limit=1", 200},
      {"/api/config/app-update?currentVersionCode=1e3", 400},
      {"/api/config/app-update?currentVersionCode=-1", 400},
      {"/api/config/app-update?currentVersionCode=4294967297", 400},
      {"/api/config/app-update?currentVersionCode=1", 200},
  };
  for (const auto& q : queries) EXPECT_EQ(Get(q.target, token).status, q.status) << q.target;
  EXPECT_EQ(Get("/api/history/games?limit=1e3", token).body["message"],
            "Limit must be a whole number between 1 and 100");
}

// Malformed input is refused with a message naming the problem, and a refused request must not be
// applied in part.
TEST_F(DevBackendTest, WrongTypesDuplicatedMembersAndNonUtf8QueriesAreRefused) {
  std::string token = GuestLogin("strict-device")["tokens"]["accessToken"];
  // Bodies are raw text so that they can hold repeated members and broken bytes; a null body means
  // a request without one. The bad UTF-8 covers a byte that is not allowed at all (FF), a lead
  // byte without its continuation (C3 28), a character cut short (E2 82) and a lone continuation
  // byte (80).
  struct Case {
    const char* method;
    const char* path;
    const char* body;
    const char* message;
  } cases[] = {
      {"PATCH", "/api/profile", R"({"displayName":123})", "displayName must be a string"},
      {"PATCH", "/api/profile", R"({"displayName":"A","language":["en"]})",
       "language must be a string"},
      {"POST", "/api/referrals/bind", R"({"referralCode":12345})", "referralCode must be a string"},
      {"POST", "/api/wallet/demo-credit", R"({"amount":1,"amount":99999})",
       "Request body names a member more than once"},
      {"POST", "/api/wallet/withdrawals",
       R"({"amount":1,"accountNumber":"1","ifscCode":"I","ifscCode":"J"})",
       "Request body names a member more than once"},
      {"POST", "/api/wallet/withdrawals", R"({"amount":1,"accountNumber":1,"ifscCode":"I"})",
       "accountNumber must be a string"},
      {"POST", "/api/wallet/withdrawals",
       R"({"amount":1,"accountNumber":"1","ifscCode":"I","mobileNumber":9})",
       "mobileNumber must be a string"},
      {"POST", "/api/auth/login",
       R"({"provider":"guest","device":{"deviceId":"a","deviceId":"strict-device"}})",
       "Request body names a member more than once"},
      {"POST", "/api/auth/login", R"({"provider":"guest","device":"strict-device"})",
       "device must be an object"},
      {"POST", "/api/auth/refresh", R"({"refreshToken":true})", "refreshToken must be a string"},
      {"POST", "/api/wallet/demo-credit", R"({"amount":5} {"amount":5})",
       "Request body must be a JSON object"},
      {"POST", "/api/wallet/demo-credit", "{\"amount\":5,\"note\":\"\xff\"}",
       "Request body must be a JSON object"},
      {"POST", "/api/rewards/vip/claim", R"({"level":0,"period":7})", "period must be a string"},
      {"GET", "/api/config/app-update?currentVersionCode=1&currentVersionName=%FF", nullptr,
       "Query parameter currentVersionName must be UTF-8 text"},
      {"GET", "/api/config/app-update?currentVersionCode=1&platform=%C3%28", nullptr,
       "Query parameter platform must be UTF-8 text"},
      {"GET", "/api/inbox?filter=%E2%82", nullptr, "Query parameter filter must be UTF-8 text"},
      {"GET", "/api/history/games?game=%80", nullptr, "Query parameter game must be UTF-8 text"},
      {"GET", "/api/history/games?limit=1&limit=100", nullptr,
       "Query parameter limit is given more than once"},
      {"GET", "/api/history/withdrawals/%FF", nullptr, "Path must be UTF-8 text"},
  };
  for (const auto& c : cases) {
    // A null pointer must not reach std::string, so it becomes an empty optional and Raw sends
    // neither a body nor a Content-Type. The failure text guards against null for the same reason.
    Answer answer =
        Raw(c.method, c.path, c.body ? std::optional<std::string>(c.body) : std::nullopt, token);
    EXPECT_EQ(answer.status, 400) << c.path << " " << (c.body ? c.body : "");
    EXPECT_EQ(answer.body, (json{{"message", c.message}}))
        << c.path << " " << (c.body ? c.body : "");
  }
  // Nothing was changed by a refused request.
  json wallet = Get("/api/wallet/balance", token).body;
  EXPECT_EQ(wallet["cashBalance"], 100.0);
  EXPECT_EQ(wallet["reservedBalance"], 0.0);
  // One refused request held a valid displayName "A" beside a mistyped language; the valid half
  // must not have been saved.
  EXPECT_NE(Get("/api/profile", token).body["displayName"], "A");
  // The bind with a numeric code has not used up the player's one chance to enter a code.
  EXPECT_TRUE(Get("/api/referrals/status", token).body["canEnterCode"].get<bool>());
  // Valid text, null for an absent member and escapes still pass.
  EXPECT_EQ(Raw("GET", "/api/config/app-update?currentVersionCode=1&currentVersionName=%E2%82%AC",
                std::nullopt, token)
                .body["currentVersionName"],
            "\u20ac");
  // In the raw string the escape reaches the backend as six characters for its JSON parser to
  // decode, while in the expected value the compiler has already turned it into the letter.
  EXPECT_EQ(Raw("PATCH", "/api/profile", R"({"displayName":"Caf\u00e9","email":null})", token)
                .body["displayName"],
            "Caf\u00e9");
  // The older routes refuse in their own form.
  Answer legacy = Raw("POST", "/api/mervalo/guest", R"({"deviceId":5})");
  EXPECT_EQ(legacy.status, 400);
  EXPECT_EQ(legacy.body, (json{{"error", "deviceId must be a string"}}));
}

// Binding an empty code is how a player declines: it succeeds, closes the slot for good and
// credits nobody.
TEST_F(DevBackendTest, AnEmptyReferralBindLocksTheSlotWithoutAReferrer) {
  json alice = GuestLogin("alice-skip"), bob = GuestLogin("bob-skip");
  std::string aliceToken = alice["tokens"]["accessToken"], bobToken = bob["tokens"]["accessToken"];
  std::string aliceCode = Get("/api/referrals/status", aliceToken).body["referralCode"];

  Answer skipped = Post("/api/referrals/bind", {{"referralCode", ""}}, bobToken);
  ASSERT_EQ(skipped.status, 200);
  EXPECT_TRUE(skipped.body["isLocked"].get<bool>());
  EXPECT_FALSE(skipped.body["canEnterCode"].get<bool>());
  EXPECT_TRUE(skipped.body["enteredCode"].is_null());
  EXPECT_TRUE(skipped.body["referrerCode"].is_null());
  // The status route must report the same state that the bind returned.
  EXPECT_EQ(Get("/api/referrals/status", bobToken).body, skipped.body);
  // Once the slot is locked, a real code and a blank one are refused alike with 409.
  EXPECT_EQ(Post("/api/referrals/bind", {{"referralCode", aliceCode}}, bobToken).status, 409);
  EXPECT_EQ(Post("/api/referrals/bind", {{"referralCode", " "}}, bobToken).status, 409);
  EXPECT_EQ(Get("/api/referrals/history", aliceToken).body["summary"]["totalReferred"], 0);
  // No code was used on Bob's device: another account there may still enter one.
  json carol = GuestLogin("carol-skip");
  EXPECT_TRUE(Get("/api/referrals/status", carol["tokens"]["accessToken"])
                  .body["canEnterCode"]
                  .get<bool>());
}

// A code must match, works for one login and stops working after too many wrong guesses.
TEST_F(DevBackendTest, PhoneLoginNeedsTheCodeItWasSent) {
  EXPECT_EQ(Post("/api/auth/phone/request-otp", {{"phoneNumber", "12ab"}}).body["message"],
            "Phone invalid");
  Answer otp =
      Post("/api/auth/phone/request-otp", {{"phoneNumber", "+919876543210"}, {"device", nullptr}});
  ASSERT_EQ(otp.status, 200);
  EXPECT_TRUE(otp.body["isNewUserCandidate"].get<bool>());
  EXPECT_TRUE(otp.body["canEnterReferralCode"].get<bool>());
  // The answer carries the code itself, so the test can log in without receiving a text message.
  std::string code = otp.body["otpCode"];
  json login = {{"provider", "phone"},
                {"phoneNumber", "+919876543210"},
                {"verificationCode", "000000x"},
                {"device", {{"deviceId", "d"}}}};
  // One wrong guess does not void the code, since the right one is accepted next.
  EXPECT_EQ(Post("/api/auth/login", login).status, 400);
  login["verificationCode"] = code;
  Answer ok = Post("/api/auth/login", login);
  ASSERT_EQ(ok.status, 200);
  EXPECT_TRUE(ok.body["isNewUser"].get<bool>());
  EXPECT_EQ(Post("/api/auth/login", login).status, 400);  // a code is used once

  // Five wrong guesses void the code: the right one no longer works.
  code = Post("/api/auth/phone/request-otp", {{"phoneNumber", "+919876543210"}}).body["otpCode"];
  // Picks a guess that is sure to be wrong: if the code happens to be 000000, it uses 111111
  // instead.
  login["verificationCode"] = code == "000000" ? "111111" : "000000";
  for (int attempt = 0; attempt < 5; ++attempt)
    EXPECT_EQ(Post("/api/auth/login", login).status, 400);
  login["verificationCode"] = code;
  EXPECT_EQ(Post("/api/auth/login", login).status, 400);
}

// A player can bind one other player's code, and a device on which a code was used blocks further
// accounts there.
TEST_F(DevBackendTest, ReferralCodeBindsOnceAndLocks) {
  json alice = GuestLogin("alice-device"), bob = GuestLogin("bob-device");
  std::string aliceToken = alice["tokens"]["accessToken"], bobToken = bob["tokens"]["accessToken"];
  std::string aliceCode = Get("/api/referrals/status", aliceToken).body["referralCode"];

  // A player's own code gets 400 and an unknown code 404. Neither refusal locks the slot, as Bob's
  // bind right after still succeeds.
  EXPECT_EQ(Post("/api/referrals/bind", {{"referralCode", aliceCode}}, aliceToken).status, 400);
  EXPECT_EQ(Post("/api/referrals/bind", {{"referralCode", "NOPE"}}, bobToken).status, 404);
  Answer bound = Post("/api/referrals/bind", {{"referralCode", aliceCode}}, bobToken);
  ASSERT_EQ(bound.status, 200);
  EXPECT_TRUE(bound.body["isLocked"].get<bool>());
  EXPECT_FALSE(bound.body["canEnterCode"].get<bool>());
  EXPECT_EQ(bound.body["enteredCode"], aliceCode);
  EXPECT_EQ(Post("/api/referrals/bind", {{"referralCode", aliceCode}}, bobToken).status, 409);
  Answer history = Get("/api/referrals/history", aliceToken);
  EXPECT_EQ(history.body["summary"]["totalReferred"], 1);
  EXPECT_EQ(history.body["items"][0]["playerId"], bob["playerId"]);

  // Another account on Bob's device is told up front that it cannot enter a code.
  std::string code =
      Post("/api/auth/phone/request-otp", {{"phoneNumber", "+919800000001"}}).body["otpCode"];
  // A phone login with a new number creates a separate account, although it comes from the device
  // Bob used.
  json phone = Post("/api/auth/login", {{"provider", "phone"},
                                        {"phoneNumber", "+919800000001"},
                                        {"verificationCode", code},
                                        {"device", {{"deviceId", "bob-device"}}}})
                   .body;
  Answer status = Get("/api/referrals/status", phone["tokens"]["accessToken"]);
  // The lock belongs to the account that bound a code, so this one is not locked. It is blocked by
  // its device, and lockReason says so.
  EXPECT_FALSE(status.body["canEnterCode"].get<bool>());
  EXPECT_FALSE(status.body["isLocked"].get<bool>());
  EXPECT_EQ(status.body["lockReason"], "This device has already used a referral code");
}

// A claimed reward is refused with 409 until its period has passed, then it can be claimed again.
TEST_F(DevBackendTest, VipRewardsOpenAgainOnePeriodAfterTheirClaim) {
  json login = GuestLogin("vip-device");
  std::string token = login["tokens"]["accessToken"];
  json claim = {{"level", 0}, {"period", "daily"}};
  Answer first = Post("/api/rewards/vip/claim", claim, token);
  ASSERT_EQ(first.status, 200);
  json daily = first.body["vip"]["tiers"][0]["dailyClaim"];
  EXPECT_FALSE(daily["claimable"].get<bool>());
  EXPECT_TRUE(daily["nextClaimAt"].is_string());
  EXPECT_EQ(Post("/api/rewards/vip/claim", claim, token).status, 409);

  // Moves the claim back by 86400 seconds instead of moving the clock forward a day, which would
  // also expire the access token, whose lifetime is an hour.
  backend.state().With([&](devserver::BackendState& state) {
    state.FindPlayer(login["playerId"])->vipClaims["0:daily"] -= 24 * 60 * 60;
    return 0;
  });
  daily = Get("/api/rewards/vip", token).body["tiers"][0]["dailyClaim"];
  EXPECT_TRUE(daily["claimable"].get<bool>());
  EXPECT_TRUE(daily["nextClaimAt"].is_null());
  EXPECT_EQ(Post("/api/rewards/vip/claim", claim, token).status, 200);
}

// Uses the client directly because these pages are HTML, and Raw would fail trying to parse them
// as JSON.
TEST_F(DevBackendTest, LegalPagesAreServed) {
  for (const char* path : {"/legal/terms.html", "/legal/privacy.html"}) {
    platform::HttpResponse page = client.Run(client.Get(path));
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_NE(page.body.find("<h1>Mervalo "), std::string::npos) << path;
  }
}

// Follows one new player's money through a withdrawal, a help request, the history pages and an
// inbox claim.
TEST_F(DevBackendTest, WalletWithdrawalsHistoryAndInboxClaims) {
  std::string token = GuestLogin("w-device")["tokens"]["accessToken"];
  json withdrawal = {{"amount", 500},
                     {"accountNumber", "1234"},
                     {"accountHolderName", "A"},
                     {"ifscCode", "IFSC0001"}};
  // 500 is more than the starting balance of 100, so the withdrawal is refused.
  EXPECT_EQ(Post("/api/wallet/withdrawals", withdrawal, token).body["message"],
            "Insufficient withdrawable balance");
  withdrawal["amount"] = 40;
  Answer made = Post("/api/wallet/withdrawals", withdrawal, token);
  ASSERT_EQ(made.status, 200);
  // The amount leaves the cash balance when the withdrawal is made: 100 - 40 = 60.
  EXPECT_EQ(made.body["wallet"]["cashBalance"], 60.0);
  std::string withdrawId = made.body["withdrawId"];
  EXPECT_EQ(
      Post("/api/wallet/withdrawals/help", {{"withdrawId", withdrawId}, {"note", "late"}}, token)
          .status,
      200);
  Answer detail = Get("/api/history/withdrawals/" + withdrawId, token);
  EXPECT_EQ(detail.body["helpRequestCount"], 1);
  EXPECT_EQ(detail.body["helpRequests"][0]["note"], "late");
  // A path that ends without an id is answered as not found.
  EXPECT_EQ(Get("/api/history/withdrawals/", token).status, 404);
  Answer page = Get("/api/history/games?limit=1", token);
  EXPECT_EQ(page.body["items"].size(), 1u);
  // The cursor from the first page leads to the last one, whose own nextCursor is null.
  // get<std::string>() throws if the first page had no cursor, which fails the test.
  EXPECT_EQ(Get("/api/history/games?cursor=" + page.body["nextCursor"].get<std::string>(), token)
                .body["nextCursor"],
            nullptr);

  Answer inbox = Get("/api/inbox?filter=claimable", token);
  ASSERT_EQ(inbox.body["items"].size(), 1u);
  std::string id = inbox.body["items"][0]["id"];
  // A claim needs no body; Call with a null pointer sends the POST without one.
  Answer claimed = Call("POST", "/api/inbox/" + id + "/claim", nullptr, token);
  EXPECT_EQ(claimed.body["claimedAmount"], 25);
  // The 25 claimed is added to a bonus of 20.
  EXPECT_EQ(claimed.body["wallet"]["bonusBalance"], 45.0);
  // An inbox item pays out once; a second claim is a conflict.
  EXPECT_EQ(Call("POST", "/api/inbox/" + id + "/claim", nullptr, token).status, 409);
  EXPECT_EQ(Get("/api/inbox?filter=bogus", token).status, 400);
}

// A script replaces a route's real answer for a set number of requests, after which the backend
// answers again.
TEST_F(DevBackendTest, ScriptsOverrideRoutesForAsManyRequestsAsAsked) {
  devserver::Script once = devserver::Script::Status(503, R"({"message":"Maintenance"})");
  // One request uses the script up, so the second GET below reaches the real route.
  once.times = 1;
  backend.server().SetScript("GET", "/api/config/bootstrap", once);
  EXPECT_EQ(Get("/api/config/bootstrap", "").status, 503);
  Answer real = Get("/api/config/bootstrap", "");
  EXPECT_EQ(real.status, 200);
  EXPECT_EQ(real.body["sessionWebSocketPath"], "/ws/session");
  // Scripted requests are recorded as well. This test makes no login, so the two GETs are the
  // whole count.
  ASSERT_EQ(backend.server().RequestCount(), 2u);
  // 35 characters cover the request line up to and including its carriage return.
  EXPECT_EQ(backend.server().Requests()[1].raw.substr(0, 35),
            "GET /api/config/bootstrap HTTP/1.1\r");
}

}  // namespace
