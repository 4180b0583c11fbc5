// The scene flows: handles kept and released, closing the open game, the single clear-and-retry,
// the built-in fallback, the remembered scene, and the prepare and open-prepared flows.

#include "content_test_support.h"
#include "engine/engine.h"

namespace contenttest {
namespace {

// Drives whole scene flows of the content service and compares what it asked of the fake content
// system, what it published and which handles it kept. The constructor makes one service per test
// and marks three labels as downloaded, so flows on those scenes normally go straight to the load.
// Open starts a flow and steps frames until the service is free; the test then reads the recorded
// calls, events, log and preferences. Failures are scripted on the shared fake before the flow
// starts, and a position taken in the call list beforehand separates one flow's calls from earlier
// ones.
class FlowsTest : public ContentFixture {
 protected:
  // The labels of MervaloGame and ColorWheel stay unmarked, so the tests that need a size check or
  // a download to run use those scenes.
  FlowsTest() {
    s = MakeService();
    // Labels count as downloaded unless a test says otherwise.
    s->MarkLabelsDownloaded({"Remote_Lobby", "Remote_Quindle", "Remote_Aviator"});
  }
  // An ASSERT inside RunToEnd ends just that helper, so after a flow that never finishes the test
  // body still goes on to its checks.
  void Open(const std::string& scene) {
    s->OpenScene(scene, false);
    RunToEnd(*s);
  }
  // Take `from` as content.calls.size() before the flow starts. The call list only grows during a
  // test, so the tail from there is what the flow did, in order.
  std::vector<std::string> CallsSince(std::size_t from) const {
    return {content.calls.begin() + static_cast<std::ptrdiff_t>(from), content.calls.end()};
  }
  MervaloRemoteContentService* s;
};

TEST_F(FlowsTest, BackToTheLobbyReleasesTheGameWithoutUnloadAndKeepsOneLobbyHandle) {
  Open("MainScene");
  const auto firstLobby = s->RetainedSceneHandles().at(0);
  Open("quindle");
  // This is a copy of the handle, since the service drops its own on the way back to the lobby and
  // the test asks afterwards whether it is still valid.
  const auto game = *s->LoadedGameSceneHandle();
  const std::size_t before = content.calls.size();
  Open("MainScene");
  // One call is the whole flow: the service is already initialised, the lobby label is marked, and
  // no UnloadScene comes before the load.
  EXPECT_EQ(CallsSince(before), std::vector<std::string>{"LoadScene MainScene"});
  EXPECT_FALSE(s->LoadedGameSceneHandle().has_value());
  ASSERT_EQ(s->RetainedSceneHandles().size(), 1u);
  EXPECT_EQ(s->RetainedSceneHandles()[0], content.sceneLoads.back());
  EXPECT_FALSE(game.IsValid());  // its scene went with the single load; forgotten, not unloaded
  EXPECT_FALSE(firstLobby.IsValid());
  EXPECT_TRUE(content.unloads.empty());
  EXPECT_EQ(Statuses().back(), "Ready");
}

TEST_F(FlowsTest, GameToGameClosesTheFirstThenLoadsTheSecond) {
  Open("quindle");
  const std::size_t before = content.calls.size();
  // Cleared so that the closing status found below can come only from the second open.
  events.clear();
  Open("Aviator");
  EXPECT_EQ(CallsSince(before),
            (std::vector<std::string>{"UnloadScene quindle", "LoadScene Aviator"}));
  EXPECT_TRUE(Has("status:Closing current scene..."));
  EXPECT_EQ(s->LoadedGameSceneHandle()->Result().name(), "Aviator");
}

TEST_F(FlowsTest, OpeningTheOpenGameReplacesAndReleasesItsHandle) {
  Open("quindle");
  const auto first = *s->LoadedGameSceneHandle();
  const std::size_t before = content.calls.size();
  // Scene names are compared ignoring case, so QUINDLE counts as the game already open and is not
  // closed first. The load still gets the caller's spelling.
  Open("QUINDLE");
  EXPECT_EQ(CallsSince(before), std::vector<std::string>{"LoadScene QUINDLE"});
  EXPECT_FALSE(Has("status:Closing current scene..."));
  EXPECT_EQ(first.state()->releases, 1);  // released, never unloaded
  EXPECT_FALSE(*s->LoadedGameSceneHandle() == first);
}

TEST_F(FlowsTest, FailedLoadAfterDownloadRepairsOnceThenGivesUp) {
  // Here -1 makes both loads of the flow fail; the value 1 in the next test fails one load and
  // lets the following one through.
  content.sceneLoadFailures["quindle"] = -1;
  Open("quindle");
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
            std::vector<std::string>{"[MervaloRemoteContentService] Scene load failed after "
                                     "content download. Clearing cached bundles and retrying "
                                     "once: quindle"});
  // One load from the normal flow and one after the repair; the count would grow if the retry
  // could repeat itself.
  EXPECT_EQ(std::count(content.calls.begin(), content.calls.end(), "LoadScene quindle"), 2);
  // The label is marked, so the first pass skips the download and the single one counted here
  // belongs to the repair.
  EXPECT_EQ(
      std::count(content.calls.begin(), content.calls.end(), "DownloadDependencies Remote_Quindle"),
      1);  // forced, though nothing was left to fetch
  EXPECT_TRUE(Has("status:Repairing downloaded content..."));
  EXPECT_EQ(Statuses().back(), "Unable to load scene: quindle");
  EXPECT_TRUE(s->LastOperationFailed());
  EXPECT_TRUE(s->IsDownloadProgressVisible());
  EXPECT_FALSE(s->IsBusy());
  EXPECT_EQ(log.Texts(platform::LogLevel::Error).size(), 2u);
  EXPECT_EQ(log.Texts(platform::LogLevel::Error)[0],
            "[MervaloRemoteContentService] FakeContent scene load failed: quindle "
            "InvalidKeyException: Scene quindle failed to load");
}

TEST_F(FlowsTest, RepairSucceedsOnTheSecondLoad) {
  content.sceneLoadFailures["quindle"] = 1;
  Open("quindle");
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_FALSE(s->IsDownloadProgressVisible());
  EXPECT_FALSE(s->LastOperationFailed());
}

TEST_F(FlowsTest, SceneWithoutLabelDoesNotRepair) {
  // Plain maps to no label, so there is nothing to clear or fetch again and a second load would
  // not differ from the first.
  content.sceneLoadFailures["Plain"] = -1;
  Open("Plain");
  EXPECT_EQ(std::count(content.calls.begin(), content.calls.end(), "LoadScene Plain"), 1);
  EXPECT_EQ(Statuses().back(), "Unable to load scene: Plain");
}

TEST_F(FlowsTest, OfflineWithFallbackOpensTheBuiltInScene) {
  t.scenes().RegisterBuiltInScene("quindle", R"({"objects":[{"name":"Local"}]})");
  content.networkReachable = false;
  s->fallbackToBuiltInSceneInPlayer = true;
  Open("quindle");
  // Kept in a local because Statuses returns a new vector on each call, and both iterators below
  // must belong to the same one.
  auto statuses = Statuses();
  EXPECT_EQ(std::vector<std::string>(statuses.end() - 3, statuses.end()),
            (std::vector<std::string>{"No internet connection. Tap Retry.",
                                      "Loading local quindle...", "Ready"}));
  EXPECT_EQ(t.scenes().GetActiveScene().name(), "quindle");
  EXPECT_FALSE(s->IsDownloadProgressVisible());
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
            std::vector<std::string>{"[MervaloRemoteContentService] Falling back to built-in "
                                     "scene after content setup failed: quindle"});
}

