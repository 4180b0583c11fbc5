// The real road: the Linux content system over TLS on loopback against the development content
// server: catalog, verified download into the disk cache, scene opened from its bundle.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "base/crypto.h"
#include "base/files.h"
#include "base/paths.h"
#include "content_test_support.h"
#include "devserver/content_routes.h"
#include "devserver/server.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"

namespace contenttest {
namespace {

namespace fs = std::filesystem;

// Each scene holds one root with its own name, so that finding the name proves which scene was
// opened.
const nlohmann::json kLobby = {{"objects", {{{"name", "LobbyRoot"}}}}};
const nlohmann::json kGame = {{"objects", {{{"name", "QuindleTable"}}}}};

// A component of downloaded game code whose constructor throws.
class BrokenTable final : public engine::Component {
 public:
  // The message is what the test looks for in the log, to show that the constructor's own error is
  // reported.
  BrokenTable() { throw std::runtime_error("table constructor failed"); }
};
// The type string must equal the name under which the test registers BrokenTable, or the load
// would not reach the constructor.
const nlohmann::json kBroken = {
    {"objects",
     {{{"name", "BrokenRoot"}, {"components", {{{"type", "Test.Content.BrokenTable"}}}}}}}};

// Puts a real server, client and content system in place of the process-wide current ones, and
// restores the earlier ones when the test ends. Tests change what is served through served, or
// script single answers through server.
class ContentRoadTest : public ContentFixture {
 protected:
  // Members are initialised in the order of their declaration, and both served and settings ask
  // server for their values. Server must therefore stay declared ahead of them.
  ContentRoadTest()
      : served(std::make_shared<devserver::ContentServer>(server.BaseUrl())),
        settings(server.ClientSettings()),
        client(t.clock()) {
    // mkdtemp replaces the six X characters inside the buffer it is given, so it needs a writable
    // string and not a temporary.
    std::string pattern = (fs::path(::testing::TempDir()) / "mervalo-content-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    previousData = platform::PersistentDataPath();
    platform::SetPersistentDataPath(folder);
    previousSettings = platform::HttpSettings::SetCurrent(&settings);
    previousClient = platform::HttpClient::SetCurrent(&client);
    // Ties the client to the engine's frames: transfers move on as the test steps the engine. The
    // callback uses client, so it must be released before client is destroyed.
    pump = t.engine().AddPump([this] {
      client.Pump();
      client.Wait(1);
    });
    // Kept as a member because tests compare the cached file with these bytes and derive the cache
    // path from them.
    lobbyBundle = devserver::BuildBundle({{"MainScene", kLobby}});
    served->PutBundle("lobby_assets.bundle", lobbyBundle);
    served->PutBundle("quindle_assets.bundle", devserver::BuildBundle({{"quindle", kGame}}));
    // The last argument holds the entry's labels. The service's download marker in the preferences
    // ends with such a label, here Remote_Lobby.
    served->PutEntry("MainScene", true, {"lobby_assets.bundle"}, {"Remote_Lobby"});
    served->PutEntry("quindle", true, {"quindle_assets.bundle"}, {"Remote_Quindle"});
    devserver::AddContentRoutes(server, served);
    // Comes last, so that the system is created with the data path, settings and client already in
    // place.
    NewSystem();
  }
  ~ContentRoadTest() override {
    // The process-wide pointers go back before the members they point to are destroyed. The pump
    // goes before the client is replaced, because its callback still uses this client. The folder
    // is removed last, after the server has stopped.
    platform::ContentSystem::SetCurrent(previousSystem);
    pump.Reset();
    platform::HttpClient::SetCurrent(previousClient);
    platform::HttpSettings::SetCurrent(previousSettings);
    platform::SetPersistentDataPath(previousData);
    server.Stop();
    // This form of remove_all reports through the error code. A throw from a destructor would end
    // the whole test program.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // A fresh content system on the same disk cache, as after a restart.
  void NewSystem() {
    system = std::make_unique<platform::LinuxContentSystem>(
        platform::LinuxContentSettings{"", folder + "/built-in-catalog.json", 30});
    auto* previous = platform::ContentSystem::SetCurrent(system.get());
    // Only the first call may record what it replaced. On a later call the assignment above has
    // already destroyed the older system, so the returned pointer must not be kept. A separate
    // flag is needed because the first returned pointer may itself be null.
    if (!hasPreviousSystem) {
      previousSystem = previous;
      hasPreviousSystem = true;
    }
  }
  // The identity given here becomes the last part of the download marker, as in 1.4.2|dev-1.
  MervaloRemoteContentService* Service() {
    auto* s = MakeService();
    s->SetRemoteCatalogInfo(served->CatalogUrl(), "dev-1");
    return s;
  }
  // Counts over the whole test and leaves out catalog requests. An unchanged count after a restart
  // therefore means that the disk cache answered.
  std::size_t BundleRequests() const {
    std::size_t n = 0;
    for (const auto& r : server.Requests())
      if (r.path.ends_with(".bundle")) ++n;
    return n;
  }
  // The cache names files by the lower-case hexadecimal SHA-256 of their bytes. The path can thus
  // be computed for a bundle that was never stored, which lets tests check that it is absent.
  std::string CacheFile(const std::string& bytes) const {
    return system->CachePath(platform::ToHexLower(platform::Sha256(bytes)));
  }

  // The order of these members matters twice: served and settings are built from server, and
  // destruction runs in reverse, so system, pump and client go before the server they talk to.
  devserver::Server server;
  std::shared_ptr<devserver::ContentServer> served;
  platform::HttpSettings settings;
  platform::CurlHttpClient client;
  engine::HookRegistration pump;
  std::unique_ptr<platform::LinuxContentSystem> system;
  platform::ContentSystem* previousSystem = nullptr;
  bool hasPreviousSystem = false;
  const platform::HttpSettings* previousSettings = nullptr;
  platform::HttpClient* previousClient = nullptr;
  std::string folder, previousData, lobbyBundle;
};

TEST_F(ContentRoadTest, LobbyIsDownloadedVerifiedCachedAndOpened) {
  auto* s = Service();
  s->OpenLobby();
  RunToEnd(*s);
  // On a failure the last log line is printed, as the status alone does not tell the cause.
  ASSERT_EQ(Statuses().back(), "Ready") << (log.Lines().empty() ? "" : log.Lines().back().text);
  EXPECT_EQ(t.scenes().GetActiveScene().name(), "MainScene");
  EXPECT_NE(engine::GameObject::Find("LobbyRoot"), nullptr);
  EXPECT_TRUE(Has("status:Downloading game assets..."));
  EXPECT_EQ(platform::ReadFileBytes(CacheFile(lobbyBundle)), lobbyBundle);
  EXPECT_EQ(prefs.GetString("mervalo.addressables.downloaded.Remote_Lobby"), "1.4.2|dev-1");
  EXPECT_EQ(BundleRequests(), 1u);

  // After a restart the cache answers: nothing is fetched again.
  engine::Destroy(&s->gameObject());
  // Destroy takes effect with the step. Without it the old service would still be the instance,
  // and the new one would destroy its own object.
  t.Step();
  // Removes the download marker too, so the second run can learn from nothing but the disk that
  // the bundle is there.
  prefs.DeleteAll();
  NewSystem();
  events.clear();
  auto* again = Service();
  again->OpenLobby();
  RunToEnd(*again);
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_FALSE(Has("status:Downloading game assets..."));
  EXPECT_EQ(BundleRequests(), 1u);
}

// A temporary left by a process killed while it cached a bundle goes when the cache opens, not
// only when that same bundle is fetched again; a young one may be another process's write.
TEST_F(ContentRoadTest, StaleBundleTemporariesAreSweptWhenTheCacheOpens) {
  const std::string cache = folder + "/content-cache";
  platform::CreateDirectories(cache);
  // The 64 characters stand where a SHA-256 in hexadecimal would, so the name has the shape of a
  // real cache entry.
  const std::string stale = cache + "/" + std::string(64, 'a') + ".bundle.tmp";
  // A writer's own temporary carries a random part.
  const std::string staleOwn = cache + "/" + std::string(64, 'c') + ".Xy12Zw.bundle.tmp";
  const std::string young = cache + "/" + std::string(64, 'b') + ".bundle.tmp";
  const std::string other = cache + "/notes.tmp";
  for (const std::string& path : {stale, staleOwn, young, other})
    platform::WriteFileDurable(path, "torn");
  // The file other is aged as well, so its survival shows that the sweep goes by name. The file
  // young keeps its new time and shows that age counts too.
  for (const std::string& path : {stale, staleOwn, other})
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
  // The fixture built the content system before these files were written. That they are swept all
  // the same shows that the cache is opened on use and not in the constructor.
  auto* s = Service();
  s->OpenLobby();
  RunToEnd(*s);
  ASSERT_EQ(Statuses().back(), "Ready");
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(staleOwn));
  EXPECT_TRUE(fs::exists(young));
  EXPECT_TRUE(fs::exists(other));
}

TEST_F(ContentRoadTest, BundleThatDoesNotMatchItsDigestIsRefusedAndNotCached) {
  // Replaces the bytes sent but leaves the catalog's size and digest as PutBundle recorded them.
  // The word has 8 characters, which is the count that the logged error names.
  served->ServeBytes("quindle_assets.bundle", std::string("tampered"));
  auto* s = Service();
  s->OpenScene("quindle", false);
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Download failed. Tap Retry.");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "quindle_assets.bundle has 8 bytes"));
  // Building the same scene again gives the same bytes and so the path of the genuine bundle.
  // Nothing may be stored there.
  EXPECT_FALSE(platform::FileExists(CacheFile(devserver::BuildBundle({{"quindle", kGame}}))));
  EXPECT_TRUE(s->IsDownloadProgressVisible());
}

TEST_F(ContentRoadTest, SceneWhoseComponentThrowsFailsItsLoadAndTheServiceStaysUsable) {
  // The registry is global to the process, while the bundle and its entry belong to this test's
  // server.
  engine::ComponentRegistry::Global().Register<BrokenTable>("Test.Content.BrokenTable");
  served->PutBundle("broken_assets.bundle", devserver::BuildBundle({{"broken", kBroken}}));
  served->PutEntry("broken", true, {"broken_assets.bundle"}, {"Remote_Broken"});
  auto* s = Service();
  s->OpenLobby();
  RunToEnd(*s);
  ASSERT_EQ(Statuses().back(), "Ready");
  // Held for the comparison after the failed load, which must leave the lobby as the active scene.
  const engine::Scene lobby = t.scenes().GetActiveScene();
  s->OpenScene("broken", false);
  RunToEnd(*s);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "table constructor failed"));
  EXPECT_EQ(engine::GameObject::Find("BrokenRoot"), nullptr);
  EXPECT_EQ(t.scenes().GetActiveScene(), lobby);
  // The next open is not refused as a load still running.
  log.Clear();
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_FALSE(log.Contains(platform::LogLevel::Error, "Please wait"));
}

TEST_F(ContentRoadTest, ABundleAnsweredLongerThanListedIsCutOffAsItArrives) {
  const std::string listed = devserver::BuildBundle({{"quindle", kGame}});
  // Adds 1,048,576 spaces. Trailing spaces keep the text valid JSON, so the answer cannot be
  // refused for its syntax. The expected error is about length and not about a digest, which shows
  // that the limit acts during the transfer.
  served->ServeBytes("quindle_assets.bundle", listed + std::string(1 << 20, ' '));
  auto* s = Service();
  s->OpenScene("quindle", false);
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Download failed. Tap Retry.");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error,
                           "/content/quindle_assets.bundle: Response too large"));
  EXPECT_FALSE(platform::FileExists(CacheFile(listed)));
}

