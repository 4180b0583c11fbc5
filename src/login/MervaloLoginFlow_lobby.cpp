// The login flow's two screens, the lobby view and the announcement refresh.

#include <exception>
#include <sstream>
#include <utility>

#include "base/log.h"
#include "base/prefs.h"
#include "base/text.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "login/MervaloLobbyAnnouncementMarquee.h"
#include "login/MervaloLoginFlow.h"

namespace Mervalo::Client::Auth {

namespace Text = platform::Text;

namespace {

// An unset reference is skipped, so a scene without one of the roots still runs the screen
// switches below.
void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (engine::GameObject* o = object.get()) o->SetActive(active);
}

// Returns a reference, not a copy: either into the caller's optional or to a static empty string
// that outlives every call. Keep the optional alive as long as the result is used.
const std::string& Or(const std::optional<std::string>& value) {
  static const std::string empty;
  return value ? *value : empty;
}

}  // namespace

// Chooses by stored data alone, before any request has been made; a saved session shows the lobby
// root while it is still being restored.
void MervaloLoginFlow::ApplyInitialRootVisibility() {
  if (MervaloLoginSessionStore::HasSavedSession()) {
    ShowRestoringSession();
  } else {
    ShowLogin();
  }
}

// The lobby root is visible here although lobbyEntered_ stays false. ShowLobby sets that flag once
// there is a login to show, so visibility must not be read as "entered".
void MervaloLoginFlow::ShowRestoringSession() {
  lobbyEntered_ = false;
  SetActive(loginRoot, false);
  SetActive(lobbyRoot, true);
}

void MervaloLoginFlow::ShowLogin() {
  lobbyEntered_ = false;
  // Also moves lobbyVisit_ on, so an announcement request still under way cannot feed the marquee
  // after the switch to the login screen.
  StopLobbyAnnouncementRefresh();
  SetActive(loginRoot, true);
  SetActive(lobbyRoot, false);
}

// An installed sink replaces the marquee entirely and is called even when lobbyRoot is unset, with
// a null root. A missing lobby and a lobby without announcements both arrive as nullopt.
void MervaloLoginFlow::FeedMarquee(const std::optional<LobbyResponseDto>& lobby) {
  const auto& sink = AnnouncementSink();
  const auto announcements = lobby ? lobby->announcements : std::nullopt;
  if (sink) {
    sink(lobbyRoot.get(), announcements);
    return;
  }
  if (lobbyRoot)
    (void)UI::MervaloLobbyAnnouncementMarquee::TryCreateOrConfigureFrom(lobbyRoot.get(),
                                                                        announcements);
}

void MervaloLoginFlow::ShowLobby(const LoginResponseDto& login,
                                 const std::optional<PlayerProfileDto>& profile,
                                 const std::optional<LobbyResponseDto>& lobby,
                                 bool restoredSession) {
  lobbyEntered_ = true;
  SetActive(loginRoot, false);
  // The root is activated before the marquee is fed, so the marquee is set up on a visible lobby.
  if (lobbyRoot) {
    lobbyRoot->SetActive(true);
    FeedMarquee(lobby);
  }
  // The marquee was fed just above, so the first refresh may wait a full interval. A login without
  // tokens passes a blank token, which ends the previous refresh and starts none.
  StartLobbyAnnouncementRefresh(login.tokens ? Or(login.tokens->accessToken) : "");

  // Without a profile the empty one gives the name "Guest Player" and the label "ID:--".
  const PlayerProfileDto shown = profile.value_or(PlayerProfileDto{});
  const std::string name = ResolveDisplayName(shown.playerId, shown.displayName);
  if (auto* label = playerNameLabel.get()) label->text = name;
  if (auto* label = playerIdLabel.get())
    label->text = Text::IsBlank(shown.playerId) ? std::string("ID:--") : "ID:" + *shown.playerId;
  platform::Prefs& prefs = platform::Prefs::Current();
  // The resolved name is stored, the one the label shows, while the summary below prints the
  // display name as the profile holds it.
  prefs.SetString(MervaloLoginSessionStore::DisplayNameKey, name);
  prefs.SetString(MervaloLoginSessionStore::AvatarUrlKey, Or(shown.avatarUrl));
  prefs.Save();

  const std::string desc = DescribeProvider(login.session ? login.session->provider : std::nullopt);
  std::ostringstream summary;
  if (restoredSession) {
    summary << desc << " session restored\n";
  } else {
    summary << (login.isNewUser ? "New " : "Returning ") << desc << " account\n";
  }
  summary << "\nPlayer Details\n"
          << "Provider: " << desc << "\n"
          << "Player Id: " << Or(shown.playerId) << "\n"
          << "Name: " << Or(shown.displayName) << "\n"
          << "User Id: " << Or(shown.userId) << "\n"
          << "Language: " << Or(shown.language) << "\n"
          << "Session Id: " << (login.session ? Or(login.session->sessionId) : "") << "\n"
          << "\nLobby Games\n";
  if (lobby && lobby->games)
    for (const GameCatalogEntryDto& game : *lobby->games)
      summary << "- " << Or(game.name) << " [" << Or(game.category) << "]\n";
  // This call can create and store a device identity when none exists yet, so building the summary
  // is not a pure read.
  summary << "\nDevice Id: " << MervaloLoginSessionStore::GetOrCreateDeviceId() << "\n";
  if (auto* label = lobbySummaryLabel.get()) {
    label->text = summary.str();
  } else {
    platform::Log::Info(summary.str());
  }
}