TEST_F(FlowsTest, OfflineWithoutFallbackEndsOnTheNetworkStatus) {
  content.networkReachable = false;
  Open("quindle");
  EXPECT_EQ(Statuses().back(), "No internet connection. Tap Retry.");
  EXPECT_TRUE(s->IsDownloadProgressVisible());  // the failure status is on screen
}

TEST_F(FlowsTest, FailedFallbackRaisesUnableToLoad) {
  // No built-in scene is registered here, so the download fails first and then the fallback too,
  // and the last status names the scene instead of the download.
  s->fallbackToBuiltInSceneInPlayer = true;
  content.downloadSizes["Remote_Mervalo"] = 5;
  content.downloadError = platform::ContentError{"RemoteProviderException", "reset"};
  Open("MervaloGame");
  EXPECT_EQ(Statuses().back(), "Unable to load scene: MervaloGame");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error,
                           "Built-in scene not available in this build: MervaloGame"));
  EXPECT_TRUE(s->LastOperationFailed());
}

TEST_F(FlowsTest, RemoteLoadFailureFallsBackToTheBuiltInScene) {
  t.scenes().RegisterBuiltInScene("Aviator", R"({"objects":[]})");
  s->fallbackToBuiltInSceneInPlayer = true;
  content.sceneLoadFailures["Aviator"] = -1;
  Open("Aviator");
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Warning,
                           "Falling back to built-in scene in player for: Aviator"));
  // With the fallback on, a failed remote load goes straight to the built-in scene: one load,
  // where the repair path would have made two.
  EXPECT_EQ(std::count(content.calls.begin(), content.calls.end(), "LoadScene Aviator"), 1);
}

