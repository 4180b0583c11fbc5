// The whole boot against the development backend over real TLS on loopback: content
// configuration, signed manifest (downloaded or inline), cache and last-known-good copy, the
// sample code module loaded and entered, and the lobby opened by the real content system.

#include <nlohmann/json.hpp>

#include "base/file_worker.h"
#include "boot/boot_test_support.h"
#include "bootstrap/MervaloRemoteManifestCache.h"
#include "devserver/dev_backend.h"
#include "devserver/module_publishing.h"
#include "loaders/loaders_test_support.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"

namespace boottest {
namespace {

using platform::LogLevel;

using devserver::kModulePath;
// A raw pointer, so one side of each + has to be a std::string; that is why messages are grouped
// in parentheses or the prefix is wrapped.
constexpr const char* kPrefix = "[MervaloRemoteBootstrap] ";

class BootOnDevserverTest : public BootFixture {
 protected:
  BootOnDevserverTest()
      : settings_(backend.server().ClientSettings()),
        http_(t.clock()),
        contentSystem_(
            platform::LinuxContentSettings{"", persistent.File("built-in-catalog.json"), 30, 30}) {
    // SetCurrent hands back what was installed before. The destructor puts these back, so one
    // test's client does not stay behind as a dangling global.
    previousSettings_ = platform::HttpSettings::SetCurrent(&settings_);
    previousHttp_ = platform::HttpClient::SetCurrent(&http_);
    previousContent_ = platform::ContentSystem::SetCurrent(&contentSystem_);
    // The manual clock does not move real sockets, so the HTTP client is driven from the engine's
    // frames. Without this pump no request would progress while a test steps frames.
    pump_ = t.engine().AddPump([this] {
      http_.Pump();
      http_.Wait(1);  // lets loopback traffic move between manual-clock frames
    });
    // Directs the boot to this fixture's backend. It is set, and the code module published, before
    // a test creates the boot object, because the first run already needs both.
    environment.Set("MERVALO_BACKEND_URL", backend.BaseUrl());
    devserver::PublishCodeModule(backend, loaders_test::SampleModuleBytes());
  }
  ~BootOnDevserverTest() override {
    // The lobby (its login flow holds the device's deep-link subscription) goes while the fakes
    // and clients it uses still live.
    t.scenes().RegisterBuiltInScene("Closed", R"({"objects":[]})");
    t.scenes().LoadScene("Closed");
    // The pump's callback uses http_, so it is removed before the client is taken out. The globals
    // then go back in the reverse order of their installation.
    pump_.Reset();
    platform::ContentSystem::SetCurrent(previousContent_);
    platform::HttpClient::SetCurrent(previousHttp_);
    platform::HttpSettings::SetCurrent(previousSettings_);
  }

  // Signatures are checked against this backend's own key, so it has to be set on the component
  // before the run. Returning means that the boot run has ended, not that the lobby is up: tests
  // look at the state in between and then call RunUntilReady.
  MervaloRemoteBootstrap* Boot() {
    auto* boot = MakeBoot([this](MervaloRemoteBootstrap& b) {
      b.signedManifestPublicKey = backend.manifests().PublicKey();
    });
    RunBoot(*boot, 0.005);
    return boot;
  }
  // Searches every status collected so far, so an old "Ready" would satisfy a later wait. Clear
  // the statuses before waiting for a second one.
  bool SawStatus(const std::string& status) const {
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
  }
  void RunUntilReady() {
    EXPECT_TRUE(t.RunUntil([&] { return SawStatus("Ready"); }, 20000, 0.005));
  }
  // Makes an older genuine manifest ("dev-0") the active cached one, as an earlier run left it;
  // the backend goes on serving its current one.
  void CacheAnOlderActiveManifest() {
    // The envelope is made from whatever payload is set, so the older one is swapped in just long
    // enough to produce a properly signed envelope, then the current one is put back. ASSERT
    // leaves this helper alone, not the test, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    nlohmann::json older = backend.manifests().Payload();
    older["contentVersion"] = "dev-0";
    const nlohmann::json current = backend.manifests().Payload();
    backend.manifests().SetPayload(older);
    std::string error;
    ASSERT_TRUE(
        Mervalo::Client::RemoteContent::MervaloRemoteManifestCache::PromoteVerifiedManifestJson(
            backend.manifests().Envelope(), error))
        << error;
    backend.manifests().SetPayload(current);
  }
  std::string CacheFile(const char* name) const {
    return persistent.File(std::string("remote-content/") + name);
  }
  std::size_t RequestsTo(const std::string& path) const {
    std::size_t n = 0;
    for (const auto& r : backend.server().Requests())
      if (r.path == path) ++n;
    return n;
  }
  // A genuine envelope whose payload was changed after signing.
  std::string TamperedEnvelope() {
    // The result is still well-formed JSON with its old signature, so it gets past parsing and
    // fails at verification, the step under test.
    nlohmann::json envelope = nlohmann::json::parse(backend.manifests().Envelope());
    envelope["payload"]["contentVersion"] = "tampered";
    return envelope.dump();
  }