TEST_F(ContentRoadTest, SceneLoadFetchesAMissingBundleOnDemand) {
  auto* s = Service();
  s->OpenLobby();
  RunToEnd(*s);
  ASSERT_EQ(Statuses().back(), "Ready");
  // The cache lost the bundle behind the markers' back: the open-prepared load fetches it.
  platform::DeleteFileIfExists(CacheFile(lobbyBundle));
  s->OpenPreparedScene("MainScene", false);
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
  // One request came from opening the lobby and one from the scene load that found the file gone.
  EXPECT_EQ(BundleRequests(), 2u);
  EXPECT_TRUE(platform::FileExists(CacheFile(lobbyBundle)));
}

// A game's own bundle, as mervalo-build-bundle makes it, published beside the lobby: its scene
// opens by name as the lobby's launcher opens it. Something that is not a bundle publishes nothing.
TEST_F(ContentRoadTest, APublishedBundleFileOpensItsScenesByName) {
  const nlohmann::json dice = {{"objects", {{{"name", "DiceRoot"}}}}};
  // Returns the names of the scenes found in the bundle, each of which becomes a key in the
  // catalog.
  EXPECT_EQ(devserver::PublishBundle(*served, "dice_games.bundle",
                                     devserver::BuildBundle({{"DiceTable", dice}})),
            std::vector<std::string>{"DiceTable"});
  // In turn: text that is not JSON, a bundle without any scene, a name without the .bundle ending,
  // and a name that leads out of the content folder.
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"x.bundle", "not json"},
                                    {"x.bundle", R"({"scenes":[]})"},
                                    {"x.json", devserver::BuildBundle({{"X", dice}})},
                                    {"../x.bundle", devserver::BuildBundle({{"X", dice}})}})
    EXPECT_THROW(devserver::PublishBundle(*served, name, bytes), std::invalid_argument) << name;
  // The quoted name would appear as soon as an entry for scene X existed, so a refused bundle has
  // left no trace in the catalog.
  EXPECT_EQ(served->CatalogJson().find("\"X\""), std::string::npos);

  auto* s = Service();
  s->OpenLobby();
  RunToEnd(*s);
  ASSERT_EQ(Statuses().back(), "Ready");
  s->OpenScene("DiceTable", true);
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_EQ(t.scenes().GetActiveScene().name(), "DiceTable");
  EXPECT_NE(engine::GameObject::Find("DiceRoot"), nullptr);
}

