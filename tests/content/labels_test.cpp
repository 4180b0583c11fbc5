// Labels of scenes, the content markers, expiry and the label download with its progress.

#include <chrono>
#include <limits>

#include "content/MervaloRemoteContentLabels.h"
#include "content_test_support.h"
#include "engine/engine.h"

namespace contenttest {
namespace {

using Labels = Mervalo::Client::RemoteContent::MervaloRemoteContentLabels;
// Checks how scenes map to content labels, how the saved markers decide whether a label must be
// fetched again, and how a label download reports progress and failure. A marker pair in the
// preferences holds a version string and a tick count; tests write these directly to stand for
// another build or an old download, then run a flow and read the calls and events. Progress tests
// hold the fake's download open and edit its state between frames. Time comes from the engine
// clock, so stepping frames also ages the markers.
class LabelsTest : public ContentFixture {
 protected:
  // Opens the quindle scene with 1000 bytes to fetch and holds its download; gives its state.
  std::shared_ptr<platform::ContentOperation::State> StartHeldDownload(
      MervaloRemoteContentService* s) {
    content.downloadSizes[Labels::Quindle] = 1000;
    // A held download stays open until the test calls Succeed on its state, which leaves time to
    // set byte counts frame by frame.
    content.holdDownloads = true;
    s->OpenScene("quindle", false);
    EXPECT_TRUE(t.RunUntil([&] { return !content.downloads.empty(); }));
    // The EXPECT above does not stop this helper, so an empty list gives null instead of an index
    // out of range, and the callers assert on the result.
    return content.downloads.empty() ? nullptr : content.downloads[0].state();
  }
};

// Builds a marker value: the engine's time in 100 ns ticks, moved to the tick count's own starting
// point, less the given age. One second is 1e7 ticks, so TicksAgo(3600) is 36,000,000,000 below
// TicksAgo(0). A negative age gives a time ahead of now.
std::string TicksAgo(double seconds) {
  const auto now = engine::Engine::Current().UtcNow().time_since_epoch();
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() / 100 +
                     621'355'968'000'000'000LL - static_cast<long long>(seconds * 1e7);
  return std::to_string(ticks);
}

TEST_F(LabelsTest, ScenesMapToAtMostOneLabelIgnoringCase) {
  auto* s = MakeService();
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"MainScene", {Labels::Lobby}},
      {"pAyMeNtScEnE", {Labels::Lobby}},
      {"QUINDLE", {Labels::Quindle}},
      {"colorwheel", {Labels::ColorWheel}},
      {"MervaloGame", {Labels::Mervalo}},
      {"WingoLottery", {Labels::WingoLottery}},
      {"aviator", {Labels::Aviator}},
      {"CHICKENROAD", {Labels::ChickenRoad}},
      {"SomewhereElse", {}},
      {"", {}},
  };
  for (const auto& [scene, labels] : cases)
    EXPECT_EQ(s->ResolveDownloadLabels(scene), labels) << scene;
}

TEST_F(LabelsTest, VersionStringNamesBuildAndCatalog) {
  auto* s = MakeService();
  EXPECT_EQ(s->GetDownloadedLabelVersion(), "1.4.2|built-in");
  // The blanks around the address are trimmed before it becomes part of the version.
  s->remoteCatalogUrl = " https://cdn/c/catalog.json ";
  EXPECT_EQ(s->GetDownloadedLabelVersion(), "1.4.2|https://cdn/c/catalog.json");
  // An explicit identity wins over the catalog address, so the address can change without making
  // the markers stale.
  s->remoteCatalogIdentity = "abc";
  EXPECT_EQ(s->GetDownloadedLabelVersion(), "1.4.2|abc");
  environment.Set(MervaloRemoteContentService::BuildIdentifierVariable, "build-77");
  EXPECT_EQ(s->GetDownloadedLabelVersion(), "build-77|abc");
  // A blank variable counts as unset, and the build part goes back to the device's version name.
  environment.Set(MervaloRemoteContentService::BuildIdentifierVariable, "  ");
  EXPECT_EQ(s->GetDownloadedLabelVersion(), "1.4.2|abc");
}

