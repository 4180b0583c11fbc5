// Referrals: the player's share text, status, history and the one-time bind of a code (an empty
// code locks the slot without a referrer).

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {

// Registers the referral handlers. `state` is captured by reference and must outlive them. Binding
// is the one route here that changes data, and it can touch two players: the caller and the
// referrer.
void AddReferralRoutes(Server& server, BackendState& state) {
  state.AddPlayerRoute(
      server, "GET", "/api/referrals/share", [&state](const Request&, Player& player) {
        // The code is appended to the base address, so a code "ABC" gives a link ending in
        // "/r/ABC". The same string is used in both the link field and the message.
        std::string url = state.BaseUrl() + "/r/" + player.referralCode;
        return Response::Json(200, {{"referralCode", player.referralCode},
                                    {"shareUrl", url},
                                    {"shareMessage", "Play with me on Mervalo! Use my code " +
                                                         player.referralCode + ": " + url}});
      });

  state.AddPlayerRoute(server, "GET", "/api/referrals/status",
                       [&state](const Request&, Player& player) {
                         return Response::Json(200, state.ReferralStatus(player));
                       });

  state.AddPlayerRoute(server, "GET", "/api/referrals/history", [](const Request&, Player& player) {
    int rewarded = 0;
    // `value` falls back to an empty string when an entry has no status, so such an entry counts
    // in the total but not as rewarded. With three entries of which two are "rewarded", the
    // summary is 3 and 2.
    for (const auto& entry : player.referralHistory)
      rewarded += entry.value("status", "") == "rewarded" ? 1 : 0;
    return Response::Json(
        200, {{"items", player.referralHistory},
              {"summary",
               {{"totalReferred", player.referralHistory.size()}, {"rewardedCount", rewarded}}}});
  });

  state.AddPlayerRoute(
      server, "POST", "/api/referrals/bind", [&state](const Request& request, Player& player) {
        const std::string code = JsonInput::Body(request).Text("referralCode");
        // Two marks are needed because a skip leaves `enteredCode` empty. Either one closes the
        // slot for good in this handler, so this test comes before all others.
        if (!player.enteredCode.empty() || player.referralSkipped)
          return Response::Error(409, "Referral code already applied");
        if (IsBlank(code)) {
          // Skipping locks the slot without a referrer; the device may still bind elsewhere.
          player.referralSkipped = true;
          return Response::Json(200, state.ReferralStatus(player));
        }
        // This comes after the skip, so a player on a locked device can still skip. An empty
        // device id is neither looked up nor stored, as it would otherwise act as one key shared
        // by all players without an id.
        if (!player.deviceId.empty() && state.lockedDevices.count(player.deviceId)) {
          return Response::Error(409, "This device has already used a referral code");
        }
        if (code == player.referralCode)
          return Response::Error(400, "You cannot use your own referral code");
        // The lookup precedes every write below, so an unknown code leaves the slot open for
        // another try.
        Player* referrer = state.FindPlayerByReferralCode(code);
        if (!referrer) return Response::Error(404, "Referral code not found");
        // The text as sent is kept apart from the code and name read from the referrer's record.
        // The name is stored at bind time.
        player.enteredCode = code;
        player.referrerCode = referrer->referralCode;
        player.referrerDisplayName = referrer->displayName;
        if (!player.deviceId.empty()) state.lockedDevices[player.deviceId] = true;
        referrer->referralHistory.push_back({{"playerId", player.playerId},
                                             {"displayName", player.displayName},
                                             {"joinedAt", player.createdAt},
                                             {"status", "rewarded"},
                                             {"rewardAmount", 50},
                                             {"rewardedAt", BackendState::TimeText()}});
        // The amount must equal the "rewardAmount" written in the history entry above; the two
        // literals have to be changed together.
        referrer->bonus += 50;
        return Response::Json(200, state.ReferralStatus(player));
      });
}

}  // namespace devserver
