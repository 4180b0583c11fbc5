#pragma once
// MervaloLoginSessionStore: the login flow's device identities and saved session.
//
// Device identities live in the preference store: the install identity (phone login), the guest
// identity (guest login, shared with AuthManager) and the identity of the current or last session.
// Each is created on first use and then kept. A new stable identity comes from the first source
// that yields one: the Android settings identity ("unity-android-" + it; blank and the known
// placeholder "9774d56d682e549c" are refused), the platform's unique device identifier
// ("unity-system-" + it; blank and exactly "n/a" refused), else a random one ("unity-device-" +
// 32 lower-case hex digits). A failing bridge is logged as a warning and the next source is used.
//
// The session: SaveSession keeps the identities of a login or refresh answer in the preference
// store and its two tokens in the protected credential store, then commits once. ClearSession
// deletes the session, both tokens, the display name, avatar address and mobile number; every
// device identity and the pending referral code stay. HasSavedSession: a device identity and a
// refresh token are both stored (non-blank).
//
// IsUnauthorizedRefreshFailure: the failure is the REST client's request failure for
// "/api/auth/refresh" (path ignoring case) answered with status 401, judged from the error's
// status and path fields, never from its message text.
//
// All members are static; none throws except a failing random generator. Main thread only.

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "backend/MervaloGameDataStore.h"
#include "backend/dto/AuthDtos.h"

namespace Mervalo::Client::Auth {

class MervaloLoginSessionStore final {
 public:
  static constexpr std::string_view DeviceIdKey = "mervalo.device-id";
  static constexpr std::string_view InstallDeviceIdKey = "mervalo.install-device-id";
  static constexpr std::string_view GuestDeviceIdKey = "mervalo.guest-device-id";
  // The session keys are the player store's own (the tokens live in the credential store).
  static constexpr std::string_view PlayerIdKey = UI::MervaloGameDataStore::PlayerIdKey;
  static constexpr std::string_view UserIdKey = UI::MervaloGameDataStore::UserIdKey;
  static constexpr std::string_view SessionIdKey = UI::MervaloGameDataStore::SessionIdKey;
  static constexpr std::string_view AccessTokenKey = UI::MervaloGameDataStore::AccessTokenKey;
  static constexpr std::string_view RefreshTokenKey = UI::MervaloGameDataStore::RefreshTokenKey;
  static constexpr std::string_view DisplayNameKey = UI::MervaloGameDataStore::DisplayNameKey;
  static constexpr std::string_view AvatarUrlKey = UI::MervaloGameDataStore::AvatarUrlKey;
  static constexpr std::string_view MobileNumberKey = UI::MervaloGameDataStore::MobileNumberKey;

  static constexpr std::string_view AndroidPrefix = "unity-android-";
  static constexpr std::string_view SystemPrefix = "unity-system-";
  static constexpr std::string_view DevicePrefix = "unity-device-";
  static constexpr std::string_view GuestPrefix = "unity-guest-device-";
  static constexpr std::string_view RefusedAndroidId = "9774d56d682e549c";

  MervaloLoginSessionStore() = delete;

  // The identity used for phone login: the install identity.
  static std::string GetOrCreateLoginDeviceId();
  static std::string GetOrCreateInstallDeviceId();
  static std::string GetOrCreateGuestDeviceId();
  static std::string GetOrCreateDeviceId();

  // A new identity from the best available source; stores nothing.
  static std::string ResolveStableDeviceId();
  static std::optional<std::string> TryGetAndroidId();
  // `prefix` (DevicePrefix when blank) + 32 lower-case hexadecimal digits.
  static std::string GenerateDeviceId(std::string_view prefix);

  static bool HasSavedSession();
  static void SaveSession(const LoginResponseDto& login, std::string_view deviceId);
  static void ClearSession();

  static bool IsUnauthorizedRefreshFailure(const std::exception& failure);
  // The same for a captured failure; an empty pointer is no unauthorized refresh.
  static bool IsUnauthorizedRefreshFailure(const std::exception_ptr& failure);
};

}  // namespace Mervalo::Client::Auth
