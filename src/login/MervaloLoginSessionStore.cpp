/*
 * Keeps device identities and the saved session across two stores: identities and profile keys go
 * to the preferences, tokens to the credential store. The install, guest and session identities
 * have separate keys, because saving a session overwrites the session's device identity while the
 * install identity must stay the same. Identities are created lazily on first read, and blank
 * values count as missing throughout. The methods share no state in memory; each reads the stores
 * afresh, and preference changes take a closing Save to be committed.
 */
#include "login/MervaloLoginSessionStore.h"

#include "base/credentials.h"
#include "base/errors.h"
#include "base/log.h"
#include "base/prefs.h"
#include "base/random.h"
#include "base/text.h"
#include "platform/device.h"

namespace Mervalo::Client::Auth {

using platform::CredentialStore;
using platform::Prefs;
namespace Text = platform::Text;

namespace {

constexpr std::string_view kRefreshPath = "/api/auth/refresh";

std::string ValueOr(const std::optional<std::string>& value) { return value.value_or(""); }

// Reads a stored identity, or creates one with `prefix`, stores it and commits.
std::string GetOrCreate(std::string_view key, std::string_view prefix) {
  Prefs& prefs = Prefs::Current();
  std::string stored = prefs.GetString(key);
  if (!Text::IsBlank(stored)) return stored;
  std::string created = MervaloLoginSessionStore::GenerateDeviceId(prefix);
  prefs.SetString(key, created);
  prefs.Save();
  return created;
}

}  // namespace

// Phone login reads the install key, not DeviceIdKey, so a guest login that saved its own identity
// there does not change what phone login sends.
std::string MervaloLoginSessionStore::GetOrCreateLoginDeviceId() {
  return GetOrCreateInstallDeviceId();
}

// Settles the install identity once. A stored "unity-device-12ab" is adopted as it is. A stored
// "unity-guest-device-12ab" is passed over for a newly resolved identity.
std::string MervaloLoginSessionStore::GetOrCreateInstallDeviceId() {
  Prefs& prefs = Prefs::Current();
  std::string install = prefs.GetString(InstallDeviceIdKey);
  if (!Text::IsBlank(install)) return install;

  const std::string stored = prefs.GetString(DeviceIdKey);
  std::string result;
  if (Text::IsBlank(stored) || Text::StartsWithIgnoreCase(stored, GuestPrefix)) {
    // A guest identity is no install identity: phone logins get a stable one of their own.
    result = ResolveStableDeviceId();
    prefs.SetString(InstallDeviceIdKey, result);
    // Fills DeviceIdKey just when it was blank. A guest identity found there stays, since a saved
    // guest session may still depend on it.
    if (Text::IsBlank(stored)) prefs.SetString(DeviceIdKey, result);
  } else {
    result = stored;
    prefs.SetString(InstallDeviceIdKey, result);
  }
  prefs.Save();
  return result;
}

// The guest prefix is what lets GetOrCreateInstallDeviceId recognize this identity once a guest
// session has stored it under DeviceIdKey.
std::string MervaloLoginSessionStore::GetOrCreateGuestDeviceId() {
  return GetOrCreate(GuestDeviceIdKey, GuestPrefix);
}

// Returns whatever identity the last saved session left under DeviceIdKey, possibly a guest one.
// If there is none, it creates a random identity without asking the device.
std::string MervaloLoginSessionStore::GetOrCreateDeviceId() {
  return GetOrCreate(DeviceIdKey, DevicePrefix);
}

// The prefix records which source supplied the identity. Two calls can differ when the random
// fallback is used, so callers must store the result to keep it.
std::string MervaloLoginSessionStore::ResolveStableDeviceId() {
  if (const auto androidId = TryGetAndroidId(); androidId && !Text::IsBlank(*androidId))
    return std::string(AndroidPrefix) + *androidId;

  std::string systemId;
  try {
    systemId = platform::Device::Current().UniqueDeviceIdentifier();
  } catch (const std::exception&) {
    systemId.clear();  // unavailable: the next source is used
  }
  if (!Text::IsBlank(systemId) && systemId != "n/a") return std::string(SystemPrefix) + systemId;

  return GenerateDeviceId(DevicePrefix);
}

std::optional<std::string> MervaloLoginSessionStore::TryGetAndroidId() {
  try {
    std::optional<std::string> answer = platform::Device::Current().SettingsIdentity();
    if (!answer || Text::IsBlank(*answer)) return std::nullopt;
    // A placeholder does not tell devices apart, so accepting it would give several of them one
    // identity.
    if (Text::EqualsIgnoreCase(*answer, RefusedAndroidId)) return std::nullopt;
    return answer;
  } catch (const std::exception& error) {
    platform::Log::Warning(
        std::string("[MervaloLoginFlow] Failed to read ANDROID_ID, falling back: ") + error.what());
    return std::nullopt;
  }
}

std::string MervaloLoginSessionStore::GenerateDeviceId(std::string_view prefix) {
  std::string id(Text::IsBlank(prefix) ? DevicePrefix : prefix);
  id += platform::Random::Current().NewIdentifier();
  return id;
}

// The access token is not consulted: a device identity with a refresh token is enough to count as
// a session.
bool MervaloLoginSessionStore::HasSavedSession() {
  if (Text::IsBlank(Prefs::Current().GetString(DeviceIdKey))) return false;
  return !Text::IsBlank(CredentialStore::Current().Read(RefreshTokenKey));
}

void MervaloLoginSessionStore::SaveSession(const LoginResponseDto& login,
                                           std::string_view deviceId) {
  Prefs& prefs = Prefs::Current();
  CredentialStore& credentials = CredentialStore::Current();

  // Only an absent player identity falls through to the session's; an empty one is kept.
  std::string playerId;
  if (login.playerId)
    playerId = *login.playerId;
  else if (login.session && login.session->playerId)
    playerId = *login.session->playerId;

  // This must be the identity the login was made with, as it replaces the one of the previous
  // session.
  prefs.SetString(DeviceIdKey, deviceId);
  prefs.SetString(PlayerIdKey, playerId);
  prefs.SetString(UserIdKey, ValueOr(login.userId));
  prefs.SetString(SessionIdKey, login.session ? ValueOr(login.session->sessionId) : "");
  // Missing tokens are written as empty text, so nothing of the previous session's tokens remains
  // and HasSavedSession then reports false.
  credentials.Write(AccessTokenKey, login.tokens ? ValueOr(login.tokens->accessToken) : "");
  credentials.Write(RefreshTokenKey, login.tokens ? ValueOr(login.tokens->refreshToken) : "");
  prefs.Save();
}

// DeviceIdKey survives, so it is the deleted refresh token that makes HasSavedSession return false
// afterwards.
void MervaloLoginSessionStore::ClearSession() {
  Prefs& prefs = Prefs::Current();
  CredentialStore& credentials = CredentialStore::Current();
  prefs.DeleteKey(PlayerIdKey);
  prefs.DeleteKey(UserIdKey);
  prefs.DeleteKey(SessionIdKey);
  credentials.Delete(AccessTokenKey);
  credentials.Delete(RefreshTokenKey);
  prefs.DeleteKey(DisplayNameKey);
  prefs.DeleteKey(AvatarUrlKey);
  // The number belongs to the account that signed out; the next one must not show it.
  prefs.DeleteKey(MobileNumberKey);
  prefs.Save();
}

// Every condition must hold: status 401 for "/API/auth/refresh" is accepted, while 401 for another
// path, status 500 for this one, or an error without a status is not.
bool MervaloLoginSessionStore::IsUnauthorizedRefreshFailure(const std::exception& failure) {
  const auto* request = dynamic_cast<const platform::InvalidOperationError*>(&failure);
  if (request == nullptr) return false;
  const std::optional<long> status = request->Status();
  if (!status || *status != 401) return false;
  return Text::EqualsIgnoreCase(request->Path(), kRefreshPath);
}

bool MervaloLoginSessionStore::IsUnauthorizedRefreshFailure(const std::exception_ptr& failure) {
  if (!failure) return false;
  try {
    // Rethrowing is how the captured error gets its type back; catching it by reference keeps the
    // dynamic type that the overload's cast needs. Anything not derived from std::exception counts
    // as no match.
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return IsUnauthorizedRefreshFailure(error);
  } catch (...) {
    return false;
  }
}

}  // namespace Mervalo::Client::Auth
