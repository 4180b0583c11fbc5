/*
 * Carries cashier data between JSON and the client without any logic of its own. CashierConfigDto
 * gathers the products, payment methods, selection and wallet on offer; the two request records
 * send back keys, and the response records return amounts, status and possibly a wallet. That
 * wallet has the type MervaloSessionUtility::ApplyWalletSnapshot takes, so it can be passed on
 * directly, and an absent one changes nothing there.
 */
#pragma once
// Cashier records: the cashier configuration, checkout, payment sessions and orders.
// Plain wire records: JSON member names are the field names; fields in declaration order. A text,
// record or array left unset is null (std::nullopt); numbers start at 0 and flags at false.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backend/dto/WalletDtos.h"
#include "base/json.h"

namespace Mervalo::Client::Auth {

struct CashierProductOptionDto {
  std::optional<std::string> id;
  std::optional<std::string> key;
  std::optional<std::string> title;
  std::optional<std::string> productType;
  // Amounts are whole numbers throughout these records, and a member missing from the JSON looks
  // the same as a real 0. The total is a value of its own; nothing here computes it from the
  // amount and the bonus.
  std::int32_t amount = 0;
  std::int32_t bonusAmount = 0;
  std::int32_t totalAmount = 0;
  std::int32_t bonusPercent = 0;
  std::int32_t sortOrder = 0;
  std::optional<std::string> iconUrl;
  std::optional<std::string> badgeText;
  bool isRecommended = false;
};
// The macro sees only the names listed, so a new field must be added to this list as well as to
// the struct.
MERVALO_JSON_FIELDS(CashierProductOptionDto, id, key, title, productType, amount, bonusAmount,
                    totalAmount, bonusPercent, sortOrder, iconUrl, badgeText, isRecommended)

struct CashierPaymentMethodOptionDto {
  std::optional<std::string> id;
  std::optional<std::string> key;
  std::optional<std::string> title;
  std::optional<std::string> provider;
  std::int32_t sortOrder = 0;
  std::optional<std::string> subtitle;
  bool isRecommended = false;
  // A method sent without this member stays false, just like one explicitly marked inactive.
  bool isActive = false;
};
MERVALO_JSON_FIELDS(CashierPaymentMethodOptionDto, id, key, title, provider, sortOrder, subtitle,
                    isRecommended, isActive)

struct CashierSelectionSummaryDto {
  std::optional<std::string> selectedProductKey;
  std::optional<std::string> selectedPaymentMethodKey;
  std::int32_t cashAmount = 0;
  std::int32_t bonusAmount = 0;
  std::int32_t totalAmount = 0;
  std::optional<std::string> currencyCode;
  std::optional<std::string> currencySymbol;
};
MERVALO_JSON_FIELDS(CashierSelectionSummaryDto, selectedProductKey, selectedPaymentMethodKey,
                    cashAmount, bonusAmount, totalAmount, currencyCode, currencySymbol)

struct CashierConfigDto {
  std::optional<std::string> title;
  // The currency appears here and again inside the selection. The two copies are independent, and
  // nothing in these records keeps them equal.
  std::optional<std::string> currencyCode;
  std::optional<std::string> currencySymbol;
  std::optional<WalletBalanceDto> wallet;
  // A null list means the member was absent, while an empty list was really sent. Check for a
  // value before iterating.
  std::optional<std::vector<CashierProductOptionDto>> products;
  std::optional<std::vector<CashierPaymentMethodOptionDto>> paymentMethods;
  // std::optional needs a complete type, so CashierSelectionSummaryDto has to be defined above
  // this record.
  std::optional<CashierSelectionSummaryDto> selection;
};
MERVALO_JSON_FIELDS(CashierConfigDto, title, currencyCode, currencySymbol, wallet, products,
                    paymentMethods, selection)

struct CashierCheckoutRequestDto {
  // The request holds keys and no amounts; the amounts arrive with the response.
  std::optional<std::string> productKey;
  std::optional<std::string> paymentMethodKey;
};
MERVALO_JSON_FIELDS(CashierCheckoutRequestDto, productKey, paymentMethodKey)

struct CashierCheckoutResponseDto {
  std::optional<std::string> transactionId;
  std::optional<std::string> productKey;
  std::optional<std::string> paymentMethodKey;
  // This response has no currency fields, so code that shows these amounts must take the currency
  // from elsewhere, such as CashierConfigDto.
  std::int32_t cashAmount = 0;
  std::int32_t bonusAmount = 0;
  std::int32_t totalAmount = 0;
  std::optional<std::string> message;
  std::optional<WalletBalanceDto> wallet;
};
MERVALO_JSON_FIELDS(CashierCheckoutResponseDto, transactionId, productKey, paymentMethodKey,
                    cashAmount, bonusAmount, totalAmount, message, wallet)

struct CashierPaymentSessionRequestDto {
  std::optional<std::string> productKey;
  std::optional<std::string> paymentMethodKey;
  std::optional<std::string> note;
};
MERVALO_JSON_FIELDS(CashierPaymentSessionRequestDto, productKey, paymentMethodKey, note)

struct CashierPaymentSessionResponseDto {
  std::optional<std::string> orderId;
  std::optional<std::string> rechargeId;
  // The order record below repeats every other field of this one but has no session token, so code
  // that replaces a session with an order must keep the token separately.
  std::optional<std::string> paymentSessionToken;
  // The URLs are kept as plain text; storing them here runs none of ServerConfig's host or scheme
  // checks.
  std::optional<std::string> paymentServerBaseUrl;
  std::optional<std::string> paymentPageUrl;
  std::optional<std::string> statusUrl;
  std::optional<std::string> productKey;
  std::optional<std::string> paymentMethodKey;
  std::int32_t cashAmount = 0;
  std::int32_t bonusAmount = 0;
  std::int32_t totalAmount = 0;
  std::optional<std::string> currencyCode;
  std::optional<std::string> currencySymbol;
  std::optional<std::string> status;
  std::optional<std::string> expiresAt;
  std::optional<std::string> message;
  std::optional<WalletBalanceDto> wallet;
};
MERVALO_JSON_FIELDS(CashierPaymentSessionResponseDto, orderId, rechargeId, paymentSessionToken,
                    paymentServerBaseUrl, paymentPageUrl, statusUrl, productKey, paymentMethodKey,
                    cashAmount, bonusAmount, totalAmount, currencyCode, currencySymbol, status,
                    expiresAt, message, wallet)

struct CashierPaymentOrderResponseDto {
  std::optional<std::string> orderId;
  std::optional<std::string> rechargeId;
  std::optional<std::string> paymentId;
  std::optional<std::string> transactionRef;
  std::optional<std::string> submittedTransactionId;
  std::optional<std::string> productKey;
  std::optional<std::string> paymentMethodKey;
  std::int32_t cashAmount = 0;
  std::int32_t bonusAmount = 0;
  std::int32_t totalAmount = 0;
  std::optional<std::string> currencyCode;
  std::optional<std::string> currencySymbol;
  std::optional<std::string> paymentServerBaseUrl;
  std::optional<std::string> paymentPageUrl;
  std::optional<std::string> statusUrl;
  // The status is free text with no list of values here, so code that compares it must handle null
  // and unknown words.
  std::optional<std::string> status;
  // Times are unparsed text, and one that was not sent is null, not an empty string.
  std::optional<std::string> createdAt;
  std::optional<std::string> updatedAt;
  std::optional<std::string> expiresAt;
  std::optional<std::string> creditedAt;
  std::optional<std::string> message;
  std::optional<WalletBalanceDto> wallet;
};
MERVALO_JSON_FIELDS(CashierPaymentOrderResponseDto, orderId, rechargeId, paymentId, transactionRef,
                    submittedTransactionId, productKey, paymentMethodKey, cashAmount, bonusAmount,
                    totalAmount, currencyCode, currencySymbol, paymentServerBaseUrl, paymentPageUrl,
                    statusUrl, status, createdAt, updatedAt, expiresAt, creditedAt, message, wallet)

}  // namespace Mervalo::Client::Auth
