#pragma once
// MervaloReferralLinkState: the referral code a shared link brought in, kept in the preference
// store under "mervalo.pending-referral-code" until the referral code panel uses it.
//
// CaptureReferralCodeFromUrl reads the first query parameter named "ref", "referralCode" or
// "code" (names ignoring case) of an absolute URL; a non-blank value is stored trimmed and
// upper-cased (invariant rules) and the result is true. A blank value of the first matching
// parameter, a link without one, and text that is no absolute URL give false and leave a code
// pending from before untouched. GetPendingReferralCode answers "" when nothing is pending.
// Nothing here throws. Main thread only.

#include <string>
#include <string_view>

namespace Mervalo::Client::Auth {

class MervaloReferralLinkState final {
 public:
  static constexpr std::string_view PendingReferralCodeKey = "mervalo.pending-referral-code";

  MervaloReferralLinkState() = delete;

  static bool CaptureReferralCodeFromUrl(std::string_view url);
  static std::string GetPendingReferralCode();
  // A code that normalises to blank clears the pending code.
  static void SetPendingReferralCode(std::string_view referralCode);
  static void ClearPendingReferralCode();

  // Steps of the capture, public for the game code and tests.
  static std::string ExtractReferralCode(std::string_view url);
  static std::string ExtractReferralCodeFromQuery(std::string_view query);
  static std::string NormalizeReferralCode(std::string_view value);
};

}  // namespace Mervalo::Client::Auth
