// The login flow on a scripted backend: roots, restore, guest road, lobby entry, socket messages,
// announcement refresh and status texts.

#include <gtest/gtest.h>

#include "login/MervaloLobbyAnnouncementMarquee.h"
#include "login/MervaloReferralCodePanel.h"
#include "loginflow/login_flow_fixture.h"

namespace loginflowtest {
namespace {

using platform::LogLevel;

TEST_F(LoginFlowScene, WakingShowsTheRootOfTheSavedSessionState) {
  // The unsaved round comes first, because what SaveSession writes stays in the stores for the
  // rest of the test.
  for (const bool saved : {false, true}) {
    SCOPED_TRACE(saved);
    if (saved) SaveSession();
    // Both roots are switched on by hand, so the checks prove that waking itself switched one off.
    // No step follows AddFlow: the choice is made at once, before any answer could arrive.
    loginRoot_->SetActive(true);
    lobbyRoot_->SetActive(true);
    if (holder_) engine::Destroy(holder_);
    t_.Step();
    AddFlow();
    EXPECT_EQ(loginRoot_->activeSelf(), !saved);
    EXPECT_EQ(lobbyRoot_->activeSelf(), saved);
  }
}

TEST_F(LoginFlowScene, NoSavedSessionAsksForSignIn) {
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  EXPECT_TRUE(loginRoot_->activeSelf());
  EXPECT_TRUE(
      log_.Contains(LogLevel::Info, "[MervaloLoginFlow] Checking for any saved session..."));
  EXPECT_EQ(status_->text, "Use mobile or guest to sign in.");
  // With nothing to restore, the flow reaches its sign-in text without a single request.
  EXPECT_TRUE(http_.Requests().empty());
}

TEST_F(LoginFlowScene, RequiredUpdateStopsBeforeTheRestore) {
  SaveSession();
  // Goes to the first request whatever its route. That is the gate's, since the update check runs
  // before the restore.
  http_.AnswerNext(platform::FakeHttpClient::Json(200, R"({"enabled":true,"required":true})"));
  AddFlow([](MervaloLoginFlow& flow) {
    // The gate has to be on the flow's object before it wakes, which is why it is added in the
    // configure step.
    flow.gameObject().AddComponent<Mervalo::Client::Auth::MervaloAppUpdateGate>();
  });
  ASSERT_TRUE(RunUntilStatus("Update required before entering the app."));
  // Extra frames give a wrongly started restore time to show up as a request.
  t_.StepFrames(10);
  EXPECT_EQ(RequestsTo("/api/auth/refresh"), 0u);
  // The stop leaves the root as waking set it: a saved session shows the lobby, and nothing
  // switches it back.
  EXPECT_TRUE(lobbyRoot_->activeSelf());
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r0");
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "[MervaloLoginFlow] Checking for app updates..."));
}

