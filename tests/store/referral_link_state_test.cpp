/*
 * Checks how a referral code gets from a link or a direct call into the preferences and back out.
 * The class under test is static, so each test installs a FakePrefs for it and can set or read the
 * raw entry directly. HasUnsavedChanges() after a change shows that the class saves by itself.
 */
#include "login/MervaloReferralLinkState.h"

#include <gtest/gtest.h>

#include "base/fake/fake_prefs.h"

namespace {

using Mervalo::Client::Auth::MervaloReferralLinkState;

class ReferralLinkStateTest : public ::testing::Test {
 protected:
  ReferralLinkStateTest() : usePrefs_(prefs_) {}
  platform::FakePrefs prefs_;
  platform::Prefs::Scoped usePrefs_;
};

TEST_F(ReferralLinkStateTest, CaptureFromLinks) {
  struct Case {
    const char* url;
    bool captured;
    std::string pending;  // after the capture, with "OLD" pending before
  };
  // In the accepted rows the value is percent-decoded, trimmed and upper-cased: "%20q1%20" becomes
  // " q1 " and then "Q1". A literal plus stays a plus, so "m%2Bn+1" gives "M+N+1".
  const Case cases[] = {
      {"app://open?ref=ab12", true, "AB12"},
      {"app://open?foo=1&Code=%20q1%20", true, "Q1"},
      {"app://open?a&&ref=z", true, "Z"},
      {"app://open?ref=a=b", true, "A=B"},
      {"app://open??ref=x", true, "X"},
      {"https://mervalo.example/invite?referralCode=m%2Bn+1#ref=no", true, "M+N+1"},
      {"app://open?%72ef=k", true, "K"},         // the key is decoded too
      {"app://open?ref=%zz", true, "%ZZ"},       // a malformed escape stays as written
      {"app://open?ref=&code=Z", false, "OLD"},  // the first matching key decides
      {"app://open?referral=Z", false, "OLD"},
      {"app://open#ref=Z", false, "OLD"},  // a fragment is no query
      {"app://open", false, "OLD"},
      {"not a uri ?ref=Z", false, "OLD"},
      {"/relative?ref=Z", false, "OLD"},
      {"", false, "OLD"},
      {"   ", false, "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    // "OLD" is put back and saved for each row, so a refused link must leave it alone and an
    // unsaved change afterwards comes from the capture.
    prefs_.SetString("mervalo.pending-referral-code", "OLD");
    prefs_.Save();
    EXPECT_EQ(MervaloReferralLinkState::CaptureReferralCodeFromUrl(c.url), c.captured);
    EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), c.pending);
    EXPECT_FALSE(prefs_.HasUnsavedChanges());
  }
}

TEST_F(ReferralLinkStateTest, PendingCodeSetGetAndClear) {
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "");
  MervaloReferralLinkState::SetPendingReferralCode("  tie9 ");
  EXPECT_EQ(prefs_.GetString("mervalo.pending-referral-code"), "TIE9");
  EXPECT_FALSE(prefs_.HasUnsavedChanges());

  // A stored entry is read back trimmed and upper-cased.
  prefs_.SetString("mervalo.pending-referral-code", " ab ");
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "AB");

  // A code that is blank after trimming removes the entry instead of storing an empty one.
  MervaloReferralLinkState::SetPendingReferralCode(" \t");
  EXPECT_FALSE(prefs_.HasKey("mervalo.pending-referral-code"));
  EXPECT_FALSE(prefs_.HasUnsavedChanges());

  MervaloReferralLinkState::SetPendingReferralCode("x");
  MervaloReferralLinkState::ClearPendingReferralCode();
  EXPECT_FALSE(prefs_.HasKey("mervalo.pending-referral-code"));
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "");
}

}  // namespace
