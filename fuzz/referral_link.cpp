// Fuzzes the referral code read from a shared link: URL parsing, query splitting and percent
// decoding. Nothing may crash; a code found is trimmed, upper-cased and not blank.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/text.h"
#include "login/MervaloReferralLinkState.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using Mervalo::Client::Auth::MervaloReferralLinkState;
  namespace Text = platform::Text;
  const std::string url(reinterpret_cast<const char*>(data), size);
  for (const std::string& code : {MervaloReferralLinkState::ExtractReferralCode(url),
                                  MervaloReferralLinkState::ExtractReferralCodeFromQuery(url)}) {
    if (code.empty()) continue;
    if (Text::IsBlank(code) || Text::Trim(code) != code || Text::ToUpperInvariant(code) != code)
      std::abort();
  }
  return 0;
}
