// MervaloApiClient against the development backend over real TLS on loopback.

#include <functional>
#include <map>
#include <optional>

#include "backend/api_test_support.h"
#include "base/errors.h"

namespace {

using apitest::ApiLoopbackTest;
using namespace Mervalo::Client::Auth;

// Device block that the login rows embed in their expected bodies. Bodies are compared as whole
// strings, so the field order counts as well as the values, and the id must match the "dev-1"
// which those rows pass in.
const std::string kDevice =
    R"({"deviceId":"dev-1","platform":"android","appVersion":"1.0.0","locale":"english"})";

// A derived fixture gives the request table a public way in: the row lambdas are not members, so
// they go through Run on the fixture they are handed.
class ApiCatalogueTest : public ApiLoopbackTest {
 public:
  // Accepts a task of whatever result type the operation has, which lets one table hold calls that
  // return different DTOs. The call has to be driven to its end here, because the recorded
  // requests are read right after it returns.
  template <class T>
  void Run(const ApiTask<T>& task) {
    FailureOf(task);  // the answer does not matter here, only what was sent
  }
};

// One expected request. The call receives the fixture, client and token as arguments because the
// table is built before the token exists. An absent body differs from an empty one: it also
// demands that Content-Type is missing.
struct Row {
  const char* operation;
  std::function<void(ApiCatalogueTest&, const MervaloApiClient&, const std::string& token)> call;
  const char* method;
  std::string target;
  bool sendsToken;
  std::optional<std::string> body;  // none: no body and no Content-Type
};

// Wraps one API expression in a lambda without captures, so the expression can name only t, api,
// tok and objects with static storage. Commas inside the call's parentheses are fine, but a
// top-level comma would split the macro argument. The cast of tok keeps operations without a token
// free of unused-parameter warnings.
#define CALL(expr)                                                               \
  [](ApiCatalogueTest& t, const MervaloApiClient& api, const std::string& tok) { \
    (void)tok;                                                                   \
    t.Run(expr);                                                                 \
  }

// Compares what the server received with the table, one operation at a time. The answers may be
// failures, such as for an unknown order id, without affecting the result.
TEST_F(ApiCatalogueTest, EveryOperationSendsItsMethodPathHeadersAndBody) {
  WithdrawalRequestDto withdrawal;
  withdrawal.amount = 25;
  withdrawal.accountNumber = "000123";
  withdrawal.ifscCode = "MERV0001";
  // Static because the lambdas made by CALL capture nothing and could not name an automatic local.
  // The same holds for the other request DTOs below. Fields left unset show up in the expected
  // JSON as null, or as 0 for the amount of the help request.
  static WithdrawalRequestDto sWithdrawal = withdrawal;
  static WithdrawalHelpRequestDto sHelp = [] {
    WithdrawalHelpRequestDto help;
    help.withdrawId = "WD1";
    // The quotes inside the note check JSON escaping: the body must carry them as \" within the
    // string.
    help.note = "late \"again\"";
    return help;
  }();
  static RechargeHelpRequestDto sRecharge = [] {
    RechargeHelpRequestDto help;
    help.rechargeId = "RC1";
    help.payerName = "Ann";
    return help;
  }();
  static UpdateProfileRequestDto sProfile = [] {
    UpdateProfileRequestDto edit;
    edit.displayName = "Ann \u00e9";
    edit.language = "en";
    return edit;
  }();

  // The arguments are chosen to exercise the path rules. For the app update, " Android " is
  // trimmed and lowered to android, -5 is raised to 0, and the inner space of the version becomes
  // a plus sign. The cursor "a b/c" becomes a+b%2fc, a limit of 0 is left out, and so is a blank
  // cursor or filter. Ids are escaped as one segment, so "../wallet/demo-credit?" turns into
  // ..%2fwallet%2fdemo-credit%3f and cannot leave the inbox path. Empty braces in the last column
  // mean no body.
  const std::vector<Row> rows = {
      {"GetBootstrapAsync",
       CALL(api.GetBootstrapAsync()),
       "GET",
       "/api/config/bootstrap",
       false,
       {}},
      {"GetAppUpdateAsync",
       CALL(api.GetAppUpdateAsync(" Android ", -5, " 1.2.0 (beta) ")),
       "GET",
       "/api/config/"
       "app-update?platform=android&currentVersionCode=0&currentVersionName=1.2.0+(beta)",
       false,
       {}},
      {"LoginAsGuestAsync", CALL(api.LoginAsGuestAsync("dev-1")), "POST", "/api/auth/login", false,
       R"({"provider":"guest","device":)" + kDevice + "}"},
      {"RequestPhoneLoginOtpAsync", CALL(api.RequestPhoneLoginOtpAsync("+919876543210", "dev-1")),
       "POST", "/api/auth/phone/request-otp", false,
       R"({"phoneNumber":"+919876543210","device":)" + kDevice + "}"},
      {"RequestPhoneLoginOtpAsync blank device",
       CALL(api.RequestPhoneLoginOtpAsync("+919876543210", " ")), "POST",
       "/api/auth/phone/request-otp", false, R"({"phoneNumber":"+919876543210","device":null})"},
      {"LoginWithPhoneOtpAsync",
       CALL(api.LoginWithPhoneOtpAsync("dev-1", "+919876543210", "123456")), "POST",
       "/api/auth/login", false,
       R"({"provider":"phone","phoneNumber":"+919876543210","verificationCode":"123456","device":)" +
           kDevice + "}"},
      {"RefreshAsync", CALL(api.RefreshAsync("dev-1", "rt_x")), "POST", "/api/auth/refresh", false,
       R"({"refreshToken":"rt_x","deviceId":"dev-1"})"},
      {"GetProfileAsync", CALL(api.GetProfileAsync(tok)), "GET", "/api/profile", true, {}},
      {"GetProfileSummaryAsync",
       CALL(api.GetProfileSummaryAsync(tok)),
       "GET",
       "/api/profile/summary",
       true,
       {}},
      {"UpdateProfileAsync", CALL(api.UpdateProfileAsync(tok, sProfile)), "PATCH", "/api/profile",
       true,
       "{\"displayName\":\"Ann "
       "\xc3\xa9\",\"fullName\":null,\"email\":null,\"avatarUrl\":null,\"language\":\"en\"}"},
      {"RequestMobileOtpAsync", CALL(api.RequestMobileOtpAsync(tok, "9876543210")), "POST",
       "/api/profile/mobile/request-otp", true, R"({"mobileNumber":"9876543210"})"},
      {"VerifyMobileOtpAsync", CALL(api.VerifyMobileOtpAsync(tok, "9876543210", "111111")), "POST",
       "/api/profile/mobile/verify", true, R"({"mobileNumber":"9876543210","otpCode":"111111"})"},
      {"GetReferralShareAsync",
       CALL(api.GetReferralShareAsync(tok)),
       "GET",
       "/api/referrals/share",
       true,
       {}},
      {"GetReferralStatusAsync",
       CALL(api.GetReferralStatusAsync(tok)),
       "GET",
       "/api/referrals/status",
       true,
       {}},
      {"GetReferralHistoryAsync",
       CALL(api.GetReferralHistoryAsync(tok)),
       "GET",
       "/api/referrals/history",
       true,
       {}},
      {"BindReferralAsync", CALL(api.BindReferralAsync(tok, "MVABC")), "POST",
       "/api/referrals/bind", true, R"({"referralCode":"MVABC"})"},
      {"GetLobbyAsync", CALL(api.GetLobbyAsync(tok)), "GET", "/api/lobby", true, {}},
      {"GetWalletBalanceAsync",
       CALL(api.GetWalletBalanceAsync(tok)),
       "GET",
       "/api/wallet/balance",
       true,
       {}},
      {"GetRechargeHistoryAsync",
       CALL(api.GetRechargeHistoryAsync(tok, "a b/c", 20)),
       "GET",
       "/api/history/recharges?cursor=a+b%2fc&limit=20",
       true,
       {}},
      {"GetRechargeHistoryItemAsync",
       CALL(api.GetRechargeHistoryItemAsync(tok, "RC 1/2")),
       "GET",
       "/api/history/recharges/RC+1%2f2",
       true,
       {}},
      {"GetWithdrawalHistoryAsync",
       CALL(api.GetWithdrawalHistoryAsync(tok, std::nullopt, 0)),
       "GET",
       "/api/history/withdrawals",
       true,
       {}},
      {"GetWithdrawalHistoryItemAsync",
       CALL(api.GetWithdrawalHistoryItemAsync(tok, std::nullopt)),
       "GET",
       "/api/history/withdrawals/",
       true,
       {}},
      {"GetSupportHistoryAsync",
       CALL(api.GetSupportHistoryAsync(tok, " ", 5)),
       "GET",
       "/api/history/support?limit=5",
       true,
       {}},
      {"GetGameHistoryAsync",
       CALL(api.GetGameHistoryAsync(tok, "teen patti", "c1", 3)),
       "GET",
       "/api/history/games?game=teen+patti&cursor=c1&limit=3",
       true,
       {}},
      {"SubmitWithdrawalRequestAsync", CALL(api.SubmitWithdrawalRequestAsync(tok, sWithdrawal)),
       "POST", "/api/wallet/withdrawals", true,
       R"({"amount":25,"accountNumber":"000123","accountHolderName":null,"ifscCode":"MERV0001","mobileNumber":null})"},
      {"SubmitWithdrawalHelpAsync", CALL(api.SubmitWithdrawalHelpAsync(tok, sHelp)), "POST",
       "/api/wallet/withdrawals/help", true,
       R"({"requestId":null,"withdrawId":"WD1","amount":0,"accountNumber":null,"ifscCode":null,"status":null,)"
       R"("createdAt":null,"note":"late \"again\"","screenshotFileName":null,"screenshotBase64":null})"},
      {"SubmitRechargeHelpAsync", CALL(api.SubmitRechargeHelpAsync(tok, sRecharge)), "POST",
       "/api/wallet/recharges/help", true,
       R"({"rechargeId":"RC1","submittedTransactionId":null,"payerName":"Ann","note":null,)"
       R"("screenshotFileName":null,"screenshotBase64":null})"},
      {"GetBonusConverterAsync",
       CALL(api.GetBonusConverterAsync(tok)),
       "GET",
       "/api/wallet/bonus-converter",
       true,
       {}},
      {"CollectBonusConverterAsync",
       CALL(api.CollectBonusConverterAsync(tok)),
       "POST",
       "/api/wallet/bonus-converter/collect",
       true,
       {}},
      {"AddDemoCashAsync", CALL(api.AddDemoCashAsync(tok, 50, "test")), "POST",
       "/api/wallet/demo-credit", true, R"({"amount":50,"note":"test"})"},
      {"GetCashierAsync", CALL(api.GetCashierAsync(tok)), "GET", "/api/wallet/cashier", true, {}},
      {"CheckoutCashierAsync", CALL(api.CheckoutCashierAsync(tok, "starter-100", "upi")), "POST",
       "/api/wallet/cashier/checkout", true,
       R"({"productKey":"starter-100","paymentMethodKey":"upi"})"},
      {"CreateCashierPaymentSessionAsync",
       CALL(api.CreateCashierPaymentSessionAsync(tok, "classic-500", "card", std::nullopt)), "POST",
       "/api/wallet/cashier/session", true,
       R"({"productKey":"classic-500","paymentMethodKey":"card","note":null})"},
      {"GetCashierPaymentOrderAsync",
       CALL(api.GetCashierPaymentOrderAsync(tok, "o?1")),
       "GET",
       "/api/wallet/cashier/orders/o%3f1",
       true,
       {}},
      {"GetVipGiftOverviewAsync",
       CALL(api.GetVipGiftOverviewAsync(tok)),
       "GET",
       "/api/rewards/vip",
       true,
       {}},
      {"ClaimVipGiftAsync", CALL(api.ClaimVipGiftAsync(tok, 0, "daily")), "POST",
       "/api/rewards/vip/claim", true, R"({"level":0,"period":"daily"})"},
      {"GetInboxAsync",
       CALL(api.GetInboxAsync(tok, "unread")),
       "GET",
       "/api/inbox?filter=unread",
       true,
       {}},
      {"ReadInboxMessageAsync",
       CALL(api.ReadInboxMessageAsync(tok, "../wallet/demo-credit?", "all")),
       "PATCH",
       "/api/inbox/..%2fwallet%2fdemo-credit%3f/read?filter=all",
       true,
       {}},
      {"ReadAllInboxMessagesAsync",
       CALL(api.ReadAllInboxMessagesAsync(tok, " ")),
       "PATCH",
       "/api/inbox/read-all",
       true,
       {}},
      {"ClaimInboxMessageAsync",
       CALL(api.ClaimInboxMessageAsync(tok, "m 1", std::nullopt)),
       "POST",
       "/api/inbox/m+1/claim",
       true,
       {}},
      {"ClaimAllInboxMessagesAsync",
       CALL(api.ClaimAllInboxMessagesAsync(tok, "claimable")),
       "POST",
       "/api/inbox/claim-all?filter=claimable",
       true,
       {}},
  };