TEST_F(LoginFlowScene, SavedSessionRestoreOutcomes) {
  // Only status 401 on the refresh counts as a refusal and clears the session. The error text is
  // built as path, status, then the body's message, so 500 with "down" ends in "failed: 500 down".
  // The last row puts "401" into the message of a 403, which a search through the text would
  // mistake for a refusal.
  const struct {
    const char* name;
    long status;
    const char* body;
    const char* statusText;
    bool sessionKept;
  } cases[] = {
      {"refused refresh clears the session", 401, R"({"message":"Refresh token is invalid"})",
       "Saved session expired. Sign in again.", false},
      {"a server error keeps it", 500, R"({"message":"down"})",
       "Saved session could not be restored right now. Please try again: Request to "
       "/api/auth/refresh failed: 500 down",
       true},
      {"a 401 on another message text still only counts by status", 403,
       R"({"message":"Request to /api/auth/refresh failed: 401 x"})",
       "Saved session could not be restored right now. Please try again: Request to "
       "/api/auth/refresh failed: 403 Request to /api/auth/refresh failed: 401 x",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (holder_) engine::Destroy(holder_);
    t_.Step();
    // Written anew in each round, because the refused case removes the tokens and the player id.
    SaveSession();
    Answer("POST", "/api/auth/refresh", c.status, c.body);
    AddFlow();
    ASSERT_TRUE(RunUntilStatus(c.statusText));
    // Waking showed the lobby root, so each failed restore has to switch back to the login root,
    // even when the session is kept for another try.
    EXPECT_TRUE(loginRoot_->activeSelf());
    EXPECT_FALSE(lobbyRoot_->activeSelf());
    EXPECT_EQ(credentials_.Read("mervalo.refresh-token").has_value(), c.sessionKept);
    EXPECT_EQ(prefs_.HasKey("mervalo.player-id"), c.sessionKept);
    // The device id survives a refused session too; it belongs to the device and not to the login.
    EXPECT_EQ(prefs_.GetString("mervalo.device-id"), "dev-1");
  }
}

TEST_F(LoginFlowScene, RestoredSessionEntersTheLobbyAndConnects) {
  SaveSession();
  AnswerLobbyRoutes("guest");
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Guest session restored and sent to lobby."));
  EXPECT_FALSE(loginRoot_->activeSelf());
  EXPECT_TRUE(lobbyRoot_->activeSelf());
  // r2 comes from the refresh answer, so the saved r0 was exchanged and the new token stored.
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r2");
  // The scripted profile holds " Ann "; the label and the stored name are trimmed, while the
  // logged summary below keeps the spaces.
  EXPECT_EQ(name_->text, "Ann");
  EXPECT_EQ(id_->text, "ID:p-1234");
  EXPECT_EQ(prefs_.GetString("mervalo.profile.display-name"), "Ann");
  ASSERT_EQ(socket_->connects.size(), 1u);
  EXPECT_EQ(socket_->connects[0].baseUrl, kBaseUrl);
  EXPECT_EQ(socket_->connects[0].path, "/ws/session");
  // The socket gets the fresh access token a2, not the saved a0.
  EXPECT_EQ(socket_->connects[0].token, "a2");
  // One feed with the two scripted announcements.
  EXPECT_EQ(marqueeCounts_, (std::vector<int>{2}));
  // No summary label: the summary is logged as it is.
  EXPECT_TRUE(log_.Contains(LogLevel::Info,
                            "Guest session restored\n\nPlayer Details\nProvider: Guest\nPlayer Id: "
                            "p-1234\nName:  Ann \nUser Id: u1\nLanguage: \nSession Id: s1\n\nLobby "
                            "Games\n- Teen Patti [cards]\n\nDevice Id: dev-1\n"));
}

TEST_F(LoginFlowScene, GuestRoadTakesOneTapAndReportsFailures) {
  AnswerLobbyRoutes("guest");
  // Replaces the lobby answer set just above, so the login succeeds and the step after it fails.
  Answer("GET", "/api/lobby", 503, R"({"message":"Lobby offline"})");
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  auto* button = guest_->GetComponent<engine::ui::Button>();  // wired by its label
  button->onClick.Invoke();
  // The second tap comes while the first login is running and must be ignored; the single login
  // request counted below proves it.
  button->onClick.Invoke();
  EXPECT_TRUE(flow_->isBusy());
  EXPECT_FALSE(button->interactable);
  EXPECT_EQ(flow_->persistentStatusMessage(), "Signing in as guest...");
  ASSERT_TRUE(
      RunUntilStatus("Guest login failed: Request to /api/lobby failed: 503 Lobby offline"));
  EXPECT_EQ(RequestsTo("/api/auth/login"), 1u);
  EXPECT_FALSE(flow_->isBusy());
  // The button is usable again after a failure, so the player can retry.
  EXPECT_TRUE(button->interactable);
  // The login answer's session stays saved; the device identity is the guest identity.
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r1");
  EXPECT_EQ(prefs_.GetString("mervalo.device-id"), prefs_.GetString("mervalo.guest-device-id"));
  // The lobby is fetched before the socket is opened, so a failed lobby entry leaves no
  // connection.
  EXPECT_TRUE(socket_->connects.empty());
}

TEST_F(LoginFlowScene, LobbyEntryTextsAndBootstrapFetchedUntilOneArrives) {
  // The rounds share one flow, so bootstrapFetches is a running total. The first answer is empty
  // and is not kept, so round two fetches again and the total becomes 2. That answer is kept:
  // rounds three and four fetch nothing, ignore "/other" and still use "/rt/s". The provider
  // appears in lower case in the text, and an empty one reads as "saved".
  const struct {
    const char* provider;
    bool isNewUser;
    const char* bootstrap;
    const char* status;
    std::size_t bootstrapFetches;
    const char* socketPath;
  } cases[] = {
      {"guest", true, "", "New guest account created and sent to lobby.", 1, "/ws/session"},
      {"phone", true, R"({"sessionWebSocketPath":"/rt/s"})",
       "New phone account created and sent to lobby.", 2, "/rt/s"},
      {"Facebook", false, R"({"sessionWebSocketPath":"/other"})",
       "Returning facebook account sent to lobby.", 2, "/rt/s"},
      {"", false, "{}", "Returning saved account sent to lobby.", 2, "/rt/s"},
  };
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    AnswerLobbyRoutes(c.provider, c.isNewUser);
    Answer("GET", "/api/config/bootstrap", 200, c.bootstrap);
    // Called directly and not through the button, so the test holds the task and can wait for its
    // end.
    auto task = flow_->HandleGuestLoginAsync();
    ASSERT_TRUE(t_.RunUntil([&] { return task.IsCompleted(); }, 200));
    EXPECT_EQ(flow_->persistentStatusMessage(), c.status);
    EXPECT_EQ(RequestsTo("/api/config/bootstrap"), c.bootstrapFetches);
    EXPECT_EQ(socket_->connects.back().path, c.socketPath);
  }
}