TEST_F(ContentRoadTest, CatalogThatCannotBeFetchedOrReadFailsTheSetup) {
  // A bad HTTP status counts as a provider error, an unreadable body as invalid data. The third
  // body is proper JSON, but its digest has 2 characters where a SHA-256 in hexadecimal has 64.
  const std::pair<devserver::Script, std::string> cases[] = {
      {devserver::Script::Status(503, "busy"), " RemoteProviderException: "},
      {devserver::Script::Status(200, "not json"), " InvalidDataException: "},
      {devserver::Script::Status(200,
                                 R"({"bundles":[{"name":"a.bundle","size":1,"sha256":"AB"}]})"),
       " InvalidDataException: "},
  };
  for (const auto& [script, error] : cases) {
    server.SetScript("GET", "/content/catalog.json", script);
    log.Clear();
    events.clear();
    auto* s = Service();
    s->OpenLobby();
    RunToEnd(*s);
    EXPECT_EQ(Statuses().back(), "Content update failed. Tap Retry.");
    EXPECT_TRUE(log.Contains(
        platform::LogLevel::Error,
        "[MervaloRemoteContentService] Remote catalog failed: " + served->CatalogUrl() + error))
        << error;
    EXPECT_FALSE(s->IsInitialized());
    // Each case needs its own service. The step completes the destruction, so that the next
    // MakeService does not meet a living instance.
    engine::Destroy(&s->gameObject());
    t.Step();
  }
}

