#include "backend/MervaloApiClient.h"

#include <exception>
#include <utility>

#include "backend/ServerConfig.h"
#include "base/errors.h"
#include "base/json.h"
#include "base/text.h"
#include "platform/device.h"

namespace Mervalo::Client::Auth {

namespace Text = platform::Text;

struct MervaloApiClient::ApiErrorResponse {
  OptionalText message;
  MERVALO_JSON_MEMBERS(ApiErrorResponse, message)
};

struct MervaloApiClient::DemoWalletCreditRequestPayload {
  std::int32_t amount = 0;
  OptionalText note;
  MERVALO_JSON_MEMBERS(DemoWalletCreditRequestPayload, amount, note)
};

namespace {

constexpr const char* kGet = "GET";
constexpr const char* kPost = "POST";
constexpr const char* kPatch = "PATCH";

std::string Decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

MervaloApiClient::MervaloApiClient(const OptionalText& baseUrl) {
  std::string url = baseUrl.value_or(std::string());
  if (ServerConfig::IsLocalServerModeEnabled()) url = ServerConfig::ResolveBackendUrl();
  if (Text::IsBlank(url)) url = ServerConfig::ResolveBackendUrl();
  while (!url.empty() && url.back() == '/') url.pop_back();
  baseUrl_ = std::move(url);
}

// --- core ---

std::string MervaloApiClient::ExtractErrorMessage(const platform::HttpResponse& response) {
  std::string text = Text::FromUtf8Bytes(response.body);
  if (!Text::IsBlank(text)) {
    try {
      auto error = platform::Json::Read<ApiErrorResponse>(text);
      if (!Text::IsBlank(error.message)) return *error.message;
    } catch (...) {
      // Not an error record: fall back to the client's own text.
    }
  }
  if (!Text::IsBlank(response.error)) return response.error;
  return "Request failed.";
}

template <class T>
ApiTask<T> MervaloApiClient::SendAsync(const char* method, std::string path,
                                       std::optional<std::string> body,
                                       const OptionalText& accessToken) const {
  platform::HttpRequest request;
  request.method = method;
  request.url = baseUrl_ + path;
  request.timeoutSeconds = kRequestTimeoutSeconds;
  if (body) request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(body);
  request.headers.push_back({"Accept", "application/json"});
  if (!Text::IsBlank(accessToken))
    request.headers.push_back({"Authorization", "Bearer " + *accessToken});

  engine::TaskCompletionSource<std::optional<T>> source;
  ApiTask<T> task = source.GetTask();
  platform::HttpClient::Current().Send(
      std::move(request),
      [source, path = std::move(path)](platform::HttpResponse response) mutable {
        try {
          if (!response.success) {
            std::string message = "Request to " + path + " failed: " + Decimal(response.status) +
                                  " " + ExtractErrorMessage(response);
            throw platform::InvalidOperationError(message, response.status, path);
          }
          std::string text = Text::FromUtf8Bytes(response.body);
          if (Text::IsBlank(text)) {
            source.SetResult(std::optional<T>());
            return;
          }
          source.SetResult(platform::Json::Read<std::optional<T>>(text));
        } catch (...) {
          source.SetException(std::current_exception());
        }
      });
  return task;
}

template <class T, class Body>
ApiTask<T> MervaloApiClient::SendJsonAsync(const char* method, std::string path, const Body& body,
                                           const OptionalText& accessToken) const {
  return SendAsync<T>(method, std::move(path), platform::Json::Write(body), accessToken);
}

// --- device block ---

std::string MervaloApiClient::ResolvePlatform() {
  std::string word = platform::Device::Current().PlatformWord();
  return word == "ios" || word == "android" ? word : "editor";
}

DeviceContextPayload MervaloApiClient::BuildDeviceContext(const OptionalText& deviceId) {
  const platform::Device& device = platform::Device::Current();
  DeviceContextPayload payload;
  payload.deviceId = deviceId;
  payload.platform = ResolvePlatform();
  std::string version = device.VersionName();
  payload.appVersion = Text::IsBlank(version) ? std::string("0.1.0-unity") : version;
  payload.locale = Text::ToLowerInvariant(device.SystemLanguage());
  return payload;
}

// --- paths ---

std::string MervaloApiClient::EscapeSegment(const OptionalText& value) {
  return value ? platform::EscapeUrl(*value) : std::string();
}

std::string MervaloApiClient::BuildAppUpdatePath(const OptionalText& platformWord,
                                                 std::int32_t currentVersionCode,
                                                 const OptionalText& currentVersionName) {
  std::string path = "/api/config/app-update?platform=";
  path += Text::IsBlank(platformWord)
              ? std::string("android")
              : platform::EscapeUrl(Text::ToLowerInvariant(Text::Trim(platformWord)));
  path += "&currentVersionCode=" + Decimal(currentVersionCode < 0 ? 0 : currentVersionCode);
  if (!Text::IsBlank(currentVersionName)) {
    path += "&currentVersionName=" + platform::EscapeUrl(Text::Trim(currentVersionName));
  }
  return path;
}

std::string MervaloApiClient::BuildHistoryPath(const std::string& basePath,
                                               const OptionalText& cursor,
                                               std::optional<std::int32_t> limit) {
  bool hasCursor = !Text::IsBlank(cursor);
  bool hasLimit = limit.has_value() && *limit > 0;
  if (!hasCursor && !hasLimit) return basePath;
  std::string path = basePath + "?";
  if (hasCursor) path += "cursor=" + platform::EscapeUrl(*cursor);
  if (hasLimit) path += std::string(hasCursor ? "&" : "") + "limit=" + Decimal(*limit);
  return path;
}

std::string MervaloApiClient::BuildGameHistoryPath(const OptionalText& gameSlug,
                                                   const OptionalText& cursor,
                                                   std::optional<std::int32_t> limit) {
  bool hasSlug = !Text::IsBlank(gameSlug);
  bool hasCursor = !Text::IsBlank(cursor);
  bool hasLimit = limit.has_value() && *limit > 0;
  std::string path = "/api/history/games";
  if (!hasSlug && !hasCursor && !hasLimit) return path;
  path += "?";
  bool first = true;
  auto add = [&](const std::string& parameter) {
    if (!first) path += "&";
    first = false;
    path += parameter;
  };
  if (hasSlug) add("game=" + platform::EscapeUrl(*gameSlug));
  if (hasCursor) add("cursor=" + platform::EscapeUrl(*cursor));
  if (hasLimit) add("limit=" + Decimal(*limit));
  return path;
}

std::string MervaloApiClient::BuildInboxPath(const OptionalText& filter,
                                             const std::string& basePath) {
  if (Text::IsBlank(filter)) return basePath;
  return basePath + "?filter=" + platform::EscapeUrl(*filter);
}

// --- operations ---

ApiTask<BootstrapConfigDto> MervaloApiClient::GetBootstrapAsync() const {
  return SendAsync<BootstrapConfigDto>(kGet, "/api/config/bootstrap", std::nullopt, std::nullopt);
}

ApiTask<AppUpdateCheckResponseDto> MervaloApiClient::GetAppUpdateAsync(
    const OptionalText& platformWord, std::int32_t currentVersionCode,
    const OptionalText& currentVersionName) const {
  return SendAsync<AppUpdateCheckResponseDto>(
      kGet, BuildAppUpdatePath(platformWord, currentVersionCode, currentVersionName), std::nullopt,
      std::nullopt);
}

ApiTask<LoginResponseDto> MervaloApiClient::LoginAsGuestAsync(const OptionalText& deviceId) const {
  GuestLoginRequestPayload body;
  body.device = BuildDeviceContext(deviceId);
  return SendJsonAsync<LoginResponseDto>(kPost, "/api/auth/login", body, std::nullopt);
}

ApiTask<RequestPhoneLoginOtpResponseDto> MervaloApiClient::RequestPhoneLoginOtpAsync(
    const OptionalText& phoneNumber, const OptionalText& deviceId) const {
  RequestPhoneLoginOtpRequestDto body;
  body.phoneNumber = phoneNumber;
  if (!Text::IsBlank(deviceId)) body.device = BuildDeviceContext(deviceId);
  return SendJsonAsync<RequestPhoneLoginOtpResponseDto>(kPost, "/api/auth/phone/request-otp", body,
                                                        std::nullopt);
}

ApiTask<LoginResponseDto> MervaloApiClient::LoginWithPhoneOtpAsync(
    const OptionalText& deviceId, const OptionalText& phoneNumber,
    const OptionalText& verificationCode) const {
  PhoneLoginRequestPayload body;
  body.phoneNumber = phoneNumber;
  body.verificationCode = verificationCode;
  body.device = BuildDeviceContext(deviceId);
  return SendJsonAsync<LoginResponseDto>(kPost, "/api/auth/login", body, std::nullopt);
}

ApiTask<LoginResponseDto> MervaloApiClient::RefreshAsync(const OptionalText& deviceId,
                                                         const OptionalText& refreshToken) const {
  RefreshTokenRequestPayload body;
  body.refreshToken = refreshToken;
  body.deviceId = deviceId;
  return SendJsonAsync<LoginResponseDto>(kPost, "/api/auth/refresh", body, std::nullopt);
}

ApiTask<PlayerProfileDto> MervaloApiClient::GetProfileAsync(const OptionalText& accessToken) const {
  return SendAsync<PlayerProfileDto>(kGet, "/api/profile", std::nullopt, accessToken);
}

ApiTask<PlayerProfileSummaryDto> MervaloApiClient::GetProfileSummaryAsync(
    const OptionalText& accessToken) const {
  return SendAsync<PlayerProfileSummaryDto>(kGet, "/api/profile/summary", std::nullopt,
                                            accessToken);
}

ApiTask<PlayerProfileDto> MervaloApiClient::UpdateProfileAsync(
    const OptionalText& accessToken, const UpdateProfileRequestDto& request) const {
  return SendJsonAsync<PlayerProfileDto>(kPatch, "/api/profile", request, accessToken);
}

ApiTask<RequestMobileOtpResponseDto> MervaloApiClient::RequestMobileOtpAsync(
    const OptionalText& accessToken, const OptionalText& mobileNumber) const {
  RequestMobileOtpRequestDto body;
  body.mobileNumber = mobileNumber;
  return SendJsonAsync<RequestMobileOtpResponseDto>(kPost, "/api/profile/mobile/request-otp", body,
                                                    accessToken);
}

ApiTask<PlayerProfileDto> MervaloApiClient::VerifyMobileOtpAsync(
    const OptionalText& accessToken, const OptionalText& mobileNumber,
    const OptionalText& otpCode) const {
  VerifyMobileOtpRequestDto body;
  body.mobileNumber = mobileNumber;
  body.otpCode = otpCode;
  return SendJsonAsync<PlayerProfileDto>(kPost, "/api/profile/mobile/verify", body, accessToken);
}

ApiTask<ReferralShareResponseDto> MervaloApiClient::GetReferralShareAsync(
    const OptionalText& accessToken) const {
  return SendAsync<ReferralShareResponseDto>(kGet, "/api/referrals/share", std::nullopt,
                                             accessToken);
}

ApiTask<ReferralStatusResponseDto> MervaloApiClient::GetReferralStatusAsync(
    const OptionalText& accessToken) const {
  return SendAsync<ReferralStatusResponseDto>(kGet, "/api/referrals/status", std::nullopt,
                                              accessToken);
}

ApiTask<ReferralHistoryResponseDto> MervaloApiClient::GetReferralHistoryAsync(
    const OptionalText& accessToken) const {
  return SendAsync<ReferralHistoryResponseDto>(kGet, "/api/referrals/history", std::nullopt,
                                               accessToken);
}

ApiTask<BindReferralResponseDto> MervaloApiClient::BindReferralAsync(
    const OptionalText& accessToken, const OptionalText& referralCode) const {
  BindReferralRequestDto body;
  body.referralCode = referralCode;
  return SendJsonAsync<BindReferralResponseDto>(kPost, "/api/referrals/bind", body, accessToken);
}

ApiTask<LobbyResponseDto> MervaloApiClient::GetLobbyAsync(const OptionalText& accessToken) const {
  return SendAsync<LobbyResponseDto>(kGet, "/api/lobby", std::nullopt, accessToken);
}

ApiTask<WalletBalanceDto> MervaloApiClient::GetWalletBalanceAsync(
    const OptionalText& accessToken) const {
  return SendAsync<WalletBalanceDto>(kGet, "/api/wallet/balance", std::nullopt, accessToken);
}

ApiTask<RechargeHistoryResponseDto> MervaloApiClient::GetRechargeHistoryAsync(
    const OptionalText& accessToken, const OptionalText& cursor,
    std::optional<std::int32_t> limit) const {
  return SendAsync<RechargeHistoryResponseDto>(
      kGet, BuildHistoryPath("/api/history/recharges", cursor, limit), std::nullopt, accessToken);
}

ApiTask<RechargeHistoryItemDto> MervaloApiClient::GetRechargeHistoryItemAsync(
    const OptionalText& accessToken, const OptionalText& rechargeId) const {
  return SendAsync<RechargeHistoryItemDto>(
      kGet, "/api/history/recharges/" + EscapeSegment(rechargeId), std::nullopt, accessToken);
}

ApiTask<WithdrawalHistoryResponseDto> MervaloApiClient::GetWithdrawalHistoryAsync(
    const OptionalText& accessToken, const OptionalText& cursor,
    std::optional<std::int32_t> limit) const {
  return SendAsync<WithdrawalHistoryResponseDto>(
      kGet, BuildHistoryPath("/api/history/withdrawals", cursor, limit), std::nullopt, accessToken);
}

ApiTask<WithdrawalHistoryDetailDto> MervaloApiClient::GetWithdrawalHistoryItemAsync(
    const OptionalText& accessToken, const OptionalText& withdrawId) const {
  return SendAsync<WithdrawalHistoryDetailDto>(
      kGet, "/api/history/withdrawals/" + EscapeSegment(withdrawId), std::nullopt, accessToken);
}

ApiTask<SupportHistoryResponseDto> MervaloApiClient::GetSupportHistoryAsync(
    const OptionalText& accessToken, const OptionalText& cursor,
    std::optional<std::int32_t> limit) const {
  return SendAsync<SupportHistoryResponseDto>(
      kGet, BuildHistoryPath("/api/history/support", cursor, limit), std::nullopt, accessToken);
}

ApiTask<GameHistoryResponseDto> MervaloApiClient::GetGameHistoryAsync(
    const OptionalText& accessToken, const OptionalText& gameSlug, const OptionalText& cursor,
    std::optional<std::int32_t> limit) const {
  return SendAsync<GameHistoryResponseDto>(kGet, BuildGameHistoryPath(gameSlug, cursor, limit),
                                           std::nullopt, accessToken);
}

ApiTask<WithdrawalRequestResponseDto> MervaloApiClient::SubmitWithdrawalRequestAsync(
    const OptionalText& accessToken, const WithdrawalRequestDto& request) const {
  return SendJsonAsync<WithdrawalRequestResponseDto>(kPost, "/api/wallet/withdrawals", request,
                                                     accessToken);
}

ApiTask<WithdrawalHelpResponseDto> MervaloApiClient::SubmitWithdrawalHelpAsync(
    const OptionalText& accessToken, const WithdrawalHelpRequestDto& request) const {
  return SendJsonAsync<WithdrawalHelpResponseDto>(kPost, "/api/wallet/withdrawals/help", request,
                                                  accessToken);
}

ApiTask<RechargeHelpResponseDto> MervaloApiClient::SubmitRechargeHelpAsync(
    const OptionalText& accessToken, const RechargeHelpRequestDto& request) const {
  return SendJsonAsync<RechargeHelpResponseDto>(kPost, "/api/wallet/recharges/help", request,
                                                accessToken);
}

ApiTask<BonusConverterBalanceDto> MervaloApiClient::GetBonusConverterAsync(
    const OptionalText& accessToken) const {
  return SendAsync<BonusConverterBalanceDto>(kGet, "/api/wallet/bonus-converter", std::nullopt,
                                             accessToken);
}

ApiTask<BonusConverterCollectResponseDto> MervaloApiClient::CollectBonusConverterAsync(
    const OptionalText& accessToken) const {
  return SendAsync<BonusConverterCollectResponseDto>(kPost, "/api/wallet/bonus-converter/collect",
                                                     std::nullopt, accessToken);
}

ApiTask<WalletBalanceDto> MervaloApiClient::AddDemoCashAsync(const OptionalText& accessToken,
                                                             std::int32_t amount,
                                                             const OptionalText& note) const {
  DemoWalletCreditRequestPayload body;
  body.amount = amount;
  body.note = note;
  return SendJsonAsync<WalletBalanceDto>(kPost, "/api/wallet/demo-credit", body, accessToken);
}

ApiTask<CashierConfigDto> MervaloApiClient::GetCashierAsync(const OptionalText& accessToken) const {
  return SendAsync<CashierConfigDto>(kGet, "/api/wallet/cashier", std::nullopt, accessToken);
}

ApiTask<CashierCheckoutResponseDto> MervaloApiClient::CheckoutCashierAsync(
    const OptionalText& accessToken, const OptionalText& productKey,
    const OptionalText& paymentMethodKey) const {
  CashierCheckoutRequestDto body;
  body.productKey = productKey;
  body.paymentMethodKey = paymentMethodKey;
  return SendJsonAsync<CashierCheckoutResponseDto>(kPost, "/api/wallet/cashier/checkout", body,
                                                   accessToken);
}

ApiTask<CashierPaymentSessionResponseDto> MervaloApiClient::CreateCashierPaymentSessionAsync(
    const OptionalText& accessToken, const OptionalText& productKey,
    const OptionalText& paymentMethodKey, const OptionalText& note) const {
  CashierPaymentSessionRequestDto body;
  body.productKey = productKey;
  body.paymentMethodKey = paymentMethodKey;
  body.note = note;
  return SendJsonAsync<CashierPaymentSessionResponseDto>(kPost, "/api/wallet/cashier/session", body,
                                                         accessToken);
}

ApiTask<CashierPaymentOrderResponseDto> MervaloApiClient::GetCashierPaymentOrderAsync(
    const OptionalText& accessToken, const OptionalText& orderId) const {
  return SendAsync<CashierPaymentOrderResponseDto>(
      kGet, "/api/wallet/cashier/orders/" + EscapeSegment(orderId), std::nullopt, accessToken);
}

ApiTask<VipGiftOverviewDto> MervaloApiClient::GetVipGiftOverviewAsync(
    const OptionalText& accessToken) const {
  return SendAsync<VipGiftOverviewDto>(kGet, "/api/rewards/vip", std::nullopt, accessToken);
}

ApiTask<VipGiftClaimResponseDto> MervaloApiClient::ClaimVipGiftAsync(
    const OptionalText& accessToken, std::int32_t level, const OptionalText& period) const {
  VipGiftClaimRequestDto body;
  body.level = level;
  body.period = period;
  return SendJsonAsync<VipGiftClaimResponseDto>(kPost, "/api/rewards/vip/claim", body, accessToken);
}

ApiTask<InboxResponseDto> MervaloApiClient::GetInboxAsync(const OptionalText& accessToken,
                                                          const OptionalText& filter) const {
  return SendAsync<InboxResponseDto>(kGet, BuildInboxPath(filter, "/api/inbox"), std::nullopt,
                                     accessToken);
}

// Message identifiers are escaped like every other identifier, so outside text cannot change which
// endpoint a token-carrying request reaches.
ApiTask<InboxResponseDto> MervaloApiClient::ReadInboxMessageAsync(
    const OptionalText& accessToken, const OptionalText& messageId,
    const OptionalText& filter) const {
  return SendAsync<InboxResponseDto>(
      kPatch, BuildInboxPath(filter, "/api/inbox/" + EscapeSegment(messageId) + "/read"),
      std::nullopt, accessToken);
}

ApiTask<InboxResponseDto> MervaloApiClient::ReadAllInboxMessagesAsync(
    const OptionalText& accessToken, const OptionalText& filter) const {
  return SendAsync<InboxResponseDto>(kPatch, BuildInboxPath(filter, "/api/inbox/read-all"),
                                     std::nullopt, accessToken);
}

ApiTask<InboxClaimResponseDto> MervaloApiClient::ClaimInboxMessageAsync(
    const OptionalText& accessToken, const OptionalText& messageId,
    const OptionalText& filter) const {
  return SendAsync<InboxClaimResponseDto>(
      kPost, BuildInboxPath(filter, "/api/inbox/" + EscapeSegment(messageId) + "/claim"),
      std::nullopt, accessToken);
}

ApiTask<InboxClaimAllResponseDto> MervaloApiClient::ClaimAllInboxMessagesAsync(
    const OptionalText& accessToken, const OptionalText& filter) const {
  return SendAsync<InboxClaimAllResponseDto>(kPost, BuildInboxPath(filter, "/api/inbox/claim-all"),
                                             std::nullopt, accessToken);
}

}  // namespace Mervalo::Client::Auth