  // Obtained once and shared by the rows. Getting it involves traffic of its own, which the
  // clearing inside the loop keeps out of the first row's count.
  const std::string token = GuestToken();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.operation);
    // Must come before the call: the count below covers this row alone, and index 0 has to be this
    // row's request.
    backend.server().ClearRequests();
    row.call(*this, api, token);
    auto requests = backend.server().Requests();
    // Exactly one request also rules out a hidden retry or an extra login. It is an assertion
    // because the next line indexes the list.
    ASSERT_EQ(requests.size(), 1u);
    const devserver::Request& got = requests[0];
    EXPECT_EQ(got.method, row.method);
    EXPECT_EQ(got.target, row.target);
    // The client addresses the production host by name although the connection ends at the
    // loopback server, so the Host header carries that name together with the server's actual
    // port.
    EXPECT_EQ(got.Header("Host")->value, std::string(platform::ProductionHost()) + ":" +
                                             std::to_string(backend.server().Port()));
    ASSERT_NE(got.Header("Accept"), nullptr);
    EXPECT_EQ(got.Header("Accept")->value, "application/json");
    if (row.sendsToken) {
      // Asserted before the value is read, since Header yields a null pointer for a header that
      // was not sent.
      ASSERT_NE(got.Header("Authorization"), nullptr);
      EXPECT_EQ(got.Header("Authorization")->value, "Bearer " + token);
    } else {
      // Operations that take no token must not leak one left over from an earlier row on the same
      // client.
      EXPECT_EQ(got.Header("Authorization"), nullptr);
    }
    // An HTTP library such as libcurl can add Expect: 100-continue to a POST by itself, and
    // cookies could carry over between calls. Neither belongs in these requests.
    EXPECT_EQ(got.Header("Expect"), nullptr);
    EXPECT_EQ(got.Header("Cookie"), nullptr);
    // A POST alone does not imply a body: collecting the bonus converter or claiming an inbox
    // message sends neither Content-Type nor content, while the login rows must send both.
    if (row.body) {
      ASSERT_NE(got.Header("Content-Type"), nullptr);
      EXPECT_EQ(got.Header("Content-Type")->value, "application/json");
      EXPECT_EQ(got.body, *row.body);
    } else {
      EXPECT_EQ(got.Header("Content-Type"), nullptr);
      EXPECT_EQ(got.body, "");
    }
  }
}