TEST_F(FlowsTest, RememberFlagStoresTheActiveSceneAlsoWhenTheFlowFails) {
  t.scenes().LoadSceneFromDescription("Lobbyish", R"({"objects":[]})");
  content.networkReachable = false;
  // The second argument asks for the active scene to be remembered. It is stored although the flow
  // then stops for lack of a network.
  s->OpenScene("quindle", true);
  RunToEnd(*s);
  EXPECT_EQ(prefs.SavedValue(MervaloRemoteContentService::PreviousSceneKey),
            std::optional<platform::FakePrefs::Value>(std::string("Lobbyish")));
}

TEST_F(FlowsTest, PrepareWithoutLabelIsReadyAtOnceAndFailureCallsBackWhileBusy) {
  std::vector<std::string> seen;
  EXPECT_TRUE(s->PrepareSceneContent("Plain", false, [&](bool ok) {
    seen.push_back(std::string(ok ? "true" : "false") + (s->IsBusy() ? " busy" : " free"));
  }));
  RunToEnd(*s);
  EXPECT_EQ(seen, std::vector<std::string>{"true free"});
  EXPECT_EQ(events.back(), "status:Ready");
  EXPECT_EQ(*(events.end() - 2), P(1));
  // The substring also matches GetDownloadSize, so this shows that not even a size check ran.
  for (const auto& call : content.calls) EXPECT_EQ(call.find("Download"), std::string::npos);

  seen.clear();
  content.downloadSizeError = platform::ContentError{"SizeException", "x"};
  bool refused = true;
  EXPECT_TRUE(s->PrepareSceneContent("ColorWheel", false, [&](bool ok) {
    seen.push_back(std::string(ok ? "true" : "false") + (s->IsBusy() ? " busy" : " free"));
    // Called from inside the failure callback, while the service is still busy: a new preparation
    // must be turned down, not started within the old one. On success the callback comes after the
    // service is free.
    refused = !s->PrepareSceneContent("ColorWheel", false, nullptr);
  }));
  RunToEnd(*s);
  EXPECT_EQ(seen, std::vector<std::string>{"false busy"});
  EXPECT_TRUE(refused);
  EXPECT_FALSE(s->IsBusy());
}

TEST_F(FlowsTest, OpenPreparedOnAnInitialisedServiceSkipsSetupAndDownloadsOnlyAfterAFailedLoad) {
  Open("MainScene");
  // Stays off to the end of the test. Opening a prepared scene does not stop on it, unlike an
  // ordinary open.
  content.networkReachable = false;
  const std::size_t before = content.calls.size();
  s->OpenPreparedScene("quindle", false);
  RunToEnd(*s);
  EXPECT_EQ(CallsSince(before), std::vector<std::string>{"LoadScene quindle"});
  EXPECT_EQ(Statuses().back(), "Ready");

  content.sceneLoadFailures["Aviator"] = 1;
  // Without the marker, and with 7 bytes to fetch, the failed load below has a real download to
  // make before the second try.
  prefs.DeleteKey("mervalo.addressables.downloaded.Remote_Aviator");
  content.downloadSizes["Remote_Aviator"] = 7;
  const std::size_t second = content.calls.size();
  s->OpenPreparedScene("Aviator", false);
  RunToEnd(*s);
  // The open game is closed before the first try, and the catalog check, size check and download
  // come only after that try fails. The cached bundles are not cleared on this path.
  EXPECT_EQ(CallsSince(second),
            (std::vector<std::string>{"UnloadScene quindle", "LoadScene Aviator",
                                      "CheckForCatalogUpdates", "GetDownloadSize Remote_Aviator",
                                      "DownloadDependencies Remote_Aviator", "LoadScene Aviator"}));
  EXPECT_EQ(Statuses().back(), "Ready");
  for (const auto& call : content.calls)
    EXPECT_EQ(call.find("ClearDependencyCache"), std::string::npos);
}

TEST_F(FlowsTest, DestroyedServiceReleasesItsLobbyHandlesButNotTheGame) {
  Open("MainScene");
  const auto lobby = s->RetainedSceneHandles().at(0);
  engine::Destroy(&s->gameObject());
  // Gives the engine a frame to carry out the destruction before the handle and the live instance
  // are checked.
  t.Step();
  EXPECT_EQ(lobby.state()->releases, 1);
  EXPECT_EQ(MervaloRemoteContentService::LiveInstance(), nullptr);
}

}  // namespace
}  // namespace contenttest