TEST_F(LoginFlowScene, SocketConnectFailureKeepsTheLobby) {
  AnswerLobbyRoutes();
  socket_->connectError = "Cannot connect to destination host";
  AddFlow();
  t_.Step();
  // The task is dropped because the status text alone tells when the login is done.
  flow_->HandleGuestLoginAsync().Detach();
  // A socket failure does not count as a failed login: the lobby stays open and the cause goes to
  // the log as a warning.
  ASSERT_TRUE(RunUntilStatus("Lobby ready. Realtime session will reconnect later."));
  EXPECT_TRUE(lobbyRoot_->activeSelf());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning,
                            "[MervaloLoginFlow] Realtime session connection failed after login: "
                            "Cannot connect to destination host"));
}

TEST_F(LoginFlowScene, SocketMessagesAreDrainedInOrderEachFrame) {
  AnswerLobbyRoutes();
  AddFlow();
  t_.Step();
  auto login = flow_->HandleGuestLoginAsync();
  ASSERT_TRUE(t_.RunUntil([&] { return login.IsCompleted(); }, 200));

  auto envelope = [](const char* type, const char* code, const char* message,
                     const char* player = "") {
    SessionSocketEnvelopeDto e;
    e.type = type;
    e.payload.code = code;
    e.payload.message = message;
    e.payload.playerId = player;
    return e;
  };
  // The rows build on each other. The type is matched without regard to case, an error with no
  // message leaves the bare prefix, and an unknown type changes nothing, so the last row expects
  // the text of the row before it.
  const struct {
    SessionSocketEnvelopeDto envelope;
    const char* status;
  } cases[] = {
      {envelope("CONNECT.AUTHENTICATED", "", "", "p1"),
       "HTTP auth complete. Websocket authenticated for player p1."},
      {envelope("server.error", "RATE", "Busy"), "Realtime error: Busy"},
      {envelope("server.error", "", ""), "Realtime error: "},
      {envelope("lobby.update", "", "ignored"), "Realtime error: "},
  };
  for (const auto& c : cases) {
    socket_->queue.push_back(c.envelope);
    // One step is enough, because the flow empties the socket's queue in its frame update.
    t_.Step();
    EXPECT_EQ(flow_->persistentStatusMessage(), c.status);
  }
  // Several in one frame: all handled, the last one wins.
  socket_->queue.push_back(envelope("server.error", "X", "first"));
  socket_->queue.push_back(envelope("connect.authenticated", "", "", "p9"));
  t_.Step();
  EXPECT_TRUE(socket_->queue.empty());
  // The first text was replaced within the same step, so only the log can show that it was
  // handled.
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "[MervaloLoginFlow] Realtime error: first"));
  EXPECT_EQ(flow_->persistentStatusMessage(),
            "HTTP auth complete. Websocket authenticated for player p9.");
  // The same text again is logged, but the label is not rewritten.
  status_->text = "changed";
  socket_->queue.push_back(envelope("connect.authenticated", "", "", "p9"));
  t_.Step();
  EXPECT_EQ(status_->text, "changed");
}

