// The shell's road on the real clock, for tests that kill it or run two at once: boots the start
// scene, waits for the lobby, signs in as a guest (or takes the restored session), refreshes the
// wallet as the game code does, then --sign-ins N times (default 1) logs out, signs in as a guest
// again and refreshes the wallet, and exits with 0 signed in; with --sign-ins -1 it stops at the
// lobby. Each step it reaches is one line on stdout, flushed at once:
//   lobby signed-out | lobby restored <session> | signed-in <session> | sign-in failed | wallet
//   | wallet failed | logged-out | done
// Settings come from the environment as for the shell; no splash video is played.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "app/start_scene.h"
#include "backend/MervaloApiClient.h"
#include "backend/MervaloGameDataStore.h"
#include "backend/MervaloSessionUtility.h"
#include "backend/ServerConfig.h"
#include "base/prefs.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/clock.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/task.h"
#include "login/MervaloLoginFlow.h"
#include "platform/http.h"

namespace {

using Mervalo::Client::Auth::MervaloLoginFlow;
using Mervalo::Client::RemoteContent::MervaloRemoteContentService;
using Mervalo::Client::UI::MervaloGameDataStore;
using Mervalo::Client::UI::MervaloSessionUtility;

constexpr const char* kSignInPrompt = "Use mobile or guest to sign in.";
constexpr const char* kSignInFailed = "Guest login failed: ";
constexpr const char* kAuthenticated = "HTTP auth complete. Websocket authenticated for player ";

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

MervaloLoginFlow* Flow() { return engine::FindFirstObjectByType<MervaloLoginFlow>(); }

bool Authenticated(const MervaloLoginFlow* flow) {
  return flow && flow->persistentStatusMessage().rfind(kAuthenticated, 0) == 0 && !flow->isBusy();
}

std::string SessionId() {
  return platform::Prefs::Current().GetString(MervaloSessionUtility::SessionIdKey);
}

engine::Task<void> RefreshWallet(bool* done, bool* ok) {
  try {
    Mervalo::Client::Auth::MervaloApiClient api(ServerConfig::ResolveBackendUrl());
    const auto wallet = co_await api.GetWalletBalanceAsync(MervaloGameDataStore::AccessToken());
    MervaloSessionUtility::ApplyWalletSnapshot(wallet);
    *ok = wallet.has_value();
  } catch (const std::exception&) {
    *ok = false;
  }
  *done = true;
}

// The road of one launch, one step per frame.
class Road {
 public:
  explicit Road(long signIns) : signInsLeft_(signIns) {}

  // True once the road is done.
  bool Advance() {
    MervaloLoginFlow* flow = Flow();
    switch (step_) {
      case Step::WaitLobby:
        if (!flow || flow->GetInstanceID() == previousFlowId_) return false;
        if (flow->persistentStatusMessage() == kSignInPrompt && !flow->isBusy()) {
          Say("lobby signed-out");
          step_ = Step::PressGuest;
        } else if (Authenticated(flow)) {
          Say("lobby restored " + SessionId());
          StartWallet();
        } else {
          if (!flow->isBusy() && Stalled(*flow)) Retry(flow);
          return false;
        }
        if (signInsLeft_ >= 0) return false;
        Say("done");
        return true;
      case Step::PressGuest: {
        engine::ui::Button* button = flow ? flow->guestButton.get() : nullptr;
        if (!button || flow->isBusy() || !button->isActiveAndEnabled() || !button->IsInteractable())
          return false;
        button->Press();
        step_ = Step::WaitSignIn;
        return false;
      }
      case Step::WaitSignIn:
        // Each sign-in runs on a login flow that had not signed in before.
        if (!flow || flow->isBusy()) return false;
        if (Authenticated(flow)) {
          Say("signed-in " + SessionId());
          StartWallet();
        } else if (Stalled(*flow)) {
          Retry(flow);
        }
        return false;
      case Step::WaitWallet:
        if (!walletDone_) return false;
        Say(walletOk_ ? "wallet" : "wallet failed");
        if (signInsLeft_-- <= 0) {
          Say("done");
          return true;
        }
        // Logout as the game code does it: the session goes, then the lobby scene opens again
        // and its login flow offers the sign-in.
        MervaloSessionUtility::ClearSharedSession();
        platform::Prefs::Current().Save();
        Say("logged-out");
        OpenLobbyAgain(flow);
        return false;
    }
    return false;
  }

 private:
  enum class Step { WaitLobby, PressGuest, WaitSignIn, WaitWallet };
  void OpenLobbyAgain(const MervaloLoginFlow* flow) {
    previousFlowId_ = flow ? flow->GetInstanceID() : -1;
    if (auto* service = MervaloRemoteContentService::LiveInstance()) service->OpenLobby();
    step_ = Step::WaitLobby;
  }
  // A flow that rests on a status that is neither the prompt nor signed in: its sign-in failed
  // (another shell on the folder can end or restore this session under way).
  bool Stalled(const MervaloLoginFlow& flow) {
    const auto now = std::chrono::steady_clock::now();
    if (flow.GetInstanceID() != statusFlowId_ || flow.persistentStatusMessage() != status_) {
      statusFlowId_ = flow.GetInstanceID();
      status_ = flow.persistentStatusMessage();
      statusSince_ = now;
      return false;
    }
    return status_.rfind(kSignInFailed, 0) == 0 || now - statusSince_ > std::chrono::seconds(2);
  }
  // Starts over as a person would: the lobby again, and the sign-in it offers.
  void Retry(const MervaloLoginFlow* flow) {
    Say("sign-in failed");
    OpenLobbyAgain(flow);
  }
  void StartWallet() {
    walletDone_ = walletOk_ = false;
    step_ = Step::WaitWallet;
    RefreshWallet(&walletDone_, &walletOk_).Detach();
  }

  long signInsLeft_;
  Step step_ = Step::WaitLobby;
  std::int64_t previousFlowId_ = -1, statusFlowId_ = -1;
  std::string status_;
  std::chrono::steady_clock::time_point statusSince_;
  bool walletDone_ = false, walletOk_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  long signIns = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sign-ins") == 0 && i + 1 < argc) {
      signIns = std::strtol(argv[++i], nullptr, 10);
    } else {
      std::fprintf(stderr, "usage: mervalo-road-driver [--sign-ins N]\n");
      return 2;
    }
  }
  engine::RealClock clock;
  engine::Engine engine(clock);
  platform::CurlHttpClient http(clock);
  platform::HttpClient* previousHttp = platform::HttpClient::SetCurrent(&http);
  auto pump = engine.AddPump([&http] { http.Pump(); });
  // No splash: the road is what is under test, and a video would only make each boot longer.
  shell::StartSceneSettings settings = shell::StartSceneSettingsFromEnvironment();
  settings.splashVideoFileName.clear();
  engine.sceneManager().RegisterBuiltInScene(shell::kStartSceneName,
                                             shell::StartSceneDescription(settings));
  engine.sceneManager().LoadScene(shell::kStartSceneName);

  Road road(signIns);
  while (true) {
    engine.Tick();
    if (road.Advance()) break;
    // Short frames: the road's steps wait on loopback answers, not on the frame rate.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  platform::Prefs::Current().Save();
  // The lobby goes (closing its socket) while the clients it uses still live.
  engine.sceneManager().RegisterBuiltInScene("Closed", R"({"objects":[]})");
  engine.sceneManager().LoadScene("Closed");
  // Frames for the socket's close handshake and the tasks still under way to end.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
  while (std::chrono::steady_clock::now() < until) {
    engine.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pump.Reset();
  platform::HttpClient::SetCurrent(previousHttp);
  return 0;
}