// Each failure reads "Request to <path> failed: <status> <text>". The text is the message of the
// JSON answer when it has a usable one, else the status line.
TEST_F(ApiLoopbackTest, FailuresCarryPathStatusAndTheBestMessage) {
  auto& server = backend.server();
  server.SetScript(
      "GET", "/api/lobby",
      devserver::Script::With(
          {502, "<html><h1>Bad gateway</h1></html>", {{"Content-Type", "text/html"}}}));
  // The message consists of two spaces. Blank counts as missing, so the expected text is "HTTP/1.1
  // 403 Forbidden" and not an empty tail.
  server.SetScript("GET", "/api/referrals/status",
                   devserver::Script::Status(403, R"({"message":"  "})"));
  server.SetScript("GET", "/api/profile", devserver::Script::Stall());

  struct Case {
    std::string expected;
    long status;
    std::function<std::string()> run;
  };
  // A generic lambda, because the tasks below have different result types. It takes the task by
  // value, so each case can start its call and hand over the temporary in one expression.
  auto failure = [this](auto task) { return FailureOf(task); };
  // The first and last cases are refused by the backend's own logic: "12" is no valid phone number
  // and "rt_unknown" no issued refresh token. The middle two use the scripts above, where an HTML
  // body and a blank message both lead back to the status line.
  auto runs = std::vector<Case>{
      {"Request to /api/auth/phone/request-otp failed: 400 Phone invalid", 400,
       [&] { return failure(api.RequestPhoneLoginOtpAsync("12", "")); }},
      {"Request to /api/lobby failed: 502 HTTP/1.1 502 Bad Gateway", 502,
       [&] { return failure(api.GetLobbyAsync("t")); }},
      {"Request to /api/referrals/status failed: 403 HTTP/1.1 403 Forbidden", 403,
       [&] { return failure(api.GetReferralStatusAsync("t")); }},
      {"Request to /api/auth/refresh failed: 401 Refresh token is invalid or expired", 401,
       [&] { return failure(api.RefreshAsync("dev", "rt_unknown")); }},
  };
  // The requests start here and not while the table is built, so the cases run one after another.
  for (const auto& c : runs) EXPECT_EQ(c.run(), c.expected);

  // The fields carry what the saved-session restore decides on.
  auto refused = api.RefreshAsync("dev", "rt_unknown");
  Finish(refused);
  try {
    // Result rethrows the stored exception on a failed task, which gives access to the typed error
    // and its fields and not just its text.
    refused.Result();
    FAIL() << "refresh should fail";
  } catch (const platform::InvalidOperationError& error) {
    EXPECT_EQ(error.Status(), 401);
    EXPECT_EQ(error.Path(), "/api/auth/refresh");
  }

  // No answer within 12 seconds of the engine clock.
  auto stalled = api.GetProfileAsync("t");
  Finish(stalled, 0.05);
  // Status 0 means that no HTTP answer arrived. The path is still named, and the client's own
  // reason takes the place of a server message.
  EXPECT_EQ(FailureOf(stalled), "Request to /api/profile failed: 0 Request timeout");
  try {
    stalled.Result();
  } catch (const platform::InvalidOperationError& error) {
    EXPECT_EQ(error.Status(), 0);
  }
}

