/*
 * Finds a referral code in a link and keeps one pending code in the preference store. A capture
 * passes the URL through absolute-URL parsing, the query scan and normalising before the setter
 * stores the result. Storing and clearing both save at once, so neither waits for a later save.
 */
#include "login/MervaloReferralLinkState.h"

#include "base/prefs.h"
#include "base/text.h"

namespace Mervalo::Client::Auth {

using platform::Prefs;
namespace Text = platform::Text;

bool MervaloReferralLinkState::CaptureReferralCodeFromUrl(std::string_view url) {
  const std::string code = ExtractReferralCode(url);
  if (Text::IsBlank(code)) return false;
  SetPendingReferralCode(code);
  return true;
}

std::string MervaloReferralLinkState::GetPendingReferralCode() {
  // Normalised again on reading, so a stored value with spaces or small letters still comes out in
  // the form the setter writes.
  return Text::ToUpperInvariant(Text::Trim(Prefs::Current().GetString(PendingReferralCodeKey)));
}

void MervaloReferralLinkState::SetPendingReferralCode(std::string_view referralCode) {
  const std::string code = NormalizeReferralCode(referralCode);
  if (Text::IsBlank(code)) {
    ClearPendingReferralCode();
    return;
  }
  Prefs& prefs = Prefs::Current();
  prefs.SetString(PendingReferralCodeKey, code);
  prefs.Save();
}

void MervaloReferralLinkState::ClearPendingReferralCode() {
  Prefs& prefs = Prefs::Current();
  prefs.DeleteKey(PendingReferralCodeKey);
  prefs.Save();
}

std::string MervaloReferralLinkState::ExtractReferralCode(std::string_view url) {
  if (Text::IsBlank(url)) return "";
  const auto parts = Text::ParseAbsoluteUrl(url);
  if (!parts) return "";
  return ExtractReferralCodeFromQuery(parts->query);
}

// Pairs are split before percent-decoding, so an encoded "&" or "=" stays inside its value. For
// example, "?x=1&REF=%20ab12" skips x, matches REF and gives "AB12".
std::string MervaloReferralLinkState::ExtractReferralCodeFromQuery(std::string_view query) {
  if (Text::IsBlank(query)) return "";
  while (!query.empty() && query.front() == '?') query.remove_prefix(1);
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    // A piece without "=" is passed over even when its text is "ref", and the scan goes on.
    if (eq == std::string_view::npos) continue;
    const std::string key = Text::Trim(Text::PercentDecode(piece.substr(0, eq)));
    if (Text::EqualsIgnoreCase(key, "ref") || Text::EqualsIgnoreCase(key, "referralCode") ||
        Text::EqualsIgnoreCase(key, "code")) {
      // Only the first "=" separates name and value: "code=a=b" gives "A=B".
      return NormalizeReferralCode(Text::PercentDecode(piece.substr(eq + 1)));
    }
  }
  return "";
}

std::string MervaloReferralLinkState::NormalizeReferralCode(std::string_view value) {
  if (Text::IsBlank(value)) return "";
  return Text::ToUpperInvariant(Text::Trim(value));
}

}  // namespace Mervalo::Client::Auth
