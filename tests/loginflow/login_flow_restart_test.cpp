// The login flow against a development backend that keeps its world in a data folder: a saved
// session is restored on the next launch after the backend itself was restarted.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>

#include "devserver/dev_backend.h"
#include "http/http_test_support.h"
#include "loginflow/login_flow_fixture.h"

namespace loginflowtest {
namespace {

std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "flow-backend-XXXXXX").string();
  return mkdtemp(pattern.data());
}

class LoginFlowRestart : public LoginFlowScene {
 protected:
  LoginFlowRestart() : loop_(backend_->server()) {
    platform::HttpClient::SetCurrent(&loop_.client);
    loopPump_ = t_.engine().AddPump([this] {
      loop_.client.Pump();
      loop_.client.Wait(1);
    });
  }
  ~LoginFlowRestart() override {
    platform::HttpClient::SetCurrent(&http_);
    std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<devserver::DevBackend> StartBackend() const {
    return std::make_unique<devserver::DevBackend>(
        devserver::DevBackendOptions{{}, folder_ + "/backend"});
  }
  // A new launch: the previous flow goes (and, when asked, the backend is started again on its
  // folder, under a new port and CA), then a new flow wakes on the same stores.
  void Launch(bool restartBackend = false) {
    if (holder_) engine::Destroy(holder_);
    t_.Step();
    if (restartBackend) {
      backend_.reset();
      backend_ = StartBackend();
      loop_.settings = backend_->server().ClientSettings();
    }
    AddFlow([this](MervaloLoginFlow& flow) { flow.androidBaseUrl = backend_->BaseUrl(); });
  }
  bool RunUntilStatusLoop(const std::string& text) {
    return t_.RunUntil([&] { return flow_->persistentStatusMessage() == text; }, 5000, 0.001);
  }

  std::string folder_ = MakeFolder();
  std::unique_ptr<devserver::DevBackend> backend_ = StartBackend();
  httptest::LoopbackClient loop_;
  engine::HookRegistration loopPump_;
};

TEST_F(LoginFlowRestart, TheSavedSessionIsRestoredAgainstARestartedBackend) {
  Launch();
  ASSERT_TRUE(RunUntilStatusLoop("Use mobile or guest to sign in."));
  guest_->GetComponent<engine::ui::Button>()->onClick.Invoke();
  ASSERT_TRUE(RunUntilStatusLoop("New guest account created and sent to lobby."));
  const std::string playerId = prefs_.GetString("mervalo.player-id");
  const std::string sessionId = prefs_.GetString("mervalo.session-id");
  const std::string firstRefresh = credentials_.Read("mervalo.refresh-token").value_or("");
  ASSERT_FALSE(firstRefresh.empty());

  Launch(/*restartBackend=*/true);
  ASSERT_TRUE(RunUntilStatusLoop("Guest session restored and sent to lobby."));
  EXPECT_TRUE(lobbyRoot_->activeSelf());
  EXPECT_EQ(prefs_.GetString("mervalo.player-id"), playerId);
  EXPECT_EQ(prefs_.GetString("mervalo.session-id"), sessionId);
  EXPECT_NE(credentials_.Read("mervalo.refresh-token").value_or(""), firstRefresh);
  EXPECT_EQ(backend_->state().With([&](devserver::BackendState& s) {
    return s.SessionOfIssuedToken(credentials_.Read("mervalo.access-token").value_or(""));
  }),
            sessionId);
}

}  // namespace
}  // namespace loginflowtest