// A blank body and the JSON literal null both complete the task successfully with an empty
// optional, so callers must check has_value before reading. Content that is not JSON, or has the
// wrong shape, fails the task even though the status is 200.
TEST_F(ApiLoopbackTest, BlankAnswersAreNullAndBadJsonFailsWithTheReadersError) {
  auto& server = backend.server();
  server.SetScript("GET", "/api/config/bootstrap", devserver::Script::Status(200, " \r\n"));
  server.SetScript("GET", "/api/wallet/balance", devserver::Script::Status(204, ""));
  server.SetScript("GET", "/api/lobby", devserver::Script::Status(200, "<html>not json</html>"));
  // This is valid JSON, but an array where the reader needs an object, so it covers a different
  // refusal than the HTML answer does.
  server.SetScript("GET", "/api/rewards/vip", devserver::Script::Status(200, R"(["array"])"));
  server.SetScript("GET", "/api/referrals/share", devserver::Script::Status(200, "null"));

  auto bootstrap = api.GetBootstrapAsync();
  Finish(bootstrap);
  EXPECT_FALSE(bootstrap.Result().has_value());
  auto wallet = api.GetWalletBalanceAsync("t");
  Finish(wallet);
  EXPECT_FALSE(wallet.Result().has_value());
  auto share = api.GetReferralShareAsync("t");
  Finish(share);
  EXPECT_FALSE(share.Result().has_value());

  for (auto* path : {"lobby", "vip"}) {
    SCOPED_TRACE(path);
    // The two calls return tasks of different types, so the lambda reduces each to its exception
    // pointer. That pointer keeps the exception alive after the local task is gone.
    auto run = [&]() -> std::exception_ptr {
      if (std::string(path) == "lobby") {
        auto task = api.GetLobbyAsync("t");
        Finish(task);
        return task.Exception();
      }
      auto task = api.GetVipGiftOverviewAsync("t");
      Finish(task);
      return task.Exception();
    };
    std::exception_ptr error = run();
    // Rethrowing a null exception pointer is undefined, so a call that wrongly succeeded has to
    // stop the test here.
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), platform::JsonReaderError);
    // The check above would also accept a type derived from both errors. Rethrowing again with
    // InvalidOperationError as the first handler shows that code catching request failures does
    // not catch a parse failure. The last handler swallows the expected error.
    try {
      std::rethrow_exception(error);
    } catch (const platform::InvalidOperationError&) {
      ADD_FAILURE() << "not the invalid-operation error";
    } catch (...) {
    }
  }
}