  // Declared first because settings_ is built from it. Members are destroyed in reverse order, so
  // the backend outlives the clients that talk to it.
  devserver::DevBackend backend;
  platform::HttpSettings settings_;
  platform::CurlHttpClient http_;
  platform::LinuxContentSystem contentSystem_;
  const platform::HttpSettings* previousSettings_ = nullptr;
  platform::HttpClient* previousHttp_ = nullptr;
  platform::ContentSystem* previousContent_ = nullptr;
  engine::HookRegistration pump_;
};

TEST_F(BootOnDevserverTest, FreshManifestIsVerifiedCachedAppliedLoadedAndPromotedOnReady) {
  auto* boot = Boot();
  const std::string manifestUrl = backend.BaseUrl() + "/content/manifest.json";
  EXPECT_TRUE(Logged(LogLevel::Info, kPrefix + ("Using signed manifest from " + manifestUrl +
                                                " contentVersion=dev-1 catalog=" +
                                                backend.BaseUrl() + "/content/catalog.json")));
  EXPECT_TRUE(Logged(LogLevel::Info, std::string(kPrefix) + "No AOT metadata configured."));
  EXPECT_TRUE(Logged(LogLevel::Info, std::string(kPrefix) + "HotUpdate DLL loaded."));
  EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
  EXPECT_EQ(MervaloRemoteRuntimeConfig::Source(), manifestUrl);
  EXPECT_FALSE(boot->bootstrapBlocked());
  // The manifest is applied and cached as active by now, but it counts as good only after the
  // lobby reports "Ready". Until then the promotion is pending and no last-known-good file exists.
  EXPECT_TRUE(boot->pendingLastKnownGoodPromotion());
  EXPECT_FALSE(platform::FileExists(CacheFile("manifest.last-good.json")));

  RunUntilReady();
  EXPECT_FALSE(boot->pendingLastKnownGoodPromotion());
  ASSERT_TRUE(platform::FileExists(CacheFile("manifest.last-good.json")));
  // Promotion copies the active file, so the two must match byte for byte.
  EXPECT_EQ(platform::ReadFileBytes(CacheFile("manifest.last-good.json")),
            platform::ReadFileBytes(CacheFile("manifest.active.json")));
}

TEST_F(BootOnDevserverTest, InlineManifestWinsAndNothingIsDownloaded) {
  // Set before the boot, since the manifest then arrives inside the content configuration that the
  // boot requests first.
  backend.manifests().SetInline(true);
  Boot();
  EXPECT_TRUE(Logged(LogLevel::Info, kPrefix + ("Using signed manifest from inline config "
                                                "manifest contentVersion=dev-1 catalog=" +
                                                backend.BaseUrl() + "/content/catalog.json")));
  EXPECT_EQ(RequestsTo("/content/manifest.json"), 0u);
  RunUntilReady();
  // An inline manifest takes the same route through the cache and is promoted on "Ready" too.
  EXPECT_TRUE(platform::FileExists(CacheFile("manifest.last-good.json")));
}

TEST_F(BootOnDevserverTest, TamperedManifestFallsBackToLastKnownGoodWithoutPromotion) {
  std::string error;
  // Two steps in this order: the second copies the active file that the first one writes. Together
  // they leave the disk as a good earlier run would.
  ASSERT_TRUE(
      Mervalo::Client::RemoteContent::MervaloRemoteManifestCache::PromoteVerifiedManifestJson(
          backend.manifests().Envelope(), error));
  ASSERT_TRUE(
      Mervalo::Client::RemoteContent::MervaloRemoteManifestCache::PromoteActiveToLastKnownGood(
          error));
  const std::string lastGood = platform::ReadFileBytes(CacheFile("manifest.last-good.json"));
  // Status 200 makes the download itself succeed, so the fallback can be caused by the failed
  // verification alone.
  backend.server().SetScript("GET", "/content/manifest.json",
                             devserver::Script::Status(200, TamperedEnvelope()));
  auto* boot = Boot();
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Signed manifest verification failed: "));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Using signed manifest from last-known-good manifest"));
  // The manifest in use is already the last-known-good one, so nothing is left to promote. The
  // byte comparison after "Ready" confirms that the file was not replaced.
  EXPECT_FALSE(boot->pendingLastKnownGoodPromotion());
  EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
  RunUntilReady();
  EXPECT_EQ(platform::ReadFileBytes(CacheFile("manifest.last-good.json")), lastGood);
  // "dev-1" comes from the stored copy; "tampered" here would mean that the rejected payload had
  // been applied.
  EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload()->contentVersion, "dev-1");
}

