// The player's identities, profile and wallet across launches: a child process writes them into
// the real preference database and credential store in a temporary folder, and this process
// reads them back from the same files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloSessionUtility.h"
#include "base/fake/fake_random.h"
#include "base/linux/file_credential_store.h"
#include "base/linux/sqlite_prefs.h"
#include "login/MervaloLoginSessionStore.h"
#include "login/MervaloReferralLinkState.h"
#include "platform/fake/fake_device.h"

namespace {

namespace fs = std::filesystem;
using Mervalo::Client::Auth::LoginResponseDto;
using Mervalo::Client::Auth::MervaloLoginSessionStore;
using Mervalo::Client::Auth::MervaloReferralLinkState;
using Mervalo::Client::Auth::PlayerProfileSummaryDto;
using Mervalo::Client::UI::MervaloGameDataStore;
using Mervalo::Client::UI::MervaloSessionUtility;

// Distinctive texts, because the test later searches the raw preference files for them and must
// find neither.
constexpr const char* kAccess = "at-9f8e7d6c5b4a-access";
constexpr const char* kRefresh = "rt-1a2b3c4d5e6f-refresh";
// The guest id expected from a launch over FakeRandom: after the prefix, 16 bytes in hex that
// count up from 00 to 0f.
const std::string kGuestId = "unity-guest-device-000102030405060708090a0b0c0d0e0f";

// The stores of one launch over the files in `folder`.
struct Launch {
  explicit Launch(const fs::path& folder)
      : prefs((folder / "prefs.sqlite3").string()),
        credentials((folder / "credentials").string()),
        usePrefs(prefs),
        useCredentials(credentials),
        useDevice(device),
        useRandom(random) {
    device.settingsIdentity = "abc123";
  }
  platform::SqlitePrefs prefs;
  platform::FileCredentialStore credentials;
  platform::FakeDevice device;
  platform::FakeRandom random;
  // Declared after the objects they install, since members are destroyed in reverse order: each
  // installation ends before its store or device goes away.
  platform::Prefs::Scoped usePrefs;
  platform::CredentialStore::Scoped useCredentials;
  platform::Device::Scoped useDevice;
  platform::Random::Scoped useRandom;
};

// Writes one player's whole state through the game's own calls. The guest id comes first because
// SaveSession takes it. `launch` is a local, so its stores are destroyed on return, before the
// child calls _exit, which runs no destructors.
void FirstLaunch(const fs::path& folder) {
  Launch launch(folder);
  const std::string guest = MervaloLoginSessionStore::GetOrCreateGuestDeviceId();
  MervaloLoginSessionStore::GetOrCreateLoginDeviceId();
  LoginResponseDto login;
  login.userId = "user-1";
  login.playerId = "player-1";
  login.tokens.emplace();
  login.tokens->accessToken = kAccess;
  login.tokens->refreshToken = kRefresh;
  login.session.emplace();
  login.session->sessionId = "session-1";
  MervaloLoginSessionStore::SaveSession(login, guest);

  PlayerProfileSummaryDto summary;
  summary.profile.emplace();
  summary.profile->displayName = "Ravi";
  summary.profile->avatarUrl = "https://cdn.example/a.png";
  summary.profile->mobileNumber = "+919800000000";
  summary.wallet.emplace();
  // The amounts all differ, so a balance stored under the wrong key shows up in the later checks.
  summary.wallet->cashBalance = 120;
  summary.wallet->withdrawableBalance = 80;
  summary.wallet->bonusBalance = 7;
  summary.withdrawalEligibleBalance = 30;
  MervaloGameDataStore::ApplyProfileSummary(summary);
  MervaloReferralLinkState::CaptureReferralCodeFromUrl("app://open?ref=ab12");
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class StorePersistenceTest : public ::testing::Test {
 protected:
  StorePersistenceTest() {
    // mkdtemp replaces the six X's in the buffer it is given, so it needs a writable string.
    std::string pattern = (fs::path(::testing::TempDir()) / "mervalo-store-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
  }
  ~StorePersistenceTest() override {
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

  // Runs the first launch in a process of its own, which ends when it is done.
  void RunFirstLaunchInChild() {
    // The fork comes before this process opens a Launch of its own: an open SQLite connection must
    // not be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int code = 0;
      // An exception must not leave this block, or the child would unwind into the test runner and
      // go on as a second copy of it.
      try {
        FirstLaunch(folder_);
      } catch (...) {
        code = 1;
      }
      // _exit skips exit handlers and stdio flushing, so output buffered before the fork is not
      // printed twice.
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
  }

  // Every byte of the folder except the credential store's.
  std::string PreferenceBytes() const {
    std::string bytes;
    for (const auto& entry : fs::recursive_directory_iterator(folder_))
      if (entry.is_regular_file() && entry.path().parent_path().filename() != "credentials")
        bytes += ReadAll(entry.path());
    return bytes;
  }

  fs::path folder_;
};

TEST_F(StorePersistenceTest, IdentitiesProfileAndWalletComeBackInANewProcess) {
  RunFirstLaunchInChild();
  {
    // This scope ends before PreferenceBytes() runs, so the raw files are read with no store of
    // this process open on them.
    Launch launch(folder_);
    // The raw entries are read before GetOrCreateGuestDeviceId() is called, because that call
    // could create a missing id and so hide its loss.
    EXPECT_EQ(launch.prefs.GetString("mervalo.guest-device-id"), kGuestId);
    EXPECT_EQ(launch.prefs.GetString("mervalo.install-device-id"), "unity-android-abc123");
    EXPECT_EQ(launch.prefs.GetString("mervalo.device-id"), kGuestId);
    EXPECT_EQ(MervaloLoginSessionStore::GetOrCreateGuestDeviceId(), kGuestId);
    EXPECT_TRUE(MervaloLoginSessionStore::HasSavedSession());
    EXPECT_EQ(MervaloGameDataStore::PlayerId(), "player-1");
    EXPECT_EQ(MervaloGameDataStore::UserId(), "user-1");
    EXPECT_EQ(MervaloGameDataStore::DisplayName(), "Ravi");
    EXPECT_EQ(MervaloGameDataStore::AvatarUrl(), "https://cdn.example/a.png");
    EXPECT_EQ(MervaloGameDataStore::AccessToken(), kAccess);
    EXPECT_EQ(MervaloGameDataStore::PlayableBalance(), 80);
    EXPECT_EQ(MervaloGameDataStore::DisplayedCashBalance(), 120);
    EXPECT_EQ(MervaloGameDataStore::BonusBalance(), 7);
    EXPECT_EQ(MervaloGameDataStore::WithdrawalEligibleBalance(), 30);
    // The summary supplied no deposited amount; the expected 90 equals the 120 of cash less the 30
    // eligible for withdrawal.
    EXPECT_EQ(launch.prefs.GetFloat("mervalo.profile.deposited", -1), 90);
    EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "AB12");
    EXPECT_EQ(launch.credentials.Read("mervalo.refresh-token"), kRefresh);
    EXPECT_FALSE(MervaloGameDataStore::IsPayoutBalanceHoldActive());
  }
  const std::string bytes = PreferenceBytes();
  // Without a text that is known to be stored, the two token checks would also pass on an empty
  // string.
  EXPECT_NE(bytes.find("player-1"), std::string::npos);  // the entries are there...
  EXPECT_EQ(bytes.find(kAccess), std::string::npos);     // ...the tokens are not
  EXPECT_EQ(bytes.find(kRefresh), std::string::npos);

  {
    // The logout gets a launch of its own, so the checks after it go through newly opened stores
    // and see what reached the files.
    Launch launch(folder_);
    MervaloSessionUtility::ClearSharedSession();
  }
  Launch next(folder_);
  EXPECT_FALSE(MervaloLoginSessionStore::HasSavedSession());
  EXPECT_EQ(MervaloGameDataStore::AccessToken(), "");
  EXPECT_EQ(MervaloGameDataStore::PlayerId(), "");
  EXPECT_EQ(MervaloGameDataStore::PlayableBalance(), 0);
  EXPECT_FALSE(next.credentials.Read("mervalo.refresh-token"));
  // Logout leaves the device ids and the pending referral code in place.
  EXPECT_EQ(next.prefs.GetString("mervalo.device-id"), kGuestId);
  EXPECT_EQ(next.prefs.GetString("mervalo.install-device-id"), "unity-android-abc123");
  EXPECT_EQ(MervaloReferralLinkState::GetPendingReferralCode(), "AB12");
}

}  // namespace
