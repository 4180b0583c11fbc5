#pragma once
// Inbox records: messages, the summary, and the answers of read and claim.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/dto/WalletDtos.h"
#include "base/json.h"

namespace Mervalo::Client::Auth {

struct InboxMessageDto {
  std::optional<std::string> id;
  std::optional<std::string> title;
  std::optional<std::string> body;
  std::optional<std::string> category;
  std::optional<std::string> claimState;
  std::int32_t rewardAmount = 0;
  std::optional<std::string> rewardWallet;
  std::optional<std::string> readAt;
  std::optional<std::string> claimedAt;
  std::optional<std::string> createdAt;
};
MERVALO_JSON_FIELDS(InboxMessageDto, id, title, body, category, claimState, rewardAmount,
                    rewardWallet, readAt, claimedAt, createdAt)

struct InboxSummaryDto {
  std::int32_t totalCount = 0;
  std::int32_t unreadCount = 0;
  std::int32_t claimableCount = 0;
};
MERVALO_JSON_FIELDS(InboxSummaryDto, totalCount, unreadCount, claimableCount)

struct InboxResponseDto {
  std::optional<std::vector<InboxMessageDto>> items;
  std::optional<std::string> appliedFilter;
  std::optional<InboxSummaryDto> summary;
};
MERVALO_JSON_FIELDS(InboxResponseDto, items, appliedFilter, summary)

struct InboxClaimResponseDto {
  std::optional<InboxMessageDto> item;
  std::optional<InboxResponseDto> inbox;
  std::optional<WalletBalanceDto> wallet;
  std::int32_t claimedAmount = 0;
};
MERVALO_JSON_FIELDS(InboxClaimResponseDto, item, inbox, wallet, claimedAmount)

struct InboxClaimAllResponseDto {
  std::int32_t claimedCount = 0;
  std::int32_t readCount = 0;
  std::int32_t claimedAmount = 0;
  std::optional<InboxResponseDto> inbox;
  std::optional<WalletBalanceDto> wallet;
};
MERVALO_JSON_FIELDS(InboxClaimAllResponseDto, claimedCount, readCount, claimedAmount, inbox, wallet)

}  // namespace Mervalo::Client::Auth
