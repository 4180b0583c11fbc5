#pragma once
// VIP gift records: tiers with their daily, weekly and monthly claims.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/dto/WalletDtos.h"
#include "base/json.h"

namespace Mervalo::Client::Auth {

struct VipGiftPeriodStatusDto {
  std::optional<std::string> period;
  std::int32_t rewardAmount = 0;
  bool claimable = false;
  std::optional<std::string> lastClaimedAt;
  std::optional<std::string> nextClaimAt;
};
MERVALO_JSON_FIELDS(VipGiftPeriodStatusDto, period, rewardAmount, claimable, lastClaimedAt,
                    nextClaimAt)

struct VipGiftTierStatusDto {
  std::int32_t level = 0;
  std::int32_t requiredDeposit = 0;
  std::int32_t dailyBonus = 0;
  std::int32_t weeklyBonus = 0;
  std::int32_t monthlyBonus = 0;
  bool unlocked = false;
  bool active = false;
  std::int32_t progressStartAmount = 0;
  std::int32_t progressTargetAmount = 0;
  std::int32_t progressValue = 0;
  std::optional<VipGiftPeriodStatusDto> dailyClaim;
  std::optional<VipGiftPeriodStatusDto> weeklyClaim;
  std::optional<VipGiftPeriodStatusDto> monthlyClaim;
};
MERVALO_JSON_FIELDS(VipGiftTierStatusDto, level, requiredDeposit, dailyBonus, weeklyBonus,
                    monthlyBonus, unlocked, active, progressStartAmount, progressTargetAmount,
                    progressValue, dailyClaim, weeklyClaim, monthlyClaim)

struct VipGiftOverviewDto {
  std::int32_t currentVipLevel = 0;
  std::int32_t currentDepositAmount = 0;
  std::optional<std::vector<VipGiftTierStatusDto>> tiers;
};
MERVALO_JSON_FIELDS(VipGiftOverviewDto, currentVipLevel, currentDepositAmount, tiers)

struct VipGiftClaimRequestDto {
  std::int32_t level = 0;
  std::optional<std::string> period;
};
MERVALO_JSON_FIELDS(VipGiftClaimRequestDto, level, period)

struct VipGiftClaimResponseDto {
  std::int32_t level = 0;
  std::optional<std::string> period;
  std::int32_t rewardAmount = 0;
  std::optional<WalletBalanceDto> wallet;
  std::optional<VipGiftOverviewDto> vip;
};
MERVALO_JSON_FIELDS(VipGiftClaimResponseDto, level, period, rewardAmount, wallet, vip)

}  // namespace Mervalo::Client::Auth