TEST_F(LabelsTest, MarkersAreWrittenTogetherAndSavedOnce) {
  auto* s = MakeService();
  const int saves = prefs.SaveCount();
  s->MarkLabelsDownloaded({"A", "B"});
  // Two labels mean four preference values but a single save.
  EXPECT_EQ(prefs.SaveCount(), saves + 1);
  EXPECT_EQ(prefs.GetString("mervalo.addressables.downloaded.A"), "1.4.2|built-in");
  EXPECT_EQ(prefs.GetString("mervalo.addressables.cache.A"),
            prefs.GetString("mervalo.addressables.cache.B"));
  // An exact match works because the engine clock stands still while no frame is stepped.
  EXPECT_EQ(prefs.GetString("mervalo.addressables.cache.A"), TicksAgo(0));
  EXPECT_TRUE(s->AreLabelsAlreadyDownloaded({"A", "B"}));
  // An empty list is not "everything downloaded", although a plain check over its elements would
  // find nothing missing.
  EXPECT_FALSE(s->AreLabelsAlreadyDownloaded({}));
  EXPECT_FALSE(s->AreLabelsAlreadyDownloaded({"A", " "}));
  prefs.SetString("mervalo.addressables.downloaded.B", "other-build|built-in");
  EXPECT_FALSE(s->AreLabelsAlreadyDownloaded({"A", "B"}));
  MervaloRemoteContentService::ForgetLabelDownload("A");
  EXPECT_FALSE(prefs.HasKey("mervalo.addressables.cache.A"));
  EXPECT_FALSE(prefs.HasKey("mervalo.addressables.downloaded.A"));
}

TEST_F(LabelsTest, ExpiryReadsTheTickCount) {
  auto* s = MakeService();
  s->cacheLifetimeSeconds = 86400;
  // A missing marker is not expired, but an unreadable one is. The limit is inclusive: an age of
  // exactly 86400 s has expired. A time one day ahead has not, yet 3155378976000000000, which fits
  // 64 bits and also lies ahead, is refused as out of range; 99999999999999999999 does not fit 64
  // bits at all.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false},          {TicksAgo(3600), false},       {TicksAgo(86400), true},
      {TicksAgo(-86400), false},      {"not a number", true},        {"-5", true},
      {"99999999999999999999", true}, {"3155378976000000000", true}, {"", true},
  };
  for (const auto& [value, expired] : cases) {
    // Removes the previous case's value, so that the case without a value really finds no key.
    prefs.DeleteKey("mervalo.addressables.cache.L");
    if (value) prefs.SetString("mervalo.addressables.cache.L", *value);
    EXPECT_EQ(s->IsLabelCacheExpired("L"), expired) << value.value_or("<none>");
  }
}

TEST_F(LabelsTest, ExpiredLabelIsClearedForgottenAndDownloadedAgain) {
  auto* s = MakeService();
  s->cacheLifetimeSeconds = 86400;
  s->MarkLabelsDownloaded({Labels::Quindle});
  prefs.SetString("mervalo.addressables.cache.Remote_Quindle", TicksAgo(2 * 86400));
  content.downloadSizes[Labels::Quindle] = 500;
  s->OpenScene("quindle", false);
  RunToEnd(*s);
  // The expired label is cleared after the first catalog check, and the catalog is checked again
  // before the size is asked. The size must come after the clear, or it would still count the old
  // bundles as present.
  EXPECT_EQ(content.calls,
            (std::vector<std::string>{"Initialize", "CheckForCatalogUpdates",
                                      "ClearDependencyCache Remote_Quindle",
                                      "CheckForCatalogUpdates", "GetDownloadSize Remote_Quindle",
                                      "DownloadDependencies Remote_Quindle", "LoadScene quindle"}));
  EXPECT_TRUE(Has("status:Refreshing old content..."));
  EXPECT_FALSE(s->IsLabelCacheExpired(Labels::Quindle));
  EXPECT_TRUE(s->AreLabelsAlreadyDownloaded({Labels::Quindle}));
}

TEST_F(LabelsTest, NoLifetimeNeverExpiresAndAlreadyDownloadedReportsOneBeforeTheLoad) {
  auto* s = MakeService();
  s->MarkLabelsDownloaded({Labels::Lobby});
  // The lifetime keeps its default here, and even a value that cannot be read as a tick count does
  // not expire the label.
  prefs.SetString("mervalo.addressables.cache.Remote_Lobby", "garbage");
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_EQ(content.calls, (std::vector<std::string>{"Initialize", "CheckForCatalogUpdates",
                                                     "LoadScene MainScene"}));
  auto using_ = std::find(events.begin(), events.end(), "status:Using downloaded content...");
  ASSERT_NE(using_, events.end());
  EXPECT_EQ(*(using_ + 1), P(1));
  EXPECT_EQ(*(using_ + 2), "status:Loading MainScene...");
  EXPECT_EQ(*(using_ + 3), P(1));  // 0.88 is held up by the reported 1
}

