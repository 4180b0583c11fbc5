#pragma once
// The app's REST client for the backend, bound to one base URL for its whole life.
//
// The constructor takes the base URL; in local-server mode, or when it is blank, the resolved
// backend URL (ServerConfig::ResolveBackendUrl, whose refusal propagates) takes its place; every
// trailing '/' is removed. A request goes to the base URL followed directly by the path.
//
// Every operation sends one request through platform::HttpClient::Current() with a 12 s time-out
// on the engine clock, "Accept: application/json", "Content-Type: application/json" only with a
// body (compact UTF-8 JSON of the record), and "Authorization: Bearer <token>" only for a
// non-blank token. It returns a task of the answer record, null when the answer body is blank.
// A failure (no answer, time-out, status of 400 or above) fails the task with
// platform::InvalidOperationError "Request to <path> failed: <status> <message>", carrying the
// status (0 without an answer) and the path; <message> is the backend's {"message"} when it sent
// a non-blank one, else the HTTP client's own text, else "Request failed.". An answer that cannot
// be mapped onto the record fails with platform::JsonReaderError.
//
// The client keeps no state between calls; calls may overlap. Main thread only.

#include <cstdint>
#include <optional>
#include <string>

#include "backend/DeviceContextPayload.h"
#include "backend/dto/AllDtos.h"
#include "engine/task.h"
#include "platform/http.h"

namespace Mervalo::Client::Auth {

using OptionalText = std::optional<std::string>;
template <class T>
using ApiTask = engine::Task<std::optional<T>>;

class MervaloApiClient final {
 public:
  static constexpr double kRequestTimeoutSeconds = 12;

  explicit MervaloApiClient(const OptionalText& baseUrl);

  const std::string& BaseUrl() const { return baseUrl_; }

  // Operations without a token.
  ApiTask<BootstrapConfigDto> GetBootstrapAsync() const;
  ApiTask<AppUpdateCheckResponseDto> GetAppUpdateAsync(
      const OptionalText& platform, std::int32_t currentVersionCode,
      const OptionalText& currentVersionName) const;
  ApiTask<LoginResponseDto> LoginAsGuestAsync(const OptionalText& deviceId) const;
  ApiTask<RequestPhoneLoginOtpResponseDto> RequestPhoneLoginOtpAsync(
      const OptionalText& phoneNumber, const OptionalText& deviceId) const;
  ApiTask<LoginResponseDto> LoginWithPhoneOtpAsync(const OptionalText& deviceId,
                                                   const OptionalText& phoneNumber,
                                                   const OptionalText& verificationCode) const;
  ApiTask<LoginResponseDto> RefreshAsync(const OptionalText& deviceId,
                                         const OptionalText& refreshToken) const;

