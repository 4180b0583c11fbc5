// One sign-in at a time: the login flow's guest, phone and saved-session sign-ins and the older
// manager's refuse each other while one runs, and a lobby entry whose session ended meanwhile
// changes nothing.

#include <gtest/gtest.h>

#include "backend/AuthManager.h"
#include "backend/MervaloSessionUtility.h"
#include "backend/MervaloSignInGate.h"
#include "loginflow/login_flow_fixture.h"

namespace loginflowtest {
namespace {

using Mervalo::Client::Auth::LoginResponseDto;
using Mervalo::Client::Auth::MervaloSignInGate;

// Held as a std::string so it compares directly with the status label's text and with the errors
// the manager hands to its callback.
const std::string kBusy(MervaloSignInGate::BusyMessage);

// The tests hold a sign-in half way by leaving one route unanswered, start a second sign-in, and
// only then complete the first with CompleteWith.
class OneSignInTest : public LoginFlowScene {
 protected:
  // Every lobby-entry route answers; the sign-in routes stay unanswered until completed.
  void AnswerEntryRoutes(const char* playerId = "p-1234") {
    Answer("GET", "/api/config/bootstrap", 200, R"({"environment":"test"})");
    // The id is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes.
    Answer("GET", "/api/profile/summary", 200,
           std::string(R"({"profile":{"playerId":")") + playerId + R"(","displayName":"Ann"}})");
    Answer("GET", "/api/lobby", 200, R"({"games":[]})");
  }
  // The tokens and the session start out empty and need a value before anything is written through
  // them. "pa" and "pr" differ from the guest's "a1" and "r1", so a stored or connected token
  // tells which sign-in put it there.
  static LoginResponseDto PhoneLogin() {
    LoginResponseDto login;
    login.playerId = "p-phone";
    login.tokens = Mervalo::Client::Auth::AuthTokensDto{};
    login.tokens->accessToken = "pa";
    login.tokens->refreshToken = "pr";
    login.session = Mervalo::Client::Auth::AuthSessionDto{};
    login.session->provider = "phone";
    return login;
  }
  // The index of the last request to `path` (the URL when it has no scheme of its own).
  std::size_t LastRequest(const std::string& url) const {
    // The flow's requests are looked up by path, the older manager's by full address, so both
    // forms are compared.
    const auto& requests = http_.Requests();
    // Searches from the newest request back, since a path can be asked for more than once. The
    // index is tested before it is decremented, so the unsigned counter stops after 0 and an empty
    // list skips the loop.
    for (std::size_t i = requests.size(); i-- > 0;)
      if (requests[i].url == url || requests[i].url == kBaseUrl + url) return i;
    // The failure is recorded without stopping the test; the 0 below is no match, only a value to
    // return.
    ADD_FAILURE() << "no request to " << url;
    return 0;
  }
  // The request must already have been sent, which is why callers step or wait for it first.
  void CompleteWith(const std::string& url, const std::string& body) {
    http_.Complete(LastRequest(url), platform::FakeHttpClient::Json(200, body));
  }
  // Lists the connects in order, so one comparison checks both how often the socket connected and
  // with whose token.
  std::vector<std::string> SocketTokens() const {
    std::vector<std::string> tokens;
    for (const auto& c : socket_->connects) tokens.push_back(c.token);
    return tokens;
  }
};

TEST_F(OneSignInTest, APhoneLoginWhileAGuestLoginRunsIsRefusedAndSavesNothing) {
  AnswerEntryRoutes();
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  auto guest = flow_->HandleGuestLoginAsync();  // its answer is still on the way
  t_.Step();
  auto phone = flow_->CompleteExternalLoginAsync(PhoneLogin(), "dev-phone");
  // A refused external login ends as a faulted task at once, with no frame in between, while a
  // refused guest tap ends with a status message instead.
  ASSERT_TRUE(phone.IsFaulted());
  // Checked before the guest's answer arrives, because from then on the store rightly holds the
  // guest's tokens.
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token").has_value());
  EXPECT_NE(prefs_.GetString("mervalo.device-id"), "dev-phone");

  CompleteWith("/api/auth/login", Login("p-1234", "guest", false, "a1", "r1"));
  ASSERT_TRUE(t_.RunUntil([&] { return guest.IsCompleted(); }, 200));
  EXPECT_EQ(flow_->persistentStatusMessage(), "Returning guest account sent to lobby.");
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r1");
  EXPECT_EQ(credentials_.Read("mervalo.access-token"), "a1");
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), "p-1234");
  EXPECT_EQ(id_->text, "ID:p-1234");
  // A single connect with the guest's token shows that the refused phone login did not reach the
  // socket either.
  EXPECT_EQ(SocketTokens(), (std::vector<std::string>{"a1"}));
  EXPECT_FALSE(flow_->isBusy());
  EXPECT_FALSE(MervaloSignInGate::IsHeld());
}

TEST_F(OneSignInTest, AGuestTapWhileAPhoneLoginEntersTheLobbyIsRefused) {
  // The profile route is left out on purpose: the phone login gets as far as the lobby entry and
  // waits there, still holding the gate.
  Answer("GET", "/api/config/bootstrap", 200, R"({"environment":"test"})");
  Answer("GET", "/api/lobby", 200, R"({"games":[]})");
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  auto phone = flow_->CompleteExternalLoginAsync(PhoneLogin(), "dev-phone");
  ASSERT_TRUE(t_.RunUntil([&] { return RequestsTo("/api/profile/summary") == 1; }, 20));
  EXPECT_TRUE(flow_->isBusy());
  EXPECT_FALSE(guest_->GetComponent<engine::ui::Button>()->interactable);

  // Calls the handler directly, since the button is not interactable at this point; the refusal
  // must not depend on the button's state.
  auto guest = flow_->HandleGuestLoginAsync();
  EXPECT_TRUE(guest.IsCompleted());
  EXPECT_EQ(status_->text, kBusy);  // for a moment; the persistent text stays
  EXPECT_EQ(flow_->persistentStatusMessage(), "Loading game lobby...");
  // A few frames pass so that a request sent late would still be counted.
  t_.StepFrames(5);
  EXPECT_EQ(RequestsTo("/api/auth/login"), 0u);

  CompleteWith("/api/profile/summary", R"({"profile":{"playerId":"p-phone"}})");
  ASSERT_TRUE(t_.RunUntil([&] { return phone.IsCompleted(); }, 200));
  EXPECT_FALSE(phone.IsFaulted());
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "pr");
  EXPECT_EQ(id_->text, "ID:p-phone");
  EXPECT_EQ(SocketTokens(), (std::vector<std::string>{"pa"}));
  EXPECT_TRUE(guest_->GetComponent<engine::ui::Button>()->interactable);
  // Three seconds outlast the short refusal message, after which the label shows the persistent
  // text again.
  t_.Step(3);
  EXPECT_EQ(status_->text, flow_->persistentStatusMessage());
}