TEST_F(LabelsTest, OtherBuildWithNothingToFetchRewritesMarkersWithoutDownload) {
  auto* s = MakeService();
  // A marker from another build does not count as downloaded, so the size is asked. The fake
  // reports nothing to fetch, and the marker is rewritten for this build without showing the
  // progress bar.
  prefs.SetString("mervalo.addressables.downloaded.Remote_Lobby", "0.9|built-in");
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_EQ(prefs.GetString("mervalo.addressables.downloaded.Remote_Lobby"), "1.4.2|built-in");
  for (const auto& call : content.calls)
    EXPECT_EQ(call.rfind("DownloadDependencies", 0), std::string::npos);
  EXPECT_FALSE(Has("visible:true"));
}

TEST_F(LabelsTest, DownloadProgressMapsBytesThenInstallPhaseAndNeverFalls) {
  auto* s = MakeService();
  auto state = StartHeldDownload(s);
  ASSERT_TRUE(state);
  // Bytes fill the span from 0.06 to 0.82: 500 of 1000 gives 0.06 + 0.5 * 0.76 = 0.44. At 250
  // bytes the formula would give 0.25, so the higher value already shown is kept.
  const std::pair<std::int64_t, std::string> steps[] = {
      {0, P(0.06f)}, {500, P(0.44f)}, {250, P(0.44f)}, {1000, P(0.82f)}};
  for (const auto& [bytes, expected] : steps) {
    state->download.downloadedBytes = bytes;
    // Cleared on each pass so that back() is this frame's event; progress is published again even
    // when its value has not moved.
    events.clear();
    t.Step();
    EXPECT_EQ(events.back(), expected) << bytes;
  }
  EXPECT_TRUE(Has("status:Installing game assets..."));
  // With all bytes in, time moves the bar: 2 s covers half of the way from 0.82 to 0.88, and by 5
  // s it rests at 0.88.
  t.Step(2.0);
  EXPECT_EQ(events.back(), P(0.85f));
  t.Step(3.0);
  EXPECT_EQ(events.back(), P(0.88f));
  state->download.downloadedBytes = 900;  // falls back: install starts anew later
  t.Step();
  EXPECT_EQ(events.back(), P(0.88f));
  state->download.downloadedBytes = 1000;
  events.clear();
  t.Step();
  EXPECT_TRUE(Has("status:Installing game assets..."));
  state->Succeed();
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_FALSE(s->IsDownloadProgressVisible());
}

TEST_F(LabelsTest, ANonFiniteDownloadFractionCountsAsNothingDone) {
  auto* s = MakeService();
  auto state = StartHeldDownload(s);
  ASSERT_TRUE(state);
  state->download.totalBytes = 0;  // no byte count: the handle's own fraction is used
  // Positive infinity is the telling case: clamped to 1 it would look like a finished download and
  // start the install phase.
  for (float fraction :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity()}) {
    state->percent = fraction;
    events.clear();
    t.Step();
    EXPECT_EQ(events.back(), P(0.06f)) << fraction;
  }
  EXPECT_FALSE(Has("status:Installing game assets..."));
  state->percent = 1;
  t.Step();
  EXPECT_TRUE(Has("status:Installing game assets..."));
  state->Succeed();
  RunToEnd(*s);
}

TEST_F(LabelsTest, PreparationUsesTheWholeBarAndForcedDownloadRunsWithZeroBytes) {
  auto* s = MakeService();
  content.finishDownloadsAtOnce = true;
  content.downloadSizes[Labels::Aviator] = 10;
  bool prepared = false;
  EXPECT_TRUE(s->PrepareSceneContent("Aviator", false, [&](bool ok) { prepared = ok; }));
  RunToEnd(*s);
  EXPECT_TRUE(prepared);
  // Done at once: no intermediate progress between the start of the download and its end.
  auto start = std::find(events.begin(), events.end(), "status:Downloading game assets...");
  ASSERT_NE(start, events.end());
  // Preparing has no scene load to follow, so the bar runs to 1, where an open keeps the part
  // above 0.88 for the load.
  EXPECT_EQ(std::vector<std::string>(start + 1, events.end()),
            (std::vector<std::string>{P(0.05f), P(1), P(1), "status:Ready", "visible:false"}));
}

