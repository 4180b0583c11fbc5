// The older sign-in routes that AuthManager speaks: "/login" (email, password), "/register"
// (email, username, password) and "/api/mervalo/guest" (deviceId, platform). Success answers
// {token, id, playerId, username, walletBalance, isGuest}, where token is an access token of the
// REST routes; failure answers {"error": ...} with a 4xx status. Passwords are kept only as a
// salted SHA-256 and compared in constant time.

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "devserver/json_input.h"
#include "devserver/rest_routes.h"

namespace devserver {
namespace {

// Signs players in over the older routes on top of the same BackendState as the newer ones. Each
// handler runs inside WithBody, finds or creates a Player and ends in LegacySession, which issues
// a normal login and picks out the fields these clients expect. Registration stores a salt and a
// hash, and login repeats the hash with the stored salt, so Sha256 must go on building its input
// the same way or existing passwords stop matching.
std::string Sha256(const std::string& salt, const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // Salt "s1" and password "abc" are hashed as the single text "s1:abc".
  const std::string input = salt + ":" + password;
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
  // The result is raw digest bytes, 32 of them for SHA-256, not hex. They may include zero bytes,
  // so the length is passed explicitly.
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool SamePassword(const Player& player, const std::string& password) {
  const std::string hash = Sha256(player.passwordSalt, password);
  // A player without a password, such as a guest, has an empty hash and never matches. The sizes
  // are compared first because CRYPTO_memcmp reads the same number of bytes from both sides.
  return !player.passwordHash.empty() && hash.size() == player.passwordHash.size() &&
         CRYPTO_memcmp(hash.data(), player.passwordHash.data(), hash.size()) == 0;
}

// The older clients look for an "error" member, so these routes use this in place of
// Response::Error.
Response LegacyError(int status, std::string_view message) {
  return Response::Json(status, nlohmann::json{{"error", message}});
}

// Runs `route` on the request's body; refused input answers in the older routes' form.
template <class Route>
Response WithBody(const Request& request, Route route) {
  // The try covers both parsing the body and running the handler, so a BadRequest from either
  // becomes a 400 in the older form. Other exceptions pass through.
  try {
    return route(JsonInput::Body(request));
  } catch (const BadRequest& refused) {
    return LegacyError(400, refused.what());
  }
}

Response LegacySession(BackendState& state, Player& player, bool isGuest) {
  // The older answer has no new-user field, so false is passed even for a player created a moment
  // ago. The login must contain tokens.accessToken, because it is read from a const value below.
  const nlohmann::json login =
      state.IssueLogin(player, player.provider, player.deviceId, /*isNewUser=*/false);
  // isGuest comes from the route that was called, not from the player's provider.
  return Response::Json(200, {{"token", login["tokens"]["accessToken"]},
                              {"id", player.userId},
                              {"playerId", player.playerId},
                              {"username", player.displayName},
                              {"walletBalance", state.Wallet(player)["withdrawableBalance"]},
                              {"isGuest", isGuest}});
}

}  // namespace

void AddLegacyAuthRoutes(Server& server, BackendState& state) {
  state.AddRoute(server, "POST", "/register", [&state](const Request& request) {
    return WithBody(request, [&](const JsonInput& body) {
      const std::string email = body.Text("email");
      const std::string username = body.Text("username");
      const std::string password = body.Text("password");
      if (IsBlank(email) || IsBlank(username) || IsBlank(password))
        return LegacyError(400, "Email, username and password are required");
      // Checked before NewPlayer, so a refused registration leaves no half-filled player behind.
      if (state.FindPlayerByLoginEmail(email))
        return LegacyError(409, "Email is already registered");
      Player& player = state.NewPlayer("email");
      player.email = player.loginEmail = email;
      player.displayName = username;
      // The salt has to be set first, since the next line hashes with it.
      player.passwordSalt = state.NewId("salt-");
      player.passwordHash = Sha256(player.passwordSalt, password);
      return LegacySession(state, player, false);
    });
  });

  state.AddRoute(server, "POST", "/login", [&state](const Request& request) {
    return WithBody(request, [&](const JsonInput& body) {
      const std::string email = body.Text("email"), password = body.Text("password");
      Player* player = state.FindPlayerByLoginEmail(email);
      // An unknown email and a wrong password get the same answer. The null test must stay first,
      // as SamePassword takes a reference.
      if (player == nullptr || !SamePassword(*player, password))
        return LegacyError(401, "Invalid email or password");
      return LegacySession(state, *player, false);
    });
  });

  state.AddRoute(server, "POST", "/api/mervalo/guest", [&state](const Request& request) {
    return WithBody(request, [&](const JsonInput& body) {
      // The id sits at the top level here, not under "device" as in /api/auth/login.
      const std::string deviceId = body.Text("deviceId");
      if (IsBlank(deviceId)) return LegacyError(400, "Device id is required");
      // The same lookup as the guest branch of /api/auth/login, so a device known from either
      // route gets its existing player back.
      Player* player = state.FindPlayerByDevice(deviceId);
      if (player == nullptr) {
        player = &state.NewPlayer("guest");
        player->deviceId = deviceId;
      }
      return LegacySession(state, *player, true);
    });
  });
}

}  // namespace devserver