TEST_F(OneSignInTest, TheOlderManagersSignInsAndTheFlowsRefuseEachOther) {
  AnswerEntryRoutes();
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  auto* manager = engine::GameObject::Create("Auth")->AddComponent<AuthManager>();
  std::vector<std::string> errors;
  manager->OnLoginError = [&](const std::string& error) { errors.push_back(error); };

  // The manager's sign-in runs: the guest button is refused.
  manager->Guest();
  // The manager builds its own address, so the full one is looked up. The index is kept because
  // the answer is given only after the guest tap has been refused.
  const std::size_t managerRequest = LastRequest(manager->GetNormalizedBackendUrl() +
                                                 std::string(AuthManager::DefaultGuestEndpoint));
  auto refused = flow_->HandleGuestLoginAsync();
  EXPECT_TRUE(refused.IsCompleted());
  EXPECT_EQ(RequestsTo("/api/auth/login"), 0u);
  platform::HttpResponse failed = platform::FakeHttpClient::Json(500, R"({"error":"down"})");
  failed.success = false;
  http_.Complete(managerRequest, failed);
  ASSERT_TRUE(t_.RunUntil([&] { return !errors.empty(); }, 20));
  // The text comes out of the "error" field of the 500 answer's body.
  EXPECT_EQ(errors.back(), "down");

  // The flow's sign-in runs: the manager is refused, and sends nothing.
  auto guest = flow_->HandleGuestLoginAsync();
  t_.Step();
  // Counted after the flow's own request is out, so any growth would be the manager's doing.
  const std::size_t requests = http_.Requests().size();
  manager->Login("a@b", "pw");
  EXPECT_EQ(errors.back(), kBusy);
  EXPECT_EQ(http_.Requests().size(), requests);
  CompleteWith("/api/auth/login", Login("p-1234", "guest", false, "a1", "r1"));
  ASSERT_TRUE(t_.RunUntil([&] { return guest.IsCompleted(); }, 200));
  EXPECT_EQ(credentials_.Read("mervalo.access-token"), "a1");
  EXPECT_FALSE(MervaloSignInGate::IsHeld());

  // A holder that goes away frees the gate.
  manager->Guest();
  // Without this the last check could pass on a gate that was never taken.
  ASSERT_TRUE(MervaloSignInGate::IsHeld());
  // The manager is destroyed with its request unanswered, so no completion can release the gate;
  // the step lets the destruction take effect.
  engine::Destroy(&manager->gameObject());
  t_.Step();
  EXPECT_FALSE(MervaloSignInGate::IsHeld());
}

