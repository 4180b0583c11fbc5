// Sign-in: guest and phone logins, the phone one-time code and the token refresh.

#include <algorithm>

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {
namespace {

// Registers the sign-in routes, which turn a device id, a phone code or a refresh token into a
// login answer. Phone sign-in takes two calls that share state.phoneOtps: request-otp stores a
// code under the phone text as sent, and login looks it up by that same text, so a number sent
// with '+' and without it are two entries. Login finds the player first and creates one when
// nothing matches. Both login branches end in state.IssueLogin.
bool IsPhoneNumber(const std::string& phone) {
  // One leading '+' is dropped before the length is counted: "+1234567890" has ten digits and
  // passes, "+123456789" has nine and fails.
  std::string digits = phone.starts_with('+') ? phone.substr(1) : phone;
  return digits.size() >= 10 && digits.size() <= 15 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Login and request-otp nest the id under "device"; the refresh route reads a top-level "deviceId"
// instead.
std::string DeviceId(const JsonInput& body) { return body.Object("device").Text("deviceId"); }

}  // namespace

// The handlers keep a reference to `state`, so it must outlive the server's routes.
void AddAuthRoutes(Server& server, BackendState& state) {
  state.AddRoute(server, "POST", "/api/auth/login", [&state](const Request& request) {
    const JsonInput body = JsonInput::Body(request);
    const std::string provider = body.Text("provider");
    const std::string deviceId = DeviceId(body);
    const std::string phone = body.Text("phoneNumber");
    const std::string code = body.Text("verificationCode");
    if (provider == "guest") {
      if (IsBlank(deviceId)) return Response::Error(400, "Device id is required");
      Player* player = state.FindPlayerByDevice(deviceId);
      // Taken before `player` is pointed at a new record, because IssueLogin needs to know which
      // case it was.
      bool isNew = player == nullptr;
      if (isNew) {
        player = &state.NewPlayer("guest");
        player->deviceId = deviceId;
      }
      return Response::Json(200, state.IssueLogin(*player, "guest", deviceId, isNew));
    }
    if (provider == "phone") {
      auto otp = state.phoneOtps.find(phone);
      // A blank phone, a number with no pending code and a wrong code all get the same answer.
      if (IsBlank(phone) || otp == state.phoneOtps.end()) {
        return Response::Error(400, "Verification code is invalid");
      }
      if (otp->second.code != code) {
        // Guessing is cut short: after a few wrong codes a new one must be requested.
        if (++otp->second.wrongAttempts >= BackendState::kMaxOtpAttempts)
          state.phoneOtps.erase(otp);
        // `otp` may have been erased just above, so nothing after this point in the branch may use
        // it.
        return Response::Error(400, "Verification code is invalid");
      }
      // A code works once: it is removed before the login is issued, and sending it again answers
      // 400.
      state.phoneOtps.erase(otp);
      Player* player = state.FindPlayerByPhone(phone);
      bool isNew = player == nullptr;
      if (isNew) {
        player = &state.NewPlayer("phone");
        player->phoneNumber = player->mobileNumber = phone;
        player->mobileVerified = true;
        // The device id is optional for phone logins and may be blank here; for a player already
        // known this branch leaves the stored one as it is.
        player->deviceId = deviceId;
      }
      return Response::Json(200, state.IssueLogin(*player, "phone", deviceId, isNew));
    }
    return Response::Error(400, "Unsupported login provider");
  });

  state.AddRoute(server, "POST", "/api/auth/phone/request-otp", [&state](const Request& request) {
    const JsonInput body = JsonInput::Body(request);
    const std::string phone = body.Text("phoneNumber");
    const std::string deviceId = DeviceId(body);
    if (!IsPhoneNumber(phone)) return Response::Error(400, "Phone invalid");
    std::string code = state.NewDigits(6);
    // A new request replaces any earlier code for the number and sets its count of wrong attempts
    // back to 0.
    state.phoneOtps[phone] = {code, 0};
    // Only a candidate, since the player is not created until the code is confirmed at login.
    bool newUser = state.FindPlayerByPhone(phone) == nullptr;
    // A blank device id counts as not locked. A new number on a locked device answers
    // isNewUserCandidate true but canEnterReferralCode false.
    bool deviceLocked = !IsBlank(deviceId) && state.lockedDevices.count(deviceId) > 0;
    return Response::Json(200, {{"phoneNumber", phone},
                                {"otpCode", code},
                                {"expiresAt", BackendState::TimeText(300)},
                                {"resendAt", BackendState::TimeText(60)},
                                {"isNewUserCandidate", newUser},
                                {"canEnterReferralCode", newUser && !deviceLocked},
                                {"deviceReferralLocked", deviceLocked}});
  });

  state.AddRoute(server, "POST", "/api/auth/refresh", [&state](const Request& request) {
    const JsonInput body = JsonInput::Body(request);
    auto login = state.Refresh(body.Text("refreshToken"), body.Text("deviceId"));
    if (!login) return Response::Error(401, "Refresh token is invalid or expired");
    return Response::Json(200, *login);
  });
}

}  // namespace devserver