// The stop comes first because it changes lobbyVisit_, and the new routine must carry the new
// value. With lobbyVisit_ at 4, the routine gets 5; leaving the lobby makes it 6, and an answer
// tagged 5 no longer matches.
void MervaloLoginFlow::StartLobbyAnnouncementRefresh(const std::string& accessToken) {
  StopLobbyAnnouncementRefresh();
  if (Text::IsBlank(accessToken) || !lobbyRoot || !isActiveAndEnabled()) return;
  refreshRoutine_ = StartRoutine(RefreshLobbyAnnouncementsRoutine(accessToken, lobbyVisit_));
}

void MervaloLoginFlow::StopLobbyAnnouncementRefresh() {
  // Counted before the early return: requests are detached, so stopping the routine does not stop
  // one already sent.
  ++lobbyVisit_;  // answers of the refresh that ends here are dropped
  if (!refreshRoutine_) return;
  StopRoutine(refreshRoutine_);
  refreshRoutine_ = {};
}

// The parameters are taken by value because the coroutine outlives the call that starts it. Each
// tick detaches its request, so a slow answer does not delay the loop, and a hidden lobby skips a
// tick without ending it.
engine::Routine MervaloLoginFlow::RefreshLobbyAnnouncementsRoutine(std::string accessToken,
                                                                   std::uint64_t visit) {
  while (true) {
    co_await engine::WaitSeconds(LobbyAnnouncementRefreshSeconds);
    if (lobbyRoot && lobbyRoot->activeInHierarchy())
      RefreshLobbyAnnouncementsOnceAsync(engine::Ref<MervaloLoginFlow>(this), accessToken, visit)
          .Detach();
  }
}

engine::Task<void> MervaloLoginFlow::RefreshLobbyAnnouncementsOnceAsync(
    engine::Ref<MervaloLoginFlow> self, std::string accessToken, std::uint64_t visit) {
  // One request at a time. The flag belongs to the flow and not to a visit, so a tick is also
  // skipped while a request from an earlier visit is open.
  if (self->isRefreshingLobbyAnnouncements_ || !self->apiClient_ || Text::IsBlank(accessToken))
    co_return;
  self->isRefreshingLobbyAnnouncements_ = true;
  std::string failure;
  try {
    auto request = self->apiClient_->GetLobbyAsync(accessToken);
    std::optional<LobbyResponseDto> lobby = co_await request;
    // The component may have been destroyed while the request was pending, so self is tested again
    // before any member is touched.
    if (!self) co_return;
    // An answer for a lobby that has been left (or entered again by another sign-in) is dropped.
    const bool current = self->lobbyVisit_ == visit;
    if (current && self->lobbyRoot && self->lobbyRoot->activeInHierarchy())
      self->FeedMarquee(lobby);
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!self) co_return;
  if (!failure.empty())
    platform::Log::Info("[MervaloLoginFlow] Lobby announcement refresh failed: " + failure);
  // Reached after success, failure and a dropped answer alike; if it were skipped, every later
  // refresh would return at once.
  self->isRefreshingLobbyAnnouncements_ = false;
}

// A preferred name that merely repeats the player id does not count as a name. For id "84213377",
// " Robin " gives "Robin", while "84213377" or a blank name gives "player_3377".
std::string MervaloLoginFlow::ResolveDisplayName(const std::optional<std::string>& playerId,
                                                 const std::optional<std::string>& preferred) {
  const std::string id = Or(playerId);
  if (!Text::IsBlank(preferred)) {
    std::string trimmed = Text::Trim(preferred);
    if (trimmed != id) return trimmed;
  }
  if (Text::IsBlank(id)) return "Guest Player";
  return "player_" + std::string(Text::LastCharacters(id, 4));
}

// Known providers get a fixed spelling, so "FACEBOOK" becomes "Facebook"; an unknown one is shown
// as received, and a missing one reads "Saved".
std::string MervaloLoginFlow::DescribeProvider(const std::optional<std::string>& provider) {
  if (Text::IsBlank(provider)) return "Saved";
  if (Text::EqualsIgnoreCase(*provider, "facebook")) return "Facebook";
  if (Text::EqualsIgnoreCase(*provider, "guest")) return "Guest";
  return *provider;
}

}  // namespace Mervalo::Client::Auth
