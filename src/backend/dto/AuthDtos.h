#pragma once
// Sign-in records: the guest and phone logins, the phone one-time code and the token refresh, and
// the login answer that all three logins share.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/DeviceContextPayload.h"
#include "base/json.h"

namespace Mervalo::Client::Auth {

struct GuestLoginRequestPayload {
  std::optional<std::string> provider = std::string("guest");
  std::optional<DeviceContextPayload> device;
};
MERVALO_JSON_FIELDS(GuestLoginRequestPayload, provider, device)

struct PhoneLoginRequestPayload {
  std::optional<std::string> provider = std::string("phone");
  std::optional<std::string> phoneNumber;
  std::optional<std::string> verificationCode;
  std::optional<DeviceContextPayload> device;
};
MERVALO_JSON_FIELDS(PhoneLoginRequestPayload, provider, phoneNumber, verificationCode, device)

struct RequestPhoneLoginOtpRequestDto {
  std::optional<std::string> phoneNumber;
  std::optional<DeviceContextPayload> device;
};
MERVALO_JSON_FIELDS(RequestPhoneLoginOtpRequestDto, phoneNumber, device)

struct RequestPhoneLoginOtpResponseDto {
  std::optional<std::string> phoneNumber;
  std::optional<std::string> otpCode;
  std::optional<std::string> expiresAt;
  std::optional<std::string> resendAt;
  bool isNewUserCandidate = false;
  bool canEnterReferralCode = false;
  bool deviceReferralLocked = false;
};
MERVALO_JSON_FIELDS(RequestPhoneLoginOtpResponseDto, phoneNumber, otpCode, expiresAt, resendAt,
                    isNewUserCandidate, canEnterReferralCode, deviceReferralLocked)

struct RefreshTokenRequestPayload {
  std::optional<std::string> refreshToken;
  std::optional<std::string> deviceId;
};
MERVALO_JSON_FIELDS(RefreshTokenRequestPayload, refreshToken, deviceId)

struct AuthTokensDto {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::string> expiresAt;
};
MERVALO_JSON_FIELDS(AuthTokensDto, accessToken, refreshToken, expiresAt)

struct AuthSessionDto {
  std::optional<std::string> sessionId;
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  std::optional<std::string> provider;
  std::optional<std::string> deviceId;
  std::optional<std::string> issuedAt;
  std::optional<std::string> lastSeenAt;
};
MERVALO_JSON_FIELDS(AuthSessionDto, sessionId, userId, playerId, provider, deviceId, issuedAt,
                    lastSeenAt)

struct LoginResponseDto {
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  bool isNewUser = false;
  std::optional<AuthTokensDto> tokens;
  std::optional<AuthSessionDto> session;
};
MERVALO_JSON_FIELDS(LoginResponseDto, userId, playerId, isNewUser, tokens, session)

}  // namespace Mervalo::Client::Auth
