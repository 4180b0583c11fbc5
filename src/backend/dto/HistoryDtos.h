#pragma once
// History records: recharge, withdrawal, support and game lists, each page with an opaque
// nextCursor that the caller passes back for the next page.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct RechargeHistoryItemDto {
  std::optional<std::string> id;
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  std::optional<std::string> rechargeId;
  std::optional<std::string> paymentId;
  std::optional<std::string> transactionRef;
  std::optional<std::string> submittedTransactionId;
  std::optional<std::string> productKey;
  std::optional<std::string> paymentMethodKey;
  std::optional<std::string> paymentMethodTitle;
  std::int32_t cashAmount = 0;
  std::int32_t bonusAmount = 0;
  std::int32_t totalAmount = 0;
  std::optional<std::string> status;
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
  std::optional<std::string> creditedAt;
  std::optional<std::string> message;
};
MERVALO_JSON_FIELDS(RechargeHistoryItemDto, id, userId, playerId, rechargeId, paymentId,
                    transactionRef, submittedTransactionId, productKey, paymentMethodKey,
                    paymentMethodTitle, cashAmount, bonusAmount, totalAmount, status, createdAt,
                    updatedAt, creditedAt, message)

struct RechargeHistoryResponseDto {
  std::optional<std::vector<RechargeHistoryItemDto>> items;
  std::optional<std::string> nextCursor;
};
MERVALO_JSON_FIELDS(RechargeHistoryResponseDto, items, nextCursor)

struct WithdrawalHistoryItemDto {
  std::optional<std::string> id;
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  std::optional<std::string> requestId;
  std::optional<std::string> withdrawId;
  std::int32_t amount = 0;
  std::optional<std::string> accountNumber;
  std::optional<std::string> ifscCode;
  std::optional<std::string> mobileNumber;
  std::optional<std::string> status;
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
  std::int32_t helpRequestCount = 0;
};
MERVALO_JSON_FIELDS(WithdrawalHistoryItemDto, id, userId, playerId, requestId, withdrawId, amount,
                    accountNumber, ifscCode, mobileNumber, status, createdAt, updatedAt,
                    helpRequestCount)

struct WithdrawalHistoryResponseDto {
  std::optional<std::vector<WithdrawalHistoryItemDto>> items;
  std::optional<std::string> nextCursor;
};
MERVALO_JSON_FIELDS(WithdrawalHistoryResponseDto, items, nextCursor)

struct WithdrawalHelpRequestSummaryDto {
  std::optional<std::string> id;
  std::optional<std::string> status;
  std::optional<std::string> note;
  std::optional<std::string> createdAt;
};
MERVALO_JSON_FIELDS(WithdrawalHelpRequestSummaryDto, id, status, note, createdAt)

struct WithdrawalHistoryDetailDto : WithdrawalHistoryItemDto {
  std::optional<std::vector<WithdrawalHelpRequestSummaryDto>> helpRequests;
};
MERVALO_JSON_FIELDS_DERIVED(WithdrawalHistoryDetailDto, WithdrawalHistoryItemDto, helpRequests)

struct SupportHistoryItemDto {
  std::optional<std::string> id;
  std::optional<std::string> playerId;
  std::optional<std::string> subject;
  std::optional<std::string> category;
  std::optional<std::string> status;
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
};
MERVALO_JSON_FIELDS(SupportHistoryItemDto, id, playerId, subject, category, status, createdAt,
                    updatedAt)

struct SupportHistoryResponseDto {
  std::optional<std::vector<SupportHistoryItemDto>> items;
  std::optional<std::string> nextCursor;
};
MERVALO_JSON_FIELDS(SupportHistoryResponseDto, items, nextCursor)

struct GameHistoryItemDto {
  std::optional<std::string> id;
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  std::optional<std::string> gameId;
  std::optional<std::string> gameSlug;
  std::optional<std::string> gameName;
  std::optional<std::string> roundId;
  std::optional<std::string> roomId;
  std::optional<std::string> outcome;
  std::int32_t deltaAmount = 0;
  std::int32_t stakeAmount = 0;
  std::optional<std::string> createdAt;
};
MERVALO_JSON_FIELDS(GameHistoryItemDto, id, userId, playerId, gameId, gameSlug, gameName, roundId,
                    roomId, outcome, deltaAmount, stakeAmount, createdAt)

struct GameHistoryResponseDto {
  std::optional<std::vector<GameHistoryItemDto>> items;
  std::optional<std::string> nextCursor;
};
MERVALO_JSON_FIELDS(GameHistoryResponseDto, items, nextCursor)

}  // namespace Mervalo::Client::Auth
