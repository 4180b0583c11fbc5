// The content service's instance rules, guards, catalog information and blocking status.

#include "content_test_support.h"
#include "engine/engine.h"

namespace contenttest {
namespace {

using ServiceTest = ContentFixture;

// Covers spaces, no value and an empty string, all of which count as blank. Each call may raise
// its one status and nothing else: no busy state, no stored previous scene, no call to the content
// system.
TEST_F(ServiceTest, BlankNameIsRejectedWithoutAnyOtherEffect) {
  auto* s = MakeService();
  for (const std::optional<std::string>& name :
       {std::optional<std::string>("   "), std::optional<std::string>(),
        std::optional<std::string>("")}) {
    events.clear();
    s->OpenScene(name, true);
    s->OpenPreparedScene(name, true);
    EXPECT_EQ(events, (std::vector<std::string>{"status:Scene name is empty.",
                                                "status:Scene name is empty."}));
  }
  // Adds 1 for a false result and 100 for a true one. A final 1 therefore proves a single call
  // with false, as two such calls would give 2.
  int calls = 0;
  EXPECT_FALSE(s->PrepareSceneContent(" \t", true, [&](bool ok) { calls += ok ? 100 : 1; }));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(s->IsBusy());
  EXPECT_FALSE(prefs.HasKey(MervaloRemoteContentService::PreviousSceneKey));
  EXPECT_TRUE(content.calls.empty());
}

TEST_F(ServiceTest, SecondOperationWhileBusyIsRefusedAndLeavesTheFirstRunning) {
  auto* s = MakeService();
  // The fake keeps scene loads open until FinishSceneLoad, which holds the service busy for as
  // long as the test needs.
  content.holdSceneLoads = true;
  s->OpenScene("  MainScene ", false);
  EXPECT_TRUE(s->IsBusy());
  events.clear();
  s->OpenLobby();
  // Starts at -1, so that a callback which never ran differs from one that reported false. The
  // refusal is reported through the callback as well as through the return value.
  int result = -1;
  EXPECT_FALSE(MervaloRemoteContentService::PrepareSceneByName(
      "quindle", false, [&](bool ok) { result = ok ? 1 : 0; }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(events,
            (std::vector<std::string>{"status:Please wait for the current load to finish.",
                                      "status:Please wait for the current load to finish."}));
  // The load starts some frames after OpenScene, since set-up runs first, so the test has to wait
  // for it before finishing it.
  ASSERT_TRUE(t.RunUntil([&] { return !content.sceneLoads.empty(); }));
  content.FinishSceneLoad(content.sceneLoads.back(), true);
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_EQ(content.sceneLoads.size(), 1u);
  EXPECT_EQ(content.calls.back(), "LoadScene MainScene");  // the trimmed name
}

TEST_F(ServiceTest, CatalogInfoChangesOnlyWhenTrimmedValuesDiffer) {
  auto* s = MakeService();
  s->SetRemoteCatalogInfo(" https://cdn/c/catalog.json ", " abc ");
  s->OpenLobby();
  RunToEnd(*s);
  ASSERT_TRUE(s->IsInitialized());
  // Equal to the stored values once those are trimmed, so the set-up stays valid. The next call
  // differs in the identity alone, and that is enough to undo it.
  s->SetRemoteCatalogInfo("https://cdn/c/catalog.json", "abc");
  EXPECT_TRUE(s->IsInitialized());
  EXPECT_EQ(s->RemoteCatalogUrl(), "https://cdn/c/catalog.json");
  s->SetRemoteCatalogInfo("https://cdn/c/catalog.json", "abd");
  EXPECT_FALSE(s->IsInitialized());
  s->SetRemoteCatalogInfo("https://cdn/c/catalog.json", "abd");
  s->SetRemoteCatalogUrl("https://cdn/c/catalog.json");  // identity becomes empty: a change
  EXPECT_FALSE(s->IsInitialized());
}

TEST_F(ServiceTest, BlockingStatusRaisesVisibilityProgressAndMessageThenFreesTheService) {
  auto* s = MakeService();
  content.holdSceneLoads = true;
  s->OpenLobby();
  ASSERT_TRUE(s->IsBusy());
  events.clear();
  s->ShowBlockingStatus("Content manifest unavailable.");
  EXPECT_EQ(events, (std::vector<std::string>{"visible:true", P(0),
                                              "status:Content manifest unavailable."}));
  EXPECT_FALSE(s->IsBusy());
  events.clear();
  s->ShowBlockingStatus("Again");
  // The panel is already visible, so no second visibility event is raised, while progress and
  // message are sent again.
  EXPECT_EQ(events, (std::vector<std::string>{P(0), "status:Again"}));

  // A new operation starts; the blocked one ended and never reaches its scene load.
  s->OpenLobby();
  EXPECT_TRUE(s->IsBusy());
  // The blocked flow had not reached its scene load. If it were still alive, a second load would
  // turn up here or within the three further frames.
  ASSERT_TRUE(t.RunUntil([&] { return content.sceneLoads.size() == 1; }));
  t.StepFrames(3);
  EXPECT_EQ(content.sceneLoads.size(), 1u);
  EXPECT_TRUE(s->IsBusy());
  content.FinishSceneLoad(content.sceneLoads[0], true);
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
}

TEST_F(ServiceTest, ABlockingStatusEndsTheRunningFlowAndItsLateResultsChangeNothing) {
  auto* s = MakeService();
  content.holdSceneLoads = true;
  s->OpenLobby();
  ASSERT_TRUE(t.RunUntil([&] { return content.sceneLoads.size() == 1; }));
  s->ShowBlockingStatus("Blocked.");
  s->OpenLobby();
  // Load 0 belongs to the ended flow and load 1 to the new one. Finishing 0 as failed must not
  // raise a status or mark the running operation as failed.
  ASSERT_TRUE(t.RunUntil([&] { return content.sceneLoads.size() == 2; }));
  events.clear();
  content.FinishSceneLoad(content.sceneLoads[0], false);  // the ended flow's load fails late
  t.StepFrames(3);
  EXPECT_TRUE(Statuses().empty());
  content.FinishSceneLoad(content.sceneLoads[1], true);
  RunToEnd(*s);
  EXPECT_EQ(Statuses(), (std::vector<std::string>{"Ready"}));
  EXPECT_FALSE(s->LastOperationFailed());
  EXPECT_FALSE(s->IsDownloadProgressVisible());

  // A preparation ended by a blocking status tells its caller once that it did not finish.
  content.holdDownloads = true;
  // Gives the label something to download. With downloads held, the preparation stays open until
  // the blocking status ends it.
  content.downloadSizes["Remote_Quindle"] = 1000;
  std::vector<bool> prepared;
  ASSERT_TRUE(s->PrepareSceneContent("quindle", false, [&](bool ok) { prepared.push_back(ok); }));
  t.StepFrames(3);
  ASSERT_TRUE(s->IsBusy());
  s->ShowBlockingStatus("Blocked again.");
  t.StepFrames(3);
  // One element means one call: the caller is told false once, and the later frames add nothing.
  EXPECT_EQ(prepared, (std::vector<bool>{false}));
  EXPECT_FALSE(s->IsBusy());
}

TEST_F(ServiceTest, SecondServiceDestroysItsOwnObjectAndTheFirstStaysTheInstance) {
  auto* first = MakeService("First");
  auto* secondObject = engine::GameObject::Create("Second");
  secondObject->AddComponent<MervaloRemoteContentService>();
  // The second object is removed with this step, so both lookups come after it.
  t.Step();
  EXPECT_EQ(MervaloRemoteContentService::Instance(), first);
  EXPECT_EQ(engine::GameObject::Find("Second"), nullptr);
  EXPECT_EQ(first->gameObject().scene(), t.scenes().DontDestroyOnLoadScene());
}

TEST_F(ServiceTest, EnsureInstanceCreatesOneSurvivingService) {
  // Asking for the live instance does not create one, unlike EnsureInstance below.
  EXPECT_EQ(MervaloRemoteContentService::LiveInstance(), nullptr);
  auto* s = MervaloRemoteContentService::EnsureInstance();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->gameObject().name(), "MervaloRemoteContentService");
  EXPECT_EQ(MervaloRemoteContentService::Instance(), s);
  // Loading another scene would remove an object that belonged to the old one. The service stays
  // because it is kept outside the loaded scenes.
  t.scenes().LoadSceneFromDescription("Other", R"({"objects":[]})");
  t.Step();
  EXPECT_EQ(MervaloRemoteContentService::LiveInstance(), s);
}

TEST_F(ServiceTest, FormatOperationErrorUsesTheShortTypeName) {
  EXPECT_EQ(MervaloRemoteContentService::FormatOperationError(std::nullopt), "");
  // The part up to the last dot is dropped, so Mervalo.Content.RemoteProviderException becomes
  // RemoteProviderException. No error gives an empty text.
  EXPECT_EQ(MervaloRemoteContentService::FormatOperationError(
                platform::ContentError{"Mervalo.Content.RemoteProviderException", "gone"}),
            "RemoteProviderException: gone");
}

TEST_F(ServiceTest, AnEscapingErrorStillFreesTheServiceAndShowsThePanel) {
  auto* s = MakeService();
  // Throws from inside the running flow, at the status raised just before the scene load. The flow
  // must still reset its busy state, or each later operation would be refused.
  s->StatusChanged.Add(std::function<void(const std::string&)>([](const std::string& m) {
    if (m == "Loading MainScene...") throw std::runtime_error("listener failed");
  }));
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_FALSE(s->IsBusy());
  EXPECT_TRUE(s->IsDownloadProgressVisible());
  EXPECT_TRUE(s->LastOperationFailed());
}

}  // namespace
}  // namespace contenttest