TEST_F(OneSignInTest, ALogoutDuringTheLobbyEntryLeavesNoLobbyOfTheEndedSession) {
  // The lobby route has no answer, so the entry waits there with the login already accepted. That
  // is the moment the logout falls into.
  Answer("GET", "/api/config/bootstrap", 200, R"({"environment":"test"})");
  Answer("GET", "/api/profile/summary", 200, R"({"profile":{"playerId":"p-1234"}})");
  AddFlow();
  ASSERT_TRUE(RunUntilStatus("Use mobile or guest to sign in."));
  auto guest = flow_->HandleGuestLoginAsync();
  t_.Step();
  CompleteWith("/api/auth/login", Login("p-1234", "guest", false, "a1", "r1"));
  ASSERT_TRUE(t_.RunUntil([&] { return RequestsTo("/api/lobby") == 1; }, 50));
  Mervalo::Client::UI::MervaloSessionUtility::ClearSharedSession();  // the game logs out
  CompleteWith("/api/lobby", R"({"games":[]})");
  ASSERT_TRUE(t_.RunUntil([&] { return guest.IsCompleted(); }, 50));
  EXPECT_EQ(flow_->persistentStatusMessage(),
            "Guest login failed: " + std::string(MervaloSignInGate::SessionChangedMessage));
  // The lobby answer itself was good; the entry must still show no lobby or player id, open no
  // socket and leave no access token once its session is gone.
  EXPECT_FALSE(lobbyRoot_->activeSelf());
  EXPECT_EQ(id_->text, "");
  EXPECT_TRUE(socket_->connects.empty());
  EXPECT_FALSE(credentials_.Read("mervalo.access-token").has_value());

  // A restore whose session ended while the refresh was on the way saves nothing.
  if (holder_) engine::Destroy(holder_);
  t_.Step();
  SaveSession();
  AddFlow();
  ASSERT_TRUE(t_.RunUntil([&] { return RequestsTo("/api/auth/refresh") == 1; }, 20));
  Mervalo::Client::UI::MervaloSessionUtility::ClearSharedSession();
  CompleteWith("/api/auth/refresh", Login("p-1234", "guest", false, "a2", "r2"));
  // The login screen coming back marks the end of the failed restore; only then does it mean
  // anything that "r2" was not stored.
  ASSERT_TRUE(t_.RunUntil([&] { return loginRoot_->activeSelf(); }, 20));
  EXPECT_EQ(flow_->persistentStatusMessage(),
            "Saved session could not be restored right now. Please try again: " +
                std::string(MervaloSignInGate::SessionChangedMessage));
  EXPECT_FALSE(credentials_.Read("mervalo.refresh-token").has_value());
  EXPECT_TRUE(socket_->connects.empty());
}