TEST_F(LoginFlowScene, RevokedSessionLogsOut) {
  // The code is matched without regard to case. A message from the server is shown as it is;
  // without one the flow uses its own text.
  const struct {
    const char* code;
    const char* message;
    const char* status;
  } cases[] = {
      {"session_revoked", "", "Logged out because this account was opened on another device."},
      {"UNAUTHORIZED", "Signed in elsewhere", "Signed in elsewhere"},
  };
  AddFlow();
  t_.Step();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    AnswerLobbyRoutes();
    auto login = flow_->HandleGuestLoginAsync();
    ASSERT_TRUE(t_.RunUntil([&] { return login.IsCompleted(); }, 200));
    ASSERT_TRUE(lobbyRoot_->activeSelf());
    ASSERT_TRUE(flow_->isAnnouncementRefreshRunning());
    // Taken as a baseline because the socket is shared by both rounds; each logout must add
    // exactly one disconnect.
    const int disconnects = socket_->disconnects;
    SessionSocketEnvelopeDto e;
    e.type = "server.error";
    e.payload.code = c.code;
    // The first case leaves the field at its default and does not set it to an empty string.
    if (*c.message) e.payload.message = c.message;
    socket_->queue.push_back(e);
    t_.Step();
    EXPECT_EQ(flow_->persistentStatusMessage(), c.status);
    EXPECT_EQ(socket_->disconnects, disconnects + 1);
    EXPECT_TRUE(loginRoot_->activeSelf());
    EXPECT_FALSE(lobbyRoot_->activeSelf());
    // The refresh belongs to the open lobby, so logging out has to stop it as well.
    EXPECT_FALSE(flow_->isAnnouncementRefreshRunning());
    EXPECT_FALSE(credentials_.Read("mervalo.refresh-token").has_value());
    EXPECT_FALSE(credentials_.Read("mervalo.access-token").has_value());
    EXPECT_FALSE(prefs_.HasKey("mervalo.player-id"));
    // Logout removes the tokens and the player id but keeps the guest identity.
    EXPECT_FALSE(prefs_.GetString("mervalo.guest-device-id").empty());
  }
}

TEST_F(LoginFlowScene, AnnouncementsRefreshEveryFifteenSecondsWhileTheLobbyIsActive) {
  AnswerLobbyRoutes();
  AddFlow();
  t_.Step();
  auto login = flow_->HandleGuestLoginAsync();
  ASSERT_TRUE(t_.RunUntil([&] { return login.IsCompleted(); }, 200));
  ASSERT_EQ(RequestsTo("/api/lobby"), 1u);
  // 14.0 s stays short of the interval; the 1.1 s after it make 15.1 s and bring one more fetch.
  t_.Step(14.0);
  EXPECT_EQ(RequestsTo("/api/lobby"), 1u);
  t_.Step(1.1);
  EXPECT_EQ(RequestsTo("/api/lobby"), 2u);
  // Lets the answer arrive. The two feeds are the one from entering the lobby and the one from
  // this refresh.
  t_.StepFrames(3);
  EXPECT_EQ(marqueeCounts_.size(), 2u);

  // A parent of the lobby root switched off: ticks fetch nothing.
  ui_.canvas()->SetActive(false);
  t_.Step(15.1);
  t_.Step(15.1);
  ui_.canvas()->SetActive(true);
  EXPECT_EQ(RequestsTo("/api/lobby"), 2u);

  // A fetch slower than 15 s: the next tick does nothing.
  const std::size_t before = http_.Requests().size();
  platform::FakeHttpClient slow;
  // The flow uses whichever client is current when it sends. This one has no scripted answers, so
  // its request stays open until Complete is called.
  platform::HttpClient::SetCurrent(&slow);
  t_.Step(15.1);
  ASSERT_EQ(slow.Requests().size(), 1u);
  t_.Step(15.1);
  // Still one request: a tick during an open fetch starts no second one.
  EXPECT_EQ(slow.Requests().size(), 1u);
  slow.Complete(0, platform::FakeHttpClient::Json(503, R"({"message":"gone"})"));
  // Only the fixture's own client is pumped by the engine, so this one is pumped by hand.
  slow.Pump();
  t_.StepFrames(3);
  EXPECT_TRUE(
      log_.Contains(LogLevel::Info, "[MervaloLoginFlow] Lobby announcement refresh failed: "));
  t_.Step(15.1);
  // A failed fetch is logged and does not end the refresh: the next tick sends a new request.
  EXPECT_EQ(slow.Requests().size(), 2u);
  // The slow client is a local, so it must not stay current when the test returns.
  platform::HttpClient::SetCurrent(&http_);
  EXPECT_EQ(http_.Requests().size(), before);
}

