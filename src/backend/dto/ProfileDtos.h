#pragma once
// Profile records: the profile, its summary with the wallet, edits and the mobile-number check.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/dto/WalletDtos.h"
#include "base/json.h"

namespace Mervalo::Client::Auth {

struct PlayerProfileDto {
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  std::optional<std::string> displayName;
  std::optional<std::string> fullName;
  std::optional<std::string> email;
  std::optional<std::string> mobileNumber;
  bool mobileVerified = false;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> language;
  std::optional<std::string> countryCode;
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
};
MERVALO_JSON_FIELDS(PlayerProfileDto, userId, playerId, displayName, fullName, email, mobileNumber,
                    mobileVerified, avatarUrl, language, countryCode, createdAt, updatedAt)

struct PlayerProfileSummaryDto {
  std::optional<PlayerProfileDto> profile;
  std::optional<WalletBalanceDto> wallet;
  std::int32_t vipLevel = 0;
  float depositedAmount = 0;
  float winningsAmount = 0;
  float withdrawalEligibleBalance = 0;
};
MERVALO_JSON_FIELDS(PlayerProfileSummaryDto, profile, wallet, vipLevel, depositedAmount,
                    winningsAmount, withdrawalEligibleBalance)

struct UpdateProfileRequestDto {
  std::optional<std::string> displayName;
  std::optional<std::string> fullName;
  std::optional<std::string> email;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> language;
};
MERVALO_JSON_FIELDS(UpdateProfileRequestDto, displayName, fullName, email, avatarUrl, language)

struct RequestMobileOtpRequestDto {
  std::optional<std::string> mobileNumber;
};
MERVALO_JSON_FIELDS(RequestMobileOtpRequestDto, mobileNumber)

struct RequestMobileOtpResponseDto {
  std::optional<std::string> mobileNumber;
  std::optional<std::string> otpCode;
  std::optional<std::string> expiresAt;
  std::optional<std::string> resendAt;
};
MERVALO_JSON_FIELDS(RequestMobileOtpResponseDto, mobileNumber, otpCode, expiresAt, resendAt)

struct VerifyMobileOtpRequestDto {
  std::optional<std::string> mobileNumber;
  std::optional<std::string> otpCode;
};
MERVALO_JSON_FIELDS(VerifyMobileOtpRequestDto, mobileNumber, otpCode)

}  // namespace Mervalo::Client::Auth
