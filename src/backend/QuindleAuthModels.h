#pragma once
// The answer records of AuthManager's older sign-in routes ("/login", "/register" and the guest
// route). Members are read by name; missing ones keep the defaults below.
//   AuthResponse: the session of a successful sign-in. ResolvedId is playerId unless it is absent
//     or empty, else id.
//   ErrorResponse: the body of a failed sign-in, {"error": "..."}.

#include <optional>
#include <string>

#include "base/json.h"

namespace QuindleClient::Models {

struct AuthResponse {
  std::optional<std::string> token;
  std::optional<std::string> id;
  std::optional<std::string> playerId;
  std::optional<std::string> username;
  float walletBalance = 0;
  bool isGuest = false;

  std::string ResolvedId() const {
    if (playerId && !playerId->empty()) return *playerId;
    return id.value_or("");
  }
  float ResolvedBalance() const { return walletBalance; }
};
MERVALO_JSON_FIELDS(AuthResponse, token, id, playerId, username, walletBalance, isGuest)

struct ErrorResponse {
  std::optional<std::string> error;
};
MERVALO_JSON_FIELDS(ErrorResponse, error)

}  // namespace QuindleClient::Models
