#pragma once
// Referral records: share text, status, history and the bind of a code.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct ReferralShareResponseDto {
  std::optional<std::string> referralCode;
  std::optional<std::string> shareUrl;
  std::optional<std::string> shareMessage;
};
MERVALO_JSON_FIELDS(ReferralShareResponseDto, referralCode, shareUrl, shareMessage)

struct ReferralStatusResponseDto {
  std::optional<std::string> referralCode;
  bool canEnterCode = false;
  bool isLocked = false;
  std::optional<std::string> lockReason;
  std::optional<std::string> enteredCode;
  std::optional<std::string> referrerCode;
  std::optional<std::string> referrerDisplayName;
};
MERVALO_JSON_FIELDS(ReferralStatusResponseDto, referralCode, canEnterCode, isLocked, lockReason,
                    enteredCode, referrerCode, referrerDisplayName)

struct BindReferralRequestDto {
  std::optional<std::string> referralCode;
};
MERVALO_JSON_FIELDS(BindReferralRequestDto, referralCode)

struct BindReferralResponseDto : ReferralStatusResponseDto {};

struct ReferralHistoryEntryDto {
  std::optional<std::string> playerId;
  std::optional<std::string> displayName;
  std::optional<std::string> joinedAt;
  std::optional<std::string> status;
  std::int32_t rewardAmount = 0;
  std::optional<std::string> rewardedAt;
};
MERVALO_JSON_FIELDS(ReferralHistoryEntryDto, playerId, displayName, joinedAt, status, rewardAmount,
                    rewardedAt)

struct ReferralHistorySummaryDto {
  std::int32_t totalReferred = 0;
  std::int32_t rewardedCount = 0;
};
MERVALO_JSON_FIELDS(ReferralHistorySummaryDto, totalReferred, rewardedCount)

struct ReferralHistoryResponseDto {
  std::optional<std::vector<ReferralHistoryEntryDto>> items;
  std::optional<ReferralHistorySummaryDto> summary;
};
MERVALO_JSON_FIELDS(ReferralHistoryResponseDto, items, summary)

}  // namespace Mervalo::Client::Auth