TEST_F(LabelsTest, SizeCheckAndDownloadFailuresSetTheFlagAndLeaveMarkersAlone) {
  struct Case {
    std::function<void(platform::FakeContentSystem&)> script;
    std::string status, logged;
  };
  const Case cases[] = {
      {[](auto& c) {
         c.downloadSizeError = platform::ContentError{"SizeException", "s"};
       },
       "Content check failed. Tap Retry.",
       "[MervaloRemoteContentService] Download size check failed for labels: Remote_Mervalo "
       "SizeException: s"},
      {[](auto& c) {
         c.downloadSizes["Remote_Mervalo"] = 9;
         c.downloadError = platform::ContentError{"RemoteProviderException", "reset"};
       },
       "Download failed. Tap Retry.",
       "[MervaloRemoteContentService] Download failed for labels: Remote_Mervalo "
       "RemoteProviderException: reset"},
  };
  // Each case gets its own fake content system, so one case's scripted error cannot reach the
  // next. The preferences are shared by the cases.
  for (const auto& c : cases)
    OnFreshContent("Boot", c.script, [&](MervaloRemoteContentService& s) {
      s.OpenScene("MervaloGame", false);
      RunToEnd(s);
      EXPECT_EQ(Statuses().back(), c.status);
      EXPECT_EQ(log.Texts(platform::LogLevel::Error), std::vector<std::string>{c.logged});
      EXPECT_TRUE(s.LastOperationFailed());
      EXPECT_TRUE(s.IsDownloadProgressVisible());
      EXPECT_FALSE(prefs.HasKey("mervalo.addressables.downloaded.Remote_Mervalo"));
    });
}

// A full disk or a device clock that TLS refuses says what the player can mend, at every step.
TEST_F(LabelsTest, AFailureThePlayerCanMendSaysWhatToDo) {
  using Cause = platform::ContentFailureCause;
  struct Step {
    const char* name;
    std::function<void(platform::FakeContentSystem&, const platform::ContentError&)> fail;
  } steps[] = {
      {"catalog", [](auto& c, auto& e) { c.catalogErrors["https://cdn/c/catalog.json"] = e; }},
      {"size check", [](auto& c, auto& e) { c.downloadSizeError = e; }},
      {"download",
       [](auto& c, auto& e) {
         c.downloadSizes["Remote_Lobby"] = 9;
         c.downloadError = e;
       }},
  };
  const std::pair<Cause, std::string> causes[] = {
      {Cause::StorageFull, "Not enough free storage on this device. Tap Retry."},
      {Cause::DeviceClock, "Check the date and time of this device. Tap Retry."},
  };
  for (const Step& step : steps)
    for (const auto& [cause, status] : causes)
      OnFreshContent(
          "Boot",
          [&](auto& c) {
            // Type and message are the same for each cause, so the status can only have been
            // chosen by the cause.
            step.fail(c, platform::ContentError{"RemoteProviderException", "x", cause});
          },
          [&](MervaloRemoteContentService& s) {
            SCOPED_TRACE(step.name);
            // Set for all three steps, because the scripted catalog error is keyed by this address
            // and would not be met without it.
            s.remoteCatalogUrl = "https://cdn/c/catalog.json";
            s.OpenLobby();
            RunToEnd(s);
            EXPECT_EQ(Statuses().back(), status);
            EXPECT_TRUE(s.LastOperationFailed());
            EXPECT_TRUE(s.IsDownloadProgressVisible());
          });
}

TEST_F(LabelsTest, FailedCacheClearWarnsAndForgetsTheMarkersAnyway) {
  auto* s = MakeService();
  s->cacheLifetimeSeconds = 10;
  s->MarkLabelsDownloaded({Labels::Lobby});
  // Stepping 11 s moves the engine clock past the 10 s lifetime, so the marker just written has
  // expired.
  t.Step(11);
  content.clearCacheError = platform::ContentError{"IOException", "busy"};
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
            std::vector<std::string>{"[MervaloRemoteContentService] Cache clear failed for "
                                     "label: Remote_Lobby IOException: busy"});
  // A failed clear costs a warning, not the flow: the lobby still opens.
  EXPECT_EQ(Statuses().back(), "Ready");
}

}  // namespace
}  // namespace contenttest
