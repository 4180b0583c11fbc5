#pragma once
// The records of the development backend's world: a player (profile, wallet, referral slot,
// histories, inbox, sign-in secrets of the older routes) and a session.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace devserver {

struct Player {
  std::string userId, playerId, deviceId, phoneNumber, provider;
  std::string displayName, fullName, email, mobileNumber, avatarUrl, language = "en",
                                                                     countryCode = "IN";
  bool mobileVerified = false;
  bool referralSkipped = false;  // the referral slot was locked without a code
  std::string createdAt, updatedAt;
  double cash = 100, bonus = 20, reserved = 0, winnings = 0, deposited = 0;
  std::string walletUpdatedAt;
  std::string referralCode, enteredCode, referrerCode, referrerDisplayName;
  nlohmann::json referralHistory = nlohmann::json::array();
  nlohmann::json recharges = nlohmann::json::array();
  nlohmann::json withdrawals = nlohmann::json::array();
  nlohmann::json support = nlohmann::json::array();
  nlohmann::json games = nlohmann::json::array();
  nlohmann::json inbox = nlohmann::json::array();
  nlohmann::json orders = nlohmann::json::object();
  std::map<std::string, std::int64_t> vipClaims;  // "level:period" -> claimed at, Unix seconds
  std::optional<std::pair<std::string, std::string>> pendingMobileOtp;  // number, code
  // The older email sign-in: the address it registered with, a salt and the salted SHA-256 of
  // the password (raw bytes); empty for players who never registered so.
  std::string loginEmail, passwordSalt, passwordHash;
};

struct Session {
  std::string sessionId, playerId, provider, deviceId, issuedAt, lastSeenAt;
  // The backend's bookkeeping: the SHA-256 digests of the session's current access and refresh
  // tokens ("" when none) and of the refresh tokens it rotated away.
  std::string accessDigest, refreshDigest;
  std::vector<std::string> usedRefreshDigests;
  std::int64_t row = 0;  // its row in the data file; 0 before it is written
};

}  // namespace devserver
