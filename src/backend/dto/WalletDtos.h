#pragma once
// Wallet records: balances, the bonus converter, withdrawals and help requests.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace Mervalo::Client::Auth {

struct WalletBalanceDto {
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  float cashBalance = 0;
  float bonusBalance = 0;
  float reservedBalance = 0;
  float withdrawableBalance = 0;
  std::optional<std::string> status;
  std::optional<std::string> updatedAt;
};
MERVALO_JSON_FIELDS(WalletBalanceDto, userId, playerId, cashBalance, bonusBalance, reservedBalance,
                    withdrawableBalance, status, updatedAt)

struct BonusConverterBalanceDto {
  std::optional<std::string> userId;
  std::optional<std::string> playerId;
  float bonusBalance = 0;
  float cashBalance = 0;
  std::int32_t conversionRatePercent = 0;
  std::optional<std::string> updatedAt;
};
MERVALO_JSON_FIELDS(BonusConverterBalanceDto, userId, playerId, bonusBalance, cashBalance,
                    conversionRatePercent, updatedAt)

struct BonusConverterCollectResponseDto {
  float collectedAmount = 0;
  float winningsAmount = 0;
  std::optional<BonusConverterBalanceDto> converter;
  std::optional<WalletBalanceDto> wallet;
};
MERVALO_JSON_FIELDS(BonusConverterCollectResponseDto, collectedAmount, winningsAmount, converter,
                    wallet)

struct WithdrawalRequestDto {
  std::int32_t amount = 0;
  std::optional<std::string> accountNumber;
  std::optional<std::string> accountHolderName;
  std::optional<std::string> ifscCode;
  std::optional<std::string> mobileNumber;
};
MERVALO_JSON_FIELDS(WithdrawalRequestDto, amount, accountNumber, accountHolderName, ifscCode,
                    mobileNumber)

struct WithdrawalRequestResponseDto {
  std::optional<std::string> requestId;
  std::optional<std::string> withdrawId;
  std::int32_t amount = 0;
  std::optional<std::string> status;
  std::optional<std::string> message;
  std::optional<std::string> mobileNumber;
  std::optional<std::string> accountNumber;
  std::optional<std::string> ifscCode;
  std::optional<std::string> createdAt;
  std::optional<WalletBalanceDto> wallet;
};
MERVALO_JSON_FIELDS(WithdrawalRequestResponseDto, requestId, withdrawId, amount, status, message,
                    mobileNumber, accountNumber, ifscCode, createdAt, wallet)

struct WithdrawalHelpRequestDto {
  std::optional<std::string> requestId;
  std::optional<std::string> withdrawId;
  std::int32_t amount = 0;
  std::optional<std::string> accountNumber;
  std::optional<std::string> ifscCode;
  std::optional<std::string> status;
  std::optional<std::string> createdAt;
  std::optional<std::string> note;
  std::optional<std::string> screenshotFileName;
  std::optional<std::string> screenshotBase64;
};
MERVALO_JSON_FIELDS(WithdrawalHelpRequestDto, requestId, withdrawId, amount, accountNumber,
                    ifscCode, status, createdAt, note, screenshotFileName, screenshotBase64)

struct WithdrawalHelpResponseDto {
  std::optional<std::string> helpRequestId;
  std::optional<std::string> requestId;
  std::optional<std::string> withdrawId;
  std::optional<std::string> status;
  std::optional<std::string> message;
  std::optional<std::string> createdAt;
};
MERVALO_JSON_FIELDS(WithdrawalHelpResponseDto, helpRequestId, requestId, withdrawId, status,
                    message, createdAt)

struct RechargeHelpRequestDto {
  std::optional<std::string> rechargeId;
  std::optional<std::string> submittedTransactionId;
  std::optional<std::string> payerName;
  std::optional<std::string> note;
  std::optional<std::string> screenshotFileName;
  std::optional<std::string> screenshotBase64;
};
MERVALO_JSON_FIELDS(RechargeHelpRequestDto, rechargeId, submittedTransactionId, payerName, note,
                    screenshotFileName, screenshotBase64)

struct RechargeHelpResponseDto {
  std::optional<std::string> helpRequestId;
  std::optional<std::string> rechargeId;
  std::optional<std::string> status;
  std::optional<std::string> message;
  std::optional<std::string> createdAt;
};
MERVALO_JSON_FIELDS(RechargeHelpResponseDto, helpRequestId, rechargeId, status, message, createdAt)

}  // namespace Mervalo::Client::Auth