TEST_F(BootOnDevserverTest, RequiredManifestMissingBlocksTheBoot) {
  backend.server().SetScript("GET", "/content/manifest.json", devserver::Script::Status(404, ""));
  auto* boot = Boot();
  EXPECT_TRUE(
      Logged(LogLevel::Warning,
             std::string(kPrefix) + "Signed manifest request failed: HTTP/1.1 404 Not Found"));
  EXPECT_TRUE(Logged(LogLevel::Warning, std::string(kPrefix) +
                                            "Last-known-good manifest unavailable: Last-known-good "
                                            "manifest does not exist."));
  EXPECT_TRUE(boot->bootstrapBlocked());
  EXPECT_EQ(statuses.back(), "Content manifest unavailable. Please update or retry later.");
  // A blocked boot must stop before any code module is loaded, as no verified manifest names one.
  EXPECT_FALSE(MervaloHotUpdateLoader::HasLoadedThisSession());
  // The manifest was named but not had: Retry asks for it again (and finds it now).
  backend.server().ClearScripts();
  boot->Retry();
  EXPECT_TRUE(boot->IsBooting());
  RunBoot(*boot, 0.005);
  // One request from the failed run and one from Retry: the second run downloads again instead of
  // reusing the earlier failure.
  EXPECT_EQ(RequestsTo("/content/manifest.json"), 2u);
  EXPECT_FALSE(boot->bootstrapBlocked());
  RunUntilReady();
  EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
}

// A backend that is away at launch (connections refused) and back later: Retry runs the
// configuration step again and reaches the lobby in the same run.
class BackendAwayTest : public BootOnDevserverTest {
 protected:
  void AwayThenBack() {
    // Configuration, manifest, catalog and module are all refused, so whatever the boot still
    // manages must come from disk.
    for (const char* path : {"/api/config/unity-content", "/content/manifest.json",
                             "/content/catalog.json", kModulePath})
      backend.server().SetScript("GET", path, devserver::Script::Refuse());
    auto* boot = Boot();
    EXPECT_TRUE(log.Contains(LogLevel::Warning,
                             "[MervaloRemoteBootstrap] Unity content config request failed: "));
    // The boot run can end while the service is still working, so the status is read only after it
    // goes idle.
    EXPECT_TRUE(t.RunUntil([&] { return !boot->service->IsBusy(); }, 20000, 0.005));
    ASSERT_FALSE(statuses.empty());
    EXPECT_NE(statuses.back(), "Ready");
    // The configuration request was the first to fail, so Retry has to start there; starting later
    // would leave the boot without the backend's current manifest address.
    EXPECT_EQ(boot->retryStep(), MervaloRemoteBootstrap::RetryStep::Configuration);

    backend.server().ClearScripts();
    // Drops the statuses of the failed attempt, so that the "Ready" awaited below can come only
    // from the retry.
    statuses.clear();
    boot->Retry();
    EXPECT_TRUE(boot->IsBooting());
    RunBoot(*boot, 0.005);
    RunUntilReady();
    ASSERT_NE(MervaloRemoteManifestState::CurrentPayload(), nullptr);
    EXPECT_EQ(MervaloRemoteRuntimeConfig::Source(), backend.BaseUrl() + "/content/manifest.json");
    EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
  }
};

// Nothing is cached here, so the outage leaves no manifest to fall back on and the retry has to
// supply everything.
TEST_F(BackendAwayTest, OnAFirstLaunchRetryReachesTheLobbyOnceItIsBack) { AwayThenBack(); }

TEST_F(BackendAwayTest, WithAnEarlierRunOnDiskTheLastKnownGoodStandsInAndRetryGetsTheFresh) {
  // An earlier good run left its manifest (promoted), module and bundles on disk.
  auto* first = Boot();
  RunUntilReady();
  ASSERT_TRUE(platform::FileExists(CacheFile("manifest.last-good.json")));
  // Ends the first run inside the same process: the lobby scene is replaced, the boot object
  // destroyed, and two frames are stepped before the second run starts.
  t.scenes().RegisterBuiltInScene("Closed", R"({"objects":[]})");
  t.scenes().LoadScene("Closed");
  engine::Destroy(&first->gameObject());
  t.StepFrames(2);
  // Loader session, current manifest and runtime config are static and would survive into the
  // second run. Resetting them imitates a new process, while the files on disk stay.
  MervaloHotUpdateLoader::ResetSessionForTests();
  MervaloRemoteManifestState::SetCurrent(nullptr);
  MervaloRemoteRuntimeConfig::Clear();
  statuses.clear();
  // The checks after AwayThenBack search the whole log, so the first run's messages must be gone
  // for them to prove anything about the second.
  log.Clear();

  AwayThenBack();
  EXPECT_TRUE(log.Contains(LogLevel::Info,
                           "[MervaloRemoteBootstrap] Using signed manifest from last-known-good "
                           "manifest"));
  // The module path was refused during the outage, so the loader had to take the copy that the
  // first run stored.
  EXPECT_TRUE(log.Contains(LogLevel::Info, "[MervaloRemoteBootstrap] Using cached HotUpdate DLL."));
}