  // Operations with the access token first.
  ApiTask<PlayerProfileDto> GetProfileAsync(const OptionalText& accessToken) const;
  ApiTask<PlayerProfileSummaryDto> GetProfileSummaryAsync(const OptionalText& accessToken) const;
  ApiTask<PlayerProfileDto> UpdateProfileAsync(const OptionalText& accessToken,
                                               const UpdateProfileRequestDto& request) const;
  ApiTask<RequestMobileOtpResponseDto> RequestMobileOtpAsync(
      const OptionalText& accessToken, const OptionalText& mobileNumber) const;
  ApiTask<PlayerProfileDto> VerifyMobileOtpAsync(const OptionalText& accessToken,
                                                 const OptionalText& mobileNumber,
                                                 const OptionalText& otpCode) const;
  ApiTask<ReferralShareResponseDto> GetReferralShareAsync(const OptionalText& accessToken) const;
  ApiTask<ReferralStatusResponseDto> GetReferralStatusAsync(const OptionalText& accessToken) const;
  ApiTask<ReferralHistoryResponseDto> GetReferralHistoryAsync(
      const OptionalText& accessToken) const;
  ApiTask<BindReferralResponseDto> BindReferralAsync(const OptionalText& accessToken,
                                                     const OptionalText& referralCode) const;
  ApiTask<LobbyResponseDto> GetLobbyAsync(const OptionalText& accessToken) const;
  ApiTask<WalletBalanceDto> GetWalletBalanceAsync(const OptionalText& accessToken) const;
  ApiTask<RechargeHistoryResponseDto> GetRechargeHistoryAsync(
      const OptionalText& accessToken, const OptionalText& cursor = std::nullopt,
      std::optional<std::int32_t> limit = std::nullopt) const;
  ApiTask<RechargeHistoryItemDto> GetRechargeHistoryItemAsync(const OptionalText& accessToken,
                                                              const OptionalText& rechargeId) const;
  ApiTask<WithdrawalHistoryResponseDto> GetWithdrawalHistoryAsync(
      const OptionalText& accessToken, const OptionalText& cursor = std::nullopt,
      std::optional<std::int32_t> limit = std::nullopt) const;
  ApiTask<WithdrawalHistoryDetailDto> GetWithdrawalHistoryItemAsync(
      const OptionalText& accessToken, const OptionalText& withdrawId) const;
  ApiTask<SupportHistoryResponseDto> GetSupportHistoryAsync(
      const OptionalText& accessToken, const OptionalText& cursor = std::nullopt,
      std::optional<std::int32_t> limit = std::nullopt) const;
  ApiTask<GameHistoryResponseDto> GetGameHistoryAsync(
      const OptionalText& accessToken, const OptionalText& gameSlug,
      const OptionalText& cursor = std::nullopt,
      std::optional<std::int32_t> limit = std::nullopt) const;
  ApiTask<WithdrawalRequestResponseDto> SubmitWithdrawalRequestAsync(
      const OptionalText& accessToken, const WithdrawalRequestDto& request) const;
  ApiTask<WithdrawalHelpResponseDto> SubmitWithdrawalHelpAsync(
      const OptionalText& accessToken, const WithdrawalHelpRequestDto& request) const;
  ApiTask<RechargeHelpResponseDto> SubmitRechargeHelpAsync(
      const OptionalText& accessToken, const RechargeHelpRequestDto& request) const;
  ApiTask<BonusConverterBalanceDto> GetBonusConverterAsync(const OptionalText& accessToken) const;
  ApiTask<BonusConverterCollectResponseDto> CollectBonusConverterAsync(
      const OptionalText& accessToken) const;
  ApiTask<WalletBalanceDto> AddDemoCashAsync(const OptionalText& accessToken, std::int32_t amount,
                                             const OptionalText& note) const;
  ApiTask<CashierConfigDto> GetCashierAsync(const OptionalText& accessToken) const;
  ApiTask<CashierCheckoutResponseDto> CheckoutCashierAsync(
      const OptionalText& accessToken, const OptionalText& productKey,
      const OptionalText& paymentMethodKey) const;
  ApiTask<CashierPaymentSessionResponseDto> CreateCashierPaymentSessionAsync(
      const OptionalText& accessToken, const OptionalText& productKey,
      const OptionalText& paymentMethodKey, const OptionalText& note) const;
  ApiTask<CashierPaymentOrderResponseDto> GetCashierPaymentOrderAsync(
      const OptionalText& accessToken, const OptionalText& orderId) const;
  ApiTask<VipGiftOverviewDto> GetVipGiftOverviewAsync(const OptionalText& accessToken) const;
  ApiTask<VipGiftClaimResponseDto> ClaimVipGiftAsync(const OptionalText& accessToken,
                                                     std::int32_t level,
                                                     const OptionalText& period) const;
  ApiTask<InboxResponseDto> GetInboxAsync(const OptionalText& accessToken,
                                          const OptionalText& filter = std::nullopt) const;
  ApiTask<InboxResponseDto> ReadInboxMessageAsync(const OptionalText& accessToken,
                                                  const OptionalText& messageId,
                                                  const OptionalText& filter = std::nullopt) const;
  ApiTask<InboxResponseDto> ReadAllInboxMessagesAsync(
      const OptionalText& accessToken, const OptionalText& filter = std::nullopt) const;
  ApiTask<InboxClaimResponseDto> ClaimInboxMessageAsync(
      const OptionalText& accessToken, const OptionalText& messageId,
      const OptionalText& filter = std::nullopt) const;
  ApiTask<InboxClaimAllResponseDto> ClaimAllInboxMessagesAsync(
      const OptionalText& accessToken, const OptionalText& filter = std::nullopt) const;

  // Path builders (pure). Values are escaped with platform::EscapeUrl; a null value is empty.
  static std::string BuildAppUpdatePath(const OptionalText& platform,
                                        std::int32_t currentVersionCode,
                                        const OptionalText& currentVersionName);
  static std::string BuildHistoryPath(const std::string& basePath, const OptionalText& cursor,
                                      std::optional<std::int32_t> limit);
  static std::string BuildGameHistoryPath(const OptionalText& gameSlug, const OptionalText& cursor,
                                          std::optional<std::int32_t> limit);
  static std::string BuildInboxPath(const OptionalText& filter, const std::string& basePath);
  // A path segment made of a caller's identifier.
  static std::string EscapeSegment(const OptionalText& value);

  // The device block of the logins and the phone code request.
  static DeviceContextPayload BuildDeviceContext(const OptionalText& deviceId);
  static std::string ResolvePlatform();

 private:
  struct ApiErrorResponse;
  struct DemoWalletCreditRequestPayload;
  static std::string ExtractErrorMessage(const platform::HttpResponse& response);

  template <class T>
  ApiTask<T> SendAsync(const char* method, std::string path, std::optional<std::string> body,
                       const OptionalText& accessToken) const;
  template <class T, class Body>
  ApiTask<T> SendJsonAsync(const char* method, std::string path, const Body& body,
                           const OptionalText& accessToken) const;

  std::string baseUrl_;
};

}  // namespace Mervalo::Client::Auth
