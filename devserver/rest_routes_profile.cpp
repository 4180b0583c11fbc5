// Profile: read, summary, edit, and the mobile-number check by one-time code.

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {

// Registers the profile handlers. Those that capture `state` do so by reference, so it must
// outlive every call of them. Each edit checks its input first and writes to the player last, so a
// refused request changes nothing.
void AddProfileRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(server, "GET", "/api/profile", [&state](const Request&, Player& player) {
    return Response::Json(200, state.Profile(player));
  });

  state.AddPlayerRoute(server, "GET", "/api/profile/summary",
                       [&state](const Request&, Player& player) {
                         // The eligible balance is the plain cash amount, the same figure the
                         // withdrawal route compares a request with. Bonus money is not part of
                         // it.
                         return Response::Json(200, {{"profile", state.Profile(player)},
                                                     {"wallet", state.Wallet(player)},
                                                     {"vipLevel", player.deposited >= 500   ? 2
                                                                  : player.deposited >= 100 ? 1
                                                                                            : 0},
                                                     {"depositedAmount", player.deposited},
                                                     {"winningsAmount", player.winnings},
                                                     {"withdrawalEligibleBalance", player.cash}});
                       });

  state.AddPlayerRoute(server, "PATCH", "/api/profile",
                       [&state](const Request& request, Player& player) {
                         const JsonInput body = JsonInput::Body(request);
                         // Copies a field only when the body has its key. An absent key keeps the
                         // old value, while a key sent with empty text overwrites it, which is how
                         // an email can be cleared.
                         auto set = [&](const char* name, std::string& field) {
                           if (body.Has(name)) field = body.Text(name);
                         };
                         // The edits go into a copy, so that a failed check below leaves the
                         // stored player as it was, even if other fields in the same request were
                         // valid.
                         Player edited = player;
                         set("displayName", edited.displayName);
                         set("fullName", edited.fullName);
                         set("email", edited.email);
                         set("avatarUrl", edited.avatarUrl);
                         set("language", edited.language);
                         // The checks run on the merged copy, so they cover the stored value as
                         // well when the request does not send the field.
                         if (IsBlank(edited.displayName))
                           return Response::Error(400, "Display name cannot be empty");
                         // `size()` counts bytes, not letters. In UTF-8 a Devanagari letter takes
                         // three bytes, so eleven of them make 33 and are refused.
                         if (edited.displayName.size() > 32)
                           return Response::Error(400, "Display name is too long");
                         // An empty email is allowed. Otherwise the test is just for an '@'
                         // somewhere in the text.
                         if (!edited.email.empty() && edited.email.find('@') == std::string::npos) {
                           return Response::Error(400, "Email invalid");
                         }
                         edited.updatedAt = BackendState::TimeText();
                         // This replaces the whole record, so a change made directly to `player`
                         // after the copy was taken would be lost. `edited` must not be read after
                         // the move.
                         player = std::move(edited);
                         return Response::Json(200, state.Profile(player));
                       });

  state.AddPlayerRoute(server, "POST", "/api/profile/mobile/request-otp",
                       [&state](const Request& request, Player& player) {
                         const JsonInput body = JsonInput::Body(request);
                         std::string number = body.Text("mobileNumber");
                         // The plus sign is dropped only for the digit check; `number` keeps it.
                         // An empty number yields no digits and fails the length test below.
                         std::string digits = number.starts_with('+') ? number.substr(1) : number;
                         if (digits.size() < 10 || digits.size() > 15 ||
                             digits.find_first_not_of("0123456789") != std::string::npos) {
                           return Response::Error(400, "Mobile number invalid");
                         }
                         std::string code = state.NewDigits(6);
                         // There is room for one pending pair, so a new request replaces the
                         // earlier number and code.
                         player.pendingMobileOtp = {{number, code}};
                         return Response::Json(200, {{"mobileNumber", number},
                                                     {"otpCode", code},
                                                     {"expiresAt", BackendState::TimeText(300)},
                                                     {"resendAt", BackendState::TimeText(60)}});
                       });

  state.AddPlayerRoute(server, "POST", "/api/profile/mobile/verify",
                       [&state](const Request& request, Player& player) {
                         const JsonInput body = JsonInput::Body(request);
                         std::string number = body.Text("mobileNumber");
                         std::string code = body.Text("otpCode");
                         // The test for a pending pair must come first, because the other two
                         // dereference it. The number is compared as text, so one requested with a
                         // leading '+' must be sent with it again.
                         if (!player.pendingMobileOtp || player.pendingMobileOtp->first != number ||
                             player.pendingMobileOtp->second != code) {
                           return Response::Error(400, "Verification code is invalid");
                         }
                         // Clearing the pair makes the code work once; repeating the same request
                         // then gets the 400 above. The number is stored from the local copy, so
                         // it does not depend on the pair that was just cleared.
                         player.pendingMobileOtp.reset();
                         player.mobileNumber = number;
                         player.mobileVerified = true;
                         player.updatedAt = BackendState::TimeText();
                         return Response::Json(200, state.Profile(player));
                       });
}

}  // namespace devserver
