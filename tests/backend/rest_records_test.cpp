/*
 * Checks the JSON form of the REST records: defaults, key order, inherited members, and optional
 * parts that stay empty when an answer lacks them.
 */
#include <gtest/gtest.h>

#include "backend/dto/AllDtos.h"

namespace Mervalo::Client::Auth {
namespace {

using platform::Json::Read;
using platform::Json::Write;

TEST(RestRecords, NewRecordsStartAtTheirDefaults) {
  EXPECT_EQ(GuestLoginRequestPayload{}.provider, "guest");
  EXPECT_EQ(PhoneLoginRequestPayload{}.provider, "phone");
  // An unset optional is written as null, not left out, so the key is present in the request.
  EXPECT_EQ(Write(GuestLoginRequestPayload{}), R"({"provider":"guest","device":null})");
  EXPECT_EQ(
      Write(WithdrawalRequestDto{}),
      R"({"amount":0,"accountNumber":null,"accountHolderName":null,"ifscCode":null,"mobileNumber":null})");
  // The braces fill members by position, so reordering the record's fields would change both this
  // call and the written key order.
  EXPECT_EQ(Write(DeviceContextPayload{"d", "android", "1.0", "english"}),
            R"({"deviceId":"d","platform":"android","appVersion":"1.0","locale":"english"})");
}

TEST(RestRecords, DerivedRecordsReadTheirBaseMembersFirst) {
  // The unknown "extra" key must not make the read fail.
  auto bind = Read<BindReferralResponseDto>(
      R"({"referralCode":"MVX","canEnterCode":false,"isLocked":true,"lockReason":"done",)"
      R"("enteredCode":"MVA","referrerCode":"MVA","referrerDisplayName":"Ann","extra":1})");
  EXPECT_EQ(bind.referralCode, "MVX");
  EXPECT_TRUE(bind.isLocked);
  EXPECT_EQ(bind.referrerDisplayName, "Ann");

  WithdrawalHistoryDetailDto detail;
  detail.id = "1";
  detail.helpRequestCount = 2;
  detail.helpRequests = std::vector<WithdrawalHelpRequestSummaryDto>{{"h", "open", "n", "t"}};
  // Written and read back: base members such as id lead the text, and the list must survive the
  // round trip.
  std::string text = Write(detail);
  EXPECT_TRUE(text.starts_with(R"({"id":"1","userId":null)")) << text;
  EXPECT_NE(text.find(R"("helpRequestCount":2,"helpRequests":[{"id":"h")"), std::string::npos)
      << text;
  auto back = Read<WithdrawalHistoryDetailDto>(text);
  EXPECT_EQ(back.helpRequestCount, 2);
  ASSERT_TRUE(back.helpRequests.has_value());
  EXPECT_EQ((*back.helpRequests)[0].note, "n");
}

TEST(RestRecords, LoginAnswerWithoutTokensOrSessionLeavesThemNull) {
  auto login = Read<LoginResponseDto>(R"({"userId":"u","playerId":"p","isNewUser":true})");
  EXPECT_EQ(login.playerId, "p");
  EXPECT_TRUE(login.isNewUser);
  EXPECT_FALSE(login.tokens.has_value());
  EXPECT_FALSE(login.session.has_value());
  // The number 3 has no fraction yet must load into a floating-point member, and a missing profile
  // must not disturb the wallet beside it.
  auto summary =
      Read<PlayerProfileSummaryDto>(R"({"wallet":{"cashBalance":12.5},"depositedAmount":3})");
  EXPECT_FALSE(summary.profile.has_value());
  EXPECT_FLOAT_EQ(summary.wallet->cashBalance, 12.5f);
  EXPECT_FLOAT_EQ(summary.depositedAmount, 3.0f);
}

}  // namespace
}  // namespace Mervalo::Client::Auth