TEST_F(ContentRoadTest, BuiltInCatalogIsUpdatedFromItsUpdateAddress) {
  // The built-in catalog has no entries, so the lobby can be found just through the catalog at
  // updateUrl.
  platform::WriteFileDurable(folder + "/built-in-catalog.json",
                             nlohmann::json{{"catalogId", "BuiltIn"},
                                            {"updateUrl", served->CatalogUrl()},
                                            {"entries", nlohmann::json::array()}}
                                 .dump());
  // The fixture's system was created before this file existed, so a new one is made to start from
  // it.
  NewSystem();
  auto* s = MakeService();  // no remote catalog: updates are looked for
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_TRUE(Has("status:Updating content catalog..."));
  EXPECT_EQ(Statuses().back(), "Ready");
  EXPECT_NE(engine::GameObject::Find("LobbyRoot"), nullptr);
}

// Catalog bytes become text as every outside text does: the byte-order mark is dropped and an
// invalid sequence becomes U+FFFD instead of failing the whole catalog.
TEST_F(ContentRoadTest, ACatalogIsReadAsUtf8Text) {
  // Written by hand because the JSON library refuses to dump invalid UTF-8. The byte FF occurs in
  // no valid sequence, and updateUrl stands after it, so reaching Ready shows that reading went on
  // past the bad byte.
  platform::WriteFileDurable(
      folder + "/built-in-catalog.json",
      "\xEF\xBB\xBF{\"catalogId\":\"BuiltIn\",\"note\":\"\xFF\",\"updateUrl\":\"" +
          served->CatalogUrl() + "\",\"entries\":[]}");
  NewSystem();
  auto* s = MakeService();
  s->OpenLobby();
  RunToEnd(*s);
  EXPECT_EQ(Statuses().back(), "Ready");
}