TEST_F(LoginFlowScene, DestroyDisconnectsTheSocket) {
  AddFlow();
  t_.Step();
  engine::Destroy(holder_);
  t_.Step();
  // No login took place, so teardown disconnects even a socket that was never connected.
  EXPECT_EQ(socket_->disconnects, 1);
}

TEST_F(LoginFlowScene, FacebookBuildsAToastOrFallsBackToATemporaryStatus) {
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  // The built-in template: a toast widget is built under the canvas.
  engine::GameObject* built = ui_.canvas()->FindChild("__ToastNotificationMessage__");
  ASSERT_NE(built, nullptr);
  flow_->HandleFacebookComingSoon();
  // The toast carries the message, so the status label keeps its text.
  EXPECT_EQ(status_->text, "Use mobile or guest to sign in.");
  EXPECT_EQ(ToastNotification::messageScreenPosition, MessageScreenPosition::BottomCenter);

  // A scene widget without its template: the temporary status text instead.
  engine::Destroy(holder_);
  // The widget sits under the canvas and not under the flow, so destroying the flow does not
  // remove it. It has to go, or the next flow would still have a working toast.
  engine::Destroy(built);
  t_.Step();
  ui_.Add("SceneToast", ui_.canvas(), {0.5f, 0.5f}, {0, 0}, {10, 10})
      ->AddComponent<ToastNotification>();
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  flow_->HandleFacebookComingSoon();
  EXPECT_EQ(status_->text, "Facebook login coming soon.");
  // The temporary text is still there after 2.0 s and gone after 2.3 s in total, when the label
  // returns to the persistent message.
  t_.Step(2.0);
  EXPECT_EQ(status_->text, "Facebook login coming soon.");
  t_.Step(0.3);
  EXPECT_EQ(status_->text, "Use mobile or guest to sign in.");
  EXPECT_EQ(flow_->persistentStatusMessage(), "Use mobile or guest to sign in.");
}

TEST_F(LoginFlowScene, LaunchLinkReferralCodeIsCaptured) {
  // Set before the flow is added, because the launch link is read on waking; the code is stored
  // without any step.
  device_.SetLaunchUrl("app://open?ref=ab12");
  AddFlow();
  EXPECT_EQ(prefs_.GetString("mervalo.pending-referral-code"), "AB12");
  // A link that arrives while the flow runs replaces the pending code. Both the "ref" and the
  // "code" parameter are accepted, and the value is stored in upper case: "zz" becomes "ZZ".
  device_.deepLinkActivated.Invoke("app://open?code=zz");
  EXPECT_EQ(prefs_.GetString("mervalo.pending-referral-code"), "ZZ");
  EXPECT_TRUE(
      log_.Contains(LogLevel::Info, "[MervaloLoginFlow] Captured referral code from shared link."));
}

TEST_F(LoginFlowScene, RefusedBackendAddressLeavesTheFlowUsable) {
  environment_.Set("MERVALO_BACKEND_URL", "http://plain.example");
  for (const bool saved : {true, false}) {
    SCOPED_TRACE(saved);
    if (holder_) engine::Destroy(holder_);
    t_.Step();
    if (saved) SaveSession();
    // Blanks the fixture's address, so it cannot take the place of the refused one from the
    // environment.
    AddFlow([](MervaloLoginFlow& flow) { flow.androidBaseUrl = " "; });
    // A refused address leaves the flow without an API client, yet it wakes; each later road has
    // to report the failure as a status text.
    EXPECT_EQ(flow_->apiClient(), nullptr);
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "[MervaloLoginFlow] Backend address refused: "));
    if (saved) {
      // Waking on a saved session shows the lobby root first, so the test waits for the failed
      // restore to switch back.
      ASSERT_TRUE(t_.RunUntil([&] { return loginRoot_->activeSelf(); }, 20));
      EXPECT_TRUE(flow_->persistentStatusMessage().starts_with(
          "Saved session could not be restored right now. Please try again: "));
      EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r0");
    } else {
      t_.Step();
      auto login = flow_->HandleGuestLoginAsync();
      ASSERT_TRUE(t_.RunUntil([&] { return login.IsCompleted(); }, 20));
      EXPECT_TRUE(flow_->persistentStatusMessage().starts_with("Guest login failed: "));
      // Some reason must follow the prefix; its wording is left open.
      EXPECT_GT(flow_->persistentStatusMessage().size(),
                std::string("Guest login failed: ").size());
      EXPECT_FALSE(flow_->isBusy());
    }
  }
  // Covers both rounds: nothing was sent to any address.
  EXPECT_TRUE(http_.Requests().empty());
}