// The four calls are all started before the first is waited for. Waiting for one may complete
// others as well, so Finish has to accept a task that is already done.
TEST_F(ApiLoopbackTest, OverlappingCallsEachGetTheirOwnAnswer) {
  std::string token = GuestToken();
  auto profile = api.GetProfileAsync(token);
  auto lobby = api.GetLobbyAsync(token);
  auto wallet = api.GetWalletBalanceAsync(token);
  auto status = api.GetReferralStatusAsync(token);
  Finish(profile);
  Finish(lobby);
  Finish(wallet);
  Finish(status);
  // Profile and wallet are separate answers for one token, so equal player ids tie both to the
  // same guest.
  EXPECT_EQ(profile.Result()->playerId, wallet.Result()->playerId);
  EXPECT_EQ(lobby.Result()->games->size(), 5u);
  EXPECT_FALSE(status.Result()->isLocked);
  EXPECT_TRUE(status.Result()->referralCode.has_value());
}

// Refreshing rotates the tokens: the first refresh token works once and yields a new access token,
// and its second use is refused with 401. A client therefore has to store the new pair after each
// refresh.
TEST_F(ApiLoopbackTest, GuestLoginRefreshAndRefusedRefreshEndToEnd) {
  auto login = api.LoginAsGuestAsync("dev-e2e");
  Finish(login);
  // Copied out of the task because the original tokens are needed twice more, once for the refresh
  // and once for the reuse.
  auto first = *login.Result();
  EXPECT_EQ(first.session->provider, "guest");
  EXPECT_EQ(first.session->deviceId, "dev-e2e");
  auto refreshed = api.RefreshAsync("dev-e2e", first.tokens->refreshToken);
  Finish(refreshed);
  // Asserted first, since reading the result of a failed task throws.
  ASSERT_TRUE(refreshed.IsCompletedSuccessfully());
  EXPECT_NE(refreshed.Result()->tokens->accessToken, first.tokens->accessToken);
  auto reused = api.RefreshAsync("dev-e2e", first.tokens->refreshToken);
  EXPECT_EQ(FailureOf(reused),
            "Request to /api/auth/refresh failed: 401 Refresh token is invalid or expired");
}

TEST_F(ApiLoopbackTest, AnUntrustedCertificateFailsTheCallAndSendsNothing) {
  devserver::Server stranger;  // its own CA, unknown to the client
  // Starting from the working settings changes nothing but the CA file, so the call still reaches
  // the backend and fails on the certificate, not on the address.
  platform::HttpSettings wrong = loop_.settings;
  wrong.caFile = stranger.CaFile();
  // Registered by address, so the object must live until the call has finished. The previous
  // settings are put back before it goes out of scope.
  const platform::HttpSettings* previous = platform::HttpSettings::SetCurrent(&wrong);
  auto login = api.LoginAsGuestAsync("dev-tls");
  EXPECT_EQ(FailureOf(login), "Request to /api/auth/login failed: 0 SSL certificate error");
  platform::HttpSettings::SetCurrent(previous);
  // Verification fails during the TLS handshake, before an HTTP request is written, so the device
  // id in the login body never reaches the server.
  EXPECT_EQ(backend.server().RequestCount(), 0u);
}

}  // namespace
