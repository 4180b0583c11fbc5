/*
 * Gives a test one login flow in a small scene and control of everything the flow reaches outside
 * it. The constructor installs the fakes and global hooks and builds the roots; a test then
 * scripts routes or a saved session, calls AddFlow and steps the engine until a status text
 * appears. The stores outlive a single flow, so destroying it and calling AddFlow again acts as a
 * new launch on the same data. The destructor takes the flow down first and removes the hooks
 * after it.
 */
#pragma once
// A lobby scene with the login flow, its two roots and labels and a guest button, on the manual
// clock, with fake preferences, credentials, device and HTTP client, and a scriptable session
// socket.

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "base/fake/fake_credential_store.h"
#include "base/fake/fake_environment.h"
#include "base/fake/fake_prefs.h"
#include "base/log.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "login/MervaloLoginFlow.h"
#include "platform/fake/fake_device.h"
#include "platform/fake/http_fake.h"
#include "support/ui_test_support.h"

namespace loginflowtest {

using Mervalo::Client::Auth::MervaloLoginFlow;
using Mervalo::Client::Auth::MervaloLoginFlowSocket;
using Mervalo::Client::Auth::SessionSocketEnvelopeDto;

// Connect and disconnect return tasks that are already finished, so no test waits on a network.
// One instance serves each flow of a fixture, so its counts add up across launches.
class FakeSessionSocket final : public MervaloLoginFlowSocket {
 public:
  struct Connect {
    std::string baseUrl, path, token;
  };
  engine::Task<void> ConnectAndAuthenticateAsync(const std::string& baseUrl,
                                                 const std::string& socketPath,
                                                 const std::string& accessToken) override {
    connects.push_back({baseUrl, socketPath, accessToken});
    // The attempt is recorded before this check, so a failed connect still shows in connects. The
    // error travels inside the task and meets the caller when it awaits.
    if (!connectError.empty())
      return engine::Task<void>::FromException(
          std::make_exception_ptr(std::runtime_error(connectError)));
    return engine::CompletedTask();
  }
  engine::Task<void> DisconnectAsync() override {
    ++disconnects;
    return engine::CompletedTask();
  }
  // False on an empty queue leaves the envelope untouched and ends the caller's drain loop.
  bool TryDequeueEnvelope(SessionSocketEnvelopeDto& envelope) override {
    if (queue.empty()) return false;
    envelope = queue.front();
    queue.pop_front();
    return true;
  }

  std::vector<Connect> connects;
  // While this is not empty, each connect fails with it as the exception message.
  std::string connectError;
  int disconnects = 0;
  std::deque<SessionSocketEnvelopeDto> queue;
};

class LoginFlowScene : public ::testing::Test {
 protected:
  static constexpr const char* kBaseUrl = "https://api.flow.test";

  LoginFlowScene()
      : ui_(t_),
        usePrefs_(prefs_),
        useCredentials_(credentials_),
        useEnvironment_(environment_),
        useDevice_(device_) {
    socket_ = std::make_shared<FakeSessionSocket>();
    // Returning the same socket each time lets a test hold the object before any flow exists.
    Mervalo::Client::Auth::SocketFactory() = [this] { return socket_; };
    Mervalo::Client::Auth::AnnouncementSink() = [this](engine::GameObject* root,
                                                       const auto& announcements) {
      marqueeFeeds_.push_back(root);
      // -1 marks a null list, to keep it apart from an empty one, which gives 0.
      marqueeCounts_.push_back(announcements ? static_cast<int>(announcements->size()) : -1);
    };
    previousHttp_ = platform::HttpClient::SetCurrent(&http_);
    // Answers are delivered inside the engine's step, so a request finishes only while the test
    // steps.
    pump_ = t_.engine().AddPump([this] { http_.Pump(); });
    loginRoot_ = ui_.AddStretched("LoginRoot", ui_.canvas());
    lobbyRoot_ = ui_.AddStretched("LobbyRoot", ui_.canvas());
    guest_ = ui_.Add("GuestButton", loginRoot_, {0.5f, 0.5f}, {0, 0}, {300, 80});
    guest_->AddComponent<engine::ui::Button>();
    // The flow finds the guest button by this text; AddFlow hands it no button.
    ui_.Add("Label", guest_, {0.5f, 0.5f}, {0, 0}, {300, 80})
        ->AddComponent<engine::ui::Text>()
        ->text = "Play as Guest";
    status_ = ui_.Add("Status", loginRoot_, {0.5f, 0.1f}, {0, 0}, {800, 60})
                  ->AddComponent<engine::ui::Text>();
    name_ = ui_.Add("Name", lobbyRoot_, {0.5f, 0.9f}, {0, 0}, {400, 60})
                ->AddComponent<engine::ui::Text>();
    id_ = ui_.Add("Id", lobbyRoot_, {0.5f, 0.8f}, {0, 0}, {400, 60})
              ->AddComponent<engine::ui::Text>();
  }
  ~LoginFlowScene() override {
    // The flow goes while the device, stores and HTTP client it uses still live.
    if (holder_) engine::Destroy(holder_);
    // The step completes the destruction, which disconnects the socket, before the hooks go.
    t_.Step();
    // The hooks are global and hold lambdas that capture this fixture or a test's locals, so they
    // must not outlive it.
    Mervalo::Client::Auth::SocketFactory() = nullptr;
    Mervalo::Client::Auth::AnnouncementSink() = nullptr;
    Mervalo::Client::Auth::ReferralPanelOpener() = nullptr;
    platform::HttpClient::SetCurrent(previousHttp_);
  }