TEST_F(LoginFlowScene, PhoneLoginCompletionEntersTheLobby) {
  AnswerLobbyRoutes();
  AddFlow();
  t_.Step();
  // Built by hand as the result of a sign-in that happened outside the flow, so no login request
  // is involved; pa and pr can come only from here.
  Mervalo::Client::Auth::LoginResponseDto login;
  login.playerId = "p-77";
  login.isNewUser = true;
  login.tokens = Mervalo::Client::Auth::AuthTokensDto{};
  login.tokens->accessToken = "pa";
  login.tokens->refreshToken = "pr";
  login.session = Mervalo::Client::Auth::AuthSessionDto{};
  login.session->provider = "phone";
  auto task = flow_->CompleteExternalLoginAsync(login, flow_->GetOrCreateLoginDeviceId());
  ASSERT_TRUE(t_.RunUntil([&] { return task.IsCompleted(); }, 200));
  EXPECT_FALSE(task.IsFaulted());
  EXPECT_EQ(flow_->persistentStatusMessage(), "New phone account created and sent to lobby.");
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "pr");
  EXPECT_EQ(socket_->connects.back().token, "pa");

  // A failing lobby entry reaches the caller and sets no failure text.
  Answer("GET", "/api/profile/summary", 500, R"({"message":"no"})");
  auto failing = flow_->CompleteExternalLoginAsync(login, "d");
  ASSERT_TRUE(t_.RunUntil([&] { return failing.IsCompleted(); }, 200));
  // Unlike the guest road, which turns a failure into a status text, this one faults the task and
  // leaves the last progress text for the caller to replace.
  EXPECT_TRUE(failing.IsFaulted());
  EXPECT_EQ(flow_->persistentStatusMessage(), "Loading game lobby...");
}

TEST_F(LoginFlowScene, ReferralPromptForNewAccountsOfOtherProviders) {
  // The panel opens only when all conditions hold: a new account, the setting switched on, a
  // provider other than guest or phone in any letter case, and a status answer that allows a code.
  // Each row after the first breaks one of them.
  const struct {
    const char* provider;
    bool isNewUser;
    bool setting;
    const char* status;  // nullptr: the status request fails
    bool opened;
  } cases[] = {
      {"facebook", true, true, R"({"canEnterCode":true})", true},
      {"facebook", true, true, R"({"canEnterCode":false})", false},
      {"facebook", true, true, nullptr, false},
      {"facebook", true, false, R"({"canEnterCode":true})", false},
      {"facebook", false, true, R"({"canEnterCode":true})", false},
      {"GUEST", true, true, R"({"canEnterCode":true})", false},
      {"Phone", true, true, R"({"canEnterCode":true})", false},
  };
  int opened = 0;
  Mervalo::Client::Auth::ReferralPanelOpener() = [&](engine::GameObject* root) {
    EXPECT_EQ(root, lobbyRoot_);
    ++opened;
  };
  AddFlow();
  t_.Step();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.provider) + (c.status ? c.status : " failing"));
    // Changed on a living flow: the setting is read at each login, not on waking.
    flow_->showReferralCodePanelForNewAccounts = c.setting;
    AnswerLobbyRoutes(c.provider, c.isNewUser);
    if (c.status) {
      Answer("GET", "/api/referrals/status", 200, c.status);
    } else {
      Answer("GET", "/api/referrals/status", 500, R"({"message":"later"})");
    }
    // The counter runs across all rows, so each row is judged by its own increase.
    const int before = opened;
    auto task = flow_->HandleGuestLoginAsync();
    ASSERT_TRUE(t_.RunUntil([&] { return task.IsCompleted(); }, 200));
    EXPECT_EQ(opened - before, c.opened ? 1 : 0);
  }
  // A failed check is only logged; the login task still completes and no panel opens.
  EXPECT_TRUE(log_.Contains(LogLevel::Info,
                            "[MervaloLoginFlow] Referral prompt check failed: Request to "
                            "/api/referrals/status failed: 500 later"));
  // The lambda refers to the local counter, so it is removed before that goes out of scope.
  Mervalo::Client::Auth::ReferralPanelOpener() = nullptr;
}