TEST_F(ContentRoadTest, StalledBundleDownloadEndsAfterThirtySecondsWithoutData) {
  server.SetScript("GET", "/content/lobby_assets.bundle", devserver::Script::Stall());
  auto* s = Service();
  s->OpenLobby();
  // Waits for the panel first, so that the clock starts when the download does and the set-up
  // before it is not counted.
  ASSERT_TRUE(t.RunUntil([&] { return s->IsDownloadProgressVisible(); }, 2000));
  const double started = t.engine().unscaledTime();
  // After 29 frames of one second the limit of 30 is not yet reached, so the service must still be
  // busy. The next wait then sees it end, and the bound of 32 leaves two seconds for the frames
  // around it.
  t.StepFrames(29, 1.0);
  EXPECT_TRUE(s->IsBusy());
  ASSERT_TRUE(t.RunUntil([&] { return !s->IsBusy(); }, 20, 1.0));
  EXPECT_EQ(Statuses().back(), "Download failed. Tap Retry.");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "Request timeout"));
  EXPECT_LE(t.engine().unscaledTime() - started, 32.0);
}

TEST_F(ContentRoadTest, RepairClearsTheCacheAndDownloadsAgain) {
  auto* s = Service();
  s->OpenScene("quindle", false);
  RunToEnd(*s);
  ASSERT_EQ(Statuses().back(), "Ready");
  // A bundle that no longer holds its scene: the load fails, the repair fetches it again.
  served->PutEntry("quindle", true, {"lobby_assets.bundle"}, {"Remote_Quindle"});
  // A changed identity makes the service set up again and so read the altered catalog.
  s->SetRemoteCatalogInfo(served->CatalogUrl(), "dev-2");
  s->OpenScene("quindle", false);
  RunToEnd(*s);
  EXPECT_TRUE(Has("status:Repairing downloaded content..."));
  // The repair fetches the same bundle again, so the second load fails as well and the service
  // reports the failure instead of repairing without end.
  EXPECT_EQ(Statuses().back(), "Unable to load scene: quindle");
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "No bundle of scene quindle holds"));
}

TEST_F(ContentRoadTest, ABundleNestedBeyondTheReadersLimitHoldsNoScene) {
  // The brackets are balanced, and PutBundle lists the size and digest of these very bytes, so the
  // bundle passes the download checks. What fails is the reading of 100,000 nested arrays, and it
  // must end in an error and not in an exhausted stack.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "[";
  deep += std::string(100000, ']');
  served->PutBundle(
      "quindle_assets.bundle",
      R"({"format":"mervalo-bundle-1","scenes":{"quindle":{"objects":)" + deep + "}}}");
  auto* s = Service();
  s->OpenScene("quindle", false);
  RunToEnd(*s);
  EXPECT_TRUE(log.Contains(platform::LogLevel::Error, "No bundle of scene quindle holds"));
}

}  // namespace
}  // namespace contenttest