TEST_F(OneSignInTest, AnAnnouncementAnswerOfAnEarlierLobbyIsDropped) {
  AnswerLobbyRoutes();  // two announcements
  AddFlow();
  t_.Step();
  auto first = flow_->HandleGuestLoginAsync();
  ASSERT_TRUE(t_.RunUntil([&] { return first.IsCompleted(); }, 200));
  // A second client catches just the announcement refresh. Putting http_ back afterwards lets the
  // next sign-in be answered while the old request stays open in this one.
  platform::FakeHttpClient slow;  // the next refresh stays on the way
  platform::HttpClient::SetCurrent(&slow);
  // One step of 15.1 seconds is enough for the lobby to ask for announcements exactly once.
  t_.Step(15.1);
  ASSERT_EQ(slow.Requests().size(), 1u);
  platform::HttpClient::SetCurrent(&http_);

  // The server logs the player out; the next sign-in enters a new lobby.
  SessionSocketEnvelopeDto revoke;
  revoke.type = "server.error";
  revoke.payload.code = "SESSION_REVOKED";
  socket_->queue.push_back(revoke);
  t_.Step();
  ASSERT_FALSE(lobbyRoot_->activeSelf());
  auto second = flow_->HandleGuestLoginAsync();
  ASSERT_TRUE(t_.RunUntil([&] { return second.IsCompleted(); }, 200));
  ASSERT_TRUE(lobbyRoot_->activeSelf());
  // Taken once the second lobby is up, so its own announcements are already counted.
  const std::vector<int> feeds = marqueeCounts_;

  // Three entries where the lobby routes give two, so an accepted late answer would stand out in
  // the counts.
  slow.Complete(0, platform::FakeHttpClient::Json(
                       200, R"({"announcements":[{"message":"old"},{"message":"old"},)"
                            R"({"message":"old"}]})"));
  slow.Pump();
  t_.StepFrames(3);
  EXPECT_EQ(marqueeCounts_, feeds);
}

TEST_F(OneSignInTest, TheOlderManagersRefreshAndTheRestoreNeverSpendOneRefreshTokenTwice) {
  SaveSession();
  AddFlow();  // its restore is on the way
  ASSERT_TRUE(t_.RunUntil([&] { return RequestsTo("/api/auth/refresh") == 1; }, 20));
  auto* manager = engine::GameObject::Create("Auth")->AddComponent<AuthManager>();
  prefs_.SetString("mervalo.device-id", "dev-1");
  std::vector<std::string> errors;
  manager->RefreshSharedSession(nullptr, [&](const std::string& e) { errors.push_back(e); });
  // The refusal reaches the error callback before the call returns, and the request count below
  // stays at the restore's one.
  EXPECT_EQ(errors, (std::vector<std::string>{kBusy}));
  EXPECT_EQ(http_.Requests().size(), 1u);

  CompleteWith("/api/auth/refresh", Login("p-1234", "guest", false, "a2", "r2"));
  AnswerEntryRoutes();
  ASSERT_TRUE(RunUntilStatus("Guest session restored and sent to lobby."));
  // The status text can appear before the gate is free, so the release is waited for separately.
  ASSERT_TRUE(t_.RunUntil([&] { return !MervaloSignInGate::IsHeld(); }, 20));

  // The manager's refresh runs: the guest button is refused.
  manager->RefreshSharedSession(nullptr, [&](const std::string& e) { errors.push_back(e); });
  ASSERT_TRUE(MervaloSignInGate::IsHeld());
  // The flow itself is idle here, so the refusal below can only come from the shared gate and not
  // from the flow's own busy state.
  EXPECT_FALSE(flow_->isBusy());
  auto guest = flow_->HandleGuestLoginAsync();
  EXPECT_TRUE(guest.IsCompleted());
  EXPECT_EQ(RequestsTo("/api/auth/login"), 0u);
  CompleteWith(manager->GetNormalizedBackendUrl() + "/api/auth/refresh",
               Login("p-1234", "guest", false, "a3", "r3"));
  ASSERT_TRUE(t_.RunUntil([&] { return !MervaloSignInGate::IsHeld(); }, 20));
  // "r3" has replaced the "r2" of the restore: each refresh saved its own answer in turn.
  EXPECT_EQ(credentials_.Read("mervalo.refresh-token"), "r3");
}

}  // namespace
}  // namespace loginflowtest