  // Adds the flow (it wakes at once); `configure` runs before it wakes.
  template <class Configure>
  MervaloLoginFlow* AddFlow(Configure configure) {
    holder_ = engine::GameObject::Create("LoginFlow");
    // On an active object the component would wake as soon as it is added, before its roots and
    // address are set.
    holder_->SetActive(false);
    flow_ = holder_->AddComponent<MervaloLoginFlow>();
    flow_->androidBaseUrl = kBaseUrl;
    flow_->loginRoot = loginRoot_;
    flow_->lobbyRoot = lobbyRoot_;
    flow_->socketStatusLabel = status_;
    flow_->playerNameLabel = name_;
    flow_->playerIdLabel = id_;
    // Runs after the defaults, so it can replace them, the address included, or add components to
    // the same object.
    configure(*flow_);
    holder_->SetActive(true);
    return flow_;
  }
  MervaloLoginFlow* AddFlow() {
    return AddFlow([](MervaloLoginFlow&) {});
  }

  void Answer(const std::string& method, const std::string& path, long status,
              const std::string& body) {
    platform::HttpResponse response = platform::FakeHttpClient::Json(status, body);
    // Makes an error status look like a failed request: 503 gives the error "HTTP/1.1 503".
    if (status >= 400) {
      response.success = false;
      response.error = "HTTP/1.1 " + std::to_string(status);
    }
    http_.Answer(method, kBaseUrl + path, response);
  }
  // A backend whose every lobby-entry route answers.
  void AnswerLobbyRoutes(const std::string& provider = "guest", bool isNewUser = true) {
    // Login issues a1 and r1, refresh a2 and r2, so a stored or sent token tells which road was
    // taken.
    Answer("POST", "/api/auth/login", 200, Login("p-1234", provider, isNewUser, "a1", "r1"));
    Answer("POST", "/api/auth/refresh", 200, Login("p-1234", provider, false, "a2", "r2"));
    Answer("GET", "/api/config/bootstrap", 200, R"({"environment":"test"})");
    Answer("GET", "/api/profile/summary", 200,
           R"({"profile":{"playerId":"p-1234","displayName":" Ann ","userId":"u1"},)"
           R"("wallet":{"cashBalance":5}})");
    Answer("GET", "/api/lobby", 200,
           R"({"games":[{"name":"Teen Patti","category":"cards"}],)"
           R"("announcements":[{"message":"Hi"},{"message":"Yo"}]})");
  }
  // Values are pasted in without escaping, so they must not contain quotes or backslashes.
  static std::string Login(const std::string& playerId, const std::string& provider, bool isNewUser,
                           const std::string& access, const std::string& refresh) {
    return R"({"userId":"u1","playerId":")" + playerId + R"(","isNewUser":)" +
           (isNewUser ? "true" : "false") + R"(,"tokens":{"accessToken":")" + access +
           R"(","refreshToken":")" + refresh + R"("},"session":{"sessionId":"s1","provider":")" +
           provider + R"("}})";
  }
  // r0 and a0 differ from the tokens AnswerLobbyRoutes issues, so finding r0 later proves the
  // session was not replaced.
  void SaveSession(const std::string& deviceId = "dev-1", const std::string& refresh = "r0") {
    prefs_.SetString("mervalo.device-id", deviceId);
    prefs_.SetString("mervalo.player-id", "p-old");
    credentials_.Write("mervalo.refresh-token", refresh);
    credentials_.Write("mervalo.access-token", "a0");
  }
  // Matches the exact URL under any method and counts from the start of the test, so rounds in one
  // test see a running total.
  std::size_t RequestsTo(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : http_.Requests())
      if (r.url == kBaseUrl + path) ++n;
    return n;
  }
  // Needs AddFlow first. It reads the persistent message, as the label may show a temporary text.
  bool RunUntilStatus(const std::string& text, int frames = 200) {
    return t_.RunUntil([&] { return flow_->persistentStatusMessage() == text; }, frames);
  }

  // Members die in reverse order: the scoped installs are undone before their fakes go, and the
  // engine goes last.
  engine::testing::TestEngine t_;
  engine::testing::UiTestScene ui_;
  platform::FakePrefs prefs_;
  platform::FakeCredentialStore credentials_;
  platform::FakeEnvironment environment_;
  platform::FakeDevice device_;
  platform::Prefs::Scoped usePrefs_;
  platform::CredentialStore::Scoped useCredentials_;
  platform::Environment::Scoped useEnvironment_;
  platform::Device::Scoped useDevice_;
  platform::FakeHttpClient http_;
  platform::HttpClient* previousHttp_;
  engine::HookRegistration pump_;
  platform::CapturingLogSink log_;
  std::shared_ptr<FakeSessionSocket> socket_;
  std::vector<engine::GameObject*> marqueeFeeds_;
  std::vector<int> marqueeCounts_;
  engine::GameObject* loginRoot_;
  engine::GameObject* lobbyRoot_;
  engine::GameObject* guest_;
  engine::Ref<engine::GameObject> holder_;
  engine::ui::Text* status_;
  engine::ui::Text* name_;
  engine::ui::Text* id_;
  // Not owned: it is valid only while the object in holder_ lives, and the next AddFlow replaces
  // it.
  MervaloLoginFlow* flow_ = nullptr;
};

}  // namespace loginflowtest