TEST_F(LoginFlowScene, ARuntimeReferralPanelCallsTheFlowsBackend) {
  AnswerLobbyRoutes("facebook", true);
  Answer("GET", "/api/referrals/status", 200, R"({"canEnterCode":true})");
  AddFlow([](MervaloLoginFlow& flow) { flow.showReferralCodePanelForNewAccounts = true; });
  t_.Step();
  auto task = flow_->HandleGuestLoginAsync();
  ASSERT_TRUE(t_.RunUntil([&] { return task.IsCompleted(); }, 200));
  auto* panel =
      lobbyRoot_->GetComponentInChildren<Mervalo::Client::UI::MervaloReferralCodePanel>(true);
  ASSERT_NE(panel, nullptr);
  // The first request is the flow's own check, the second comes from the panel once it is open.
  ASSERT_TRUE(t_.RunUntil([&] { return RequestsTo("/api/referrals/status") == 2; }, 20));
  for (const auto& request : http_.Requests()) EXPECT_TRUE(request.url.starts_with(kBaseUrl));
  // The panel must take over the flow's address, or its requests would go to another backend.
  EXPECT_EQ(panel->androidBaseUrl, kBaseUrl);
}

TEST_F(LoginFlowScene, LobbyAnnouncementsReachTheMarqueeOfTheLobbyRoot) {
  Mervalo::Client::Auth::AnnouncementSink() = nullptr;  // the app's own marquee
  // The test builds only plain objects and a text here. It adds no marquee, so one found under the
  // lobby root afterwards was put there on the way into the lobby.
  engine::GameObject* row = ui_.Add("Row", ui_.AddStretched("Announcements", lobbyRoot_),
                                    {0.5f, 0.5f}, {0, 0}, {900, 60});
  ui_.Add("Label", row, {0.5f, 0.5f}, {0, 0}, {900, 60})->AddComponent<engine::ui::Text>();
  AnswerLobbyRoutes();
  AddFlow();
  t_.Step();
  auto login = flow_->HandleGuestLoginAsync();
  ASSERT_TRUE(t_.RunUntil([&] { return login.IsCompleted(); }, 200));
  EXPECT_NE(
      lobbyRoot_->GetComponentInChildren<Mervalo::Client::UI::MervaloLobbyAnnouncementMarquee>(
          true),
      nullptr);
}

TEST(LoginFlowText, DisplayNamesAndProviders) {
  const struct {
    std::optional<std::string> id, name;
    const char* expected;
  } names[] = {
      {"p-1234", "  Ann  ", "Ann"},
      {"p-1234", "p-1234", "player_1234"},
      {"ab", " ", "player_ab"},
      {std::nullopt, std::nullopt, "Guest Player"},
      // The last four characters, never a cut sequence.
      {"\xE7\x8E\xA9\xE5\xAE\xB6\xE4\xB8\x80\xE4\xBA\x8C\xF0\x9F\x82\xA1", "",
       "player_\xE5\xAE\xB6\xE4\xB8\x80\xE4\xBA\x8C\xF0\x9F\x82\xA1"},
  };
  // A name equal to the id counts as no name, so "p-1234" falls back to the id's last four
  // characters and gives "player_1234". An id shorter than four is used whole, and without id and
  // name the result is "Guest Player". The last id has five characters in 16 bytes; counting
  // characters, not bytes, drops exactly the first.
  for (const auto& c : names)
    EXPECT_EQ(MervaloLoginFlow::ResolveDisplayName(c.id, c.name), c.expected);
  const struct {
    std::optional<std::string> provider;
    const char* expected;
  } providers[] = {{"FACEBOOK", "Facebook"},
                   {"guest", "Guest"},
                   {" ", "Saved"},
                   {std::nullopt, "Saved"},
                   {"phone", "phone"}};
  // Known names are matched without regard to case and get a fixed spelling; "phone" comes back as
  // written, and a blank or absent provider reads "Saved".
  for (const auto& c : providers)
    EXPECT_EQ(MervaloLoginFlow::DescribeProvider(c.provider), c.expected);
}

}  // namespace
}  // namespace loginflowtest
