// The older sign-in routes that AuthManager speaks: "/login" (email, password), "/register"
// (email, username, password) and "/api/mervalo/guest" (deviceId, platform). Success answers
// {token, id, playerId, username, walletBalance, isGuest}, where token is an access token of the
// REST routes; failure answers {"error": ...} with a 4xx status. Passwords are kept only as a
// salted SHA-256 and compared in constant time.

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <map>
#include <memory>

#include "devserver/rest_routes.h"

namespace devserver {
namespace {

struct LegacyAccount {
  std::string playerId;
  std::string salt;
  std::string passwordHash;
};

// Accounts by email, shared by the routes of one backend; used under the state's lock.
using LegacyAccounts = std::map<std::string, LegacyAccount>;

std::string Sha256(const std::string& salt, const std::string& password) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const std::string input = salt + ":" + password;
  EVP_Digest(input.data(), input.size(), digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

bool SamePassword(const LegacyAccount& account, const std::string& password) {
  const std::string hash = Sha256(account.salt, password);
  return hash.size() == account.passwordHash.size() &&
         CRYPTO_memcmp(hash.data(), account.passwordHash.data(), hash.size()) == 0;
}

Response LegacyError(int status, std::string_view message) {
  return Response::Json(status, nlohmann::json{{"error", message}});
}

Response LegacySession(BackendState& state, Player& player, bool isGuest) {
  const nlohmann::json login =
      state.IssueLogin(player, player.provider, player.deviceId, /*isNewUser=*/false);
  return Response::Json(200, {{"token", login["tokens"]["accessToken"]},
                              {"id", player.userId},
                              {"playerId", player.playerId},
                              {"username", player.displayName},
                              {"walletBalance", state.Wallet(player)["withdrawableBalance"]},
                              {"isGuest", isGuest}});
}

}  // namespace

void AddLegacyAuthRoutes(Server& server, BackendState& state) {
  auto accounts = std::make_shared<LegacyAccounts>();

  state.AddRoute(server, "POST", "/register", [&state, accounts](const Request& request) {
    auto body = JsonBody(request);
    if (!body) return LegacyError(400, "Request body must be a JSON object");
    const std::string email = Text(*body, "email");
    const std::string username = Text(*body, "username");
    const std::string password = Text(*body, "password");
    if (IsBlank(email) || IsBlank(username) || IsBlank(password))
      return LegacyError(400, "Email, username and password are required");
    if (accounts->count(email) > 0) return LegacyError(409, "Email is already registered");
    Player& player = state.NewPlayer("email");
    player.email = email;
    player.displayName = username;
    LegacyAccount account{player.playerId, state.NewId("salt-"), {}};
    account.passwordHash = Sha256(account.salt, password);
    accounts->emplace(email, std::move(account));
    return LegacySession(state, player, false);
  });

  state.AddRoute(server, "POST", "/login", [&state, accounts](const Request& request) {
    auto body = JsonBody(request);
    if (!body) return LegacyError(400, "Request body must be a JSON object");
    const auto it = accounts->find(Text(*body, "email"));
    if (it == accounts->end() || !SamePassword(it->second, Text(*body, "password")))
      return LegacyError(401, "Invalid email or password");
    Player* player = state.FindPlayer(it->second.playerId);
    if (player == nullptr) return LegacyError(401, "Invalid email or password");
    return LegacySession(state, *player, false);
  });

  state.AddRoute(server, "POST", "/api/mervalo/guest", [&state](const Request& request) {
    auto body = JsonBody(request);
    if (!body) return LegacyError(400, "Request body must be a JSON object");
    const std::string deviceId = Text(*body, "deviceId");
    if (IsBlank(deviceId)) return LegacyError(400, "Device id is required");
    Player* player = state.FindPlayerByDevice(deviceId);
    if (player == nullptr) {
      player = &state.NewPlayer("guest");
      player->deviceId = deviceId;
    }
    return LegacySession(state, *player, true);
  });
}

}  // namespace devserver