TEST_F(BootOnDevserverTest, CodeModuleFailureTriesLastKnownGoodThenBlocks) {
  // The manifest itself is good and verified; the failure comes one step later, when its module
  // cannot be fetched. That alone must send the boot to the last-known-good manifest, which does
  // not exist here because no run has reached "Ready".
  backend.server().SetScript("GET", kModulePath, devserver::Script::Status(404, ""));
  auto* boot = Boot();
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[MervaloRemoteBootstrap] Boot candidate failed. Trying last-known-good "
                           "manifest. "));
  EXPECT_TRUE(Logged(LogLevel::Warning, std::string(kPrefix) +
                                            "Last-known-good manifest unavailable: Last-known-good "
                                            "manifest does not exist."));
  EXPECT_TRUE(boot->bootstrapBlocked());
  // A manifest whose module failed to load must not become the last-known-good one.
  EXPECT_FALSE(boot->pendingLastKnownGoodPromotion());
  ASSERT_FALSE(statuses.empty());
  // rfind with position 0 tests for a prefix. The size check after it makes sure that a reason
  // follows the fixed text.
  EXPECT_EQ(statuses.back().rfind("Runtime content unavailable: ", 0), 0u) << statuses.back();
  EXPECT_GT(statuses.back().size(), std::string("Runtime content unavailable: ").size());
}

TEST_F(BootOnDevserverTest, ACacheWriteFailureNeverPromotesAnOlderActiveFile) {
  // An older genuine manifest is active from an earlier run.
  ASSERT_NO_FATAL_FAILURE(CacheAnOlderActiveManifest());
  // Returning true makes the file step fail. The match is on the temporary manifest's name, so
  // other files are still written normally.
  platform::SetFileFaultHook([](platform::FileStep, const std::string& path) {
    return path.find("manifest.tmp.json") != std::string::npos;
  });
  auto* boot = Boot();
  platform::SetFileFaultHook(nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[MervaloRemoteBootstrap] Verified manifest could not be cached: "));
  EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload()->contentVersion, "dev-1");  // applied
  // The active file still holds "dev-0" although "dev-1" is running. Promoting now would store a
  // manifest that this run did not prove good, so the failed write has to cancel the promotion,
  // and "Ready" must not bring it back.
  EXPECT_FALSE(boot->pendingLastKnownGoodPromotion());
  RunUntilReady();
  EXPECT_FALSE(platform::FileExists(CacheFile("manifest.last-good.json")));
}

// The shell writes its caches on the file worker: a promotion that fails there is logged when
// known, the last-known-good copy queued behind it copies nothing, and the module is cached.
TEST_F(BootOnDevserverTest, CacheWritesOffTheFrameKeepTheirOrderAndNeverPromoteAnOlderFile) {
  ASSERT_NO_FATAL_FAILURE(CacheAnOlderActiveManifest());
  // From here cache writes are queued, so the boot can move on before it learns that the manifest
  // write failed.
  platform::FileWorker::Shared().Start();
  platform::SetFileFaultHook([](platform::FileStep, const std::string& path) {
    return path.find("manifest.tmp.json") != std::string::npos;
  });
  Boot();
  RunUntilReady();
  // Stopped before the hook is removed: a manifest write still in the queue would otherwise
  // succeed, and the warning checked below might not have been logged yet.
  platform::FileWorker::Shared().Stop();  // every queued write done and its result delivered
  platform::SetFileFaultHook(nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[MervaloRemoteBootstrap] Verified manifest could not be cached: File "
                           "open-for-write failed for '"));
  EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload()->contentVersion, "dev-1");
  EXPECT_FALSE(platform::FileExists(CacheFile("manifest.last-good.json")));
  // The failed manifest write must not hold up the rest of the queue: the module's files do not
  // match the hook and are stored.
  EXPECT_TRUE(platform::FileExists(persistent.File("hot-update/HotUpdate.active.sha256")));
}

}  // namespace
}  // namespace boottest
