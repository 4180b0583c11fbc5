// The code-module loader with a scripted HTTP client and a fake platform loader: manifest
// checks, the hash check before loading, entry calls, the cache and its fallback, one module per
// process, and faults in the cache swap.

#include "bootstrap/MervaloHotUpdateLoader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "loaders/loader_runner.h"
#include "loaders/loaders_test_support.h"
#include "platform/fake/fake_code_module.h"
#include "platform/fake/http_fake.h"
#include "support/process_race.h"

namespace loaders_test {
namespace {

using platform::CodeModuleMethod;
using platform::CodeModuleParameters;
using platform::LogLevel;

constexpr const char* kUrl = "https://cdn.test/modules/HotUpdate.dll";
const std::string kModuleA = "module image A";
const std::string kModuleB = "module image B";

struct EntryCalls {
  int noArgs = 0;
  std::vector<std::string> strings;
};
EntryCalls calls;

void NoArgs() { ++calls.noArgs; }
void WithString(const std::string& json) { calls.strings.push_back(json); }
void Throws() { throw std::runtime_error("The games refused to start."); }
[[noreturn]] void Aborts() { std::abort(); }

const CodeModuleMethod kMethods[] = {
    {"Enter", CodeModuleParameters::OneString, nullptr, &WithString},
    {"Boot", CodeModuleParameters::None, &NoArgs, nullptr},
    {"Configure", CodeModuleParameters::Other, nullptr, nullptr},
    {"Reload", CodeModuleParameters::None, &NoArgs, nullptr},
    {"Reload", CodeModuleParameters::OneString, nullptr, &WithString},
    {"Crash", CodeModuleParameters::None, &Throws, nullptr},
    {"Abort", CodeModuleParameters::None, &Aborts, nullptr},
};
const platform::CodeModuleType kTypes[] = {{"Games.Entry", kMethods, std::size(kMethods)}};
const platform::CodeModuleTable kTable{platform::kCodeModuleAbiVersion, kTypes, 1};

class HotUpdateTest : public FakePlatformFixture {
 protected:
  HotUpdateTest() {
    modules_.AddModule(kModuleA, kTable);
    modules_.AddModule(kModuleB, kTable);
    calls = {};
  }

  std::optional<Report> Load(const MervaloRemoteManifestPayload* payload, float timeout = 8) {
    return RunWith(MervaloHotUpdateLoader(timeout), payload);
  }
  std::optional<Report> Load(const MervaloRemoteManifestPayload& payload, float timeout = 8) {
    return Load(&payload, timeout);
  }

  void Serve(const std::string& bytes) { http_.Answer("GET", kUrl, {true, 200, "", bytes, {}}); }
  void ServeFailure() {
    http_.Answer("GET", kUrl, {false, 404, "HTTP/1.1 404 Not Found", "missing", {}});
  }
  static MervaloRemoteManifestPayload Payload(const std::string& bytes,
                                              std::string method = "Enter") {
    return ModulePayload(kUrl, bytes, "Games.Entry", std::move(method));
  }
  std::string Read(const std::string& name) const {
    return platform::ReadFileBytes(CacheFile(name));
  }
  bool Exists(const std::string& name) const { return platform::FileExists(CacheFile(name)); }
  void CacheDirect(const std::string& name, const std::string& bytes) {
    platform::CreateDirectories(persistent_.File("hot-update"));
    platform::WriteFileDurable(CacheFile(name), bytes);
  }
  std::vector<std::string> Warnings() const { return log_.Texts(LogLevel::Warning); }
};

TEST_F(HotUpdateTest, ManifestFieldsDecideWhetherAnythingIsFetched) {
  const std::string hash = HashOf(kModuleA);
  std::string upper = hash;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const struct {
    const char* name;
    std::optional<std::string> url, hash;
    Report report;
  } cases[] = {
      {"both missing", std::nullopt, std::nullopt, {true, "No HotUpdate DLL configured."}},
      {"both blank", " ", "\t", {true, "No HotUpdate DLL configured."}},
      {"url without hash",
       kUrl,
       " ",
       {false, "HotUpdate manifest fields are incomplete or invalid."}},
      {"hash without url",
       std::nullopt,
       hash,
       {false, "HotUpdate manifest fields are incomplete or invalid."}},
      {"upper-case hash",
       kUrl,
       upper,
       {false, "HotUpdate manifest fields are incomplete or invalid."}},
      {"short hash",
       kUrl,
       hash.substr(1),
       {false, "HotUpdate manifest fields are incomplete or invalid."}},
  };
  for (const auto& c : cases) {
    MervaloRemoteManifestPayload payload;
    payload.hotUpdateDllUrl = c.url;
    payload.hotUpdateHash = c.hash;
    EXPECT_EQ(Load(payload), c.report) << c.name;
  }
  EXPECT_EQ(Load(nullptr), (Report{true, "No manifest payload."}));
  EXPECT_TRUE(http_.Requests().empty());
}

TEST_F(HotUpdateTest, DownloadedModuleIsCheckedLoadedEnteredAndCached) {
  Serve(kModuleA);
  MervaloRemoteManifestPayload payload = Payload(kModuleA);
  payload.hotUpdateHash = "  " + HashOf(kModuleA) + "\n";  // white space around is trimmed
  payload.hotUpdateEntryType = " Games.Entry ";
  EXPECT_EQ(Load(payload, 2.5f), (Report{true, "HotUpdate DLL loaded."}));

  ASSERT_EQ(http_.Requests().size(), 1u);
  EXPECT_EQ(http_.Last().timeoutSeconds, 3);
  EXPECT_TRUE(http_.Last().headers.empty());
  EXPECT_EQ(modules_.ModuleLoads(), (std::vector<std::string>{kModuleA}));
  ASSERT_EQ(calls.strings.size(), 1u);
  EXPECT_NE(calls.strings[0].find("\"contentVersion\":\"2027.01\",\"keyId\":null,"),
            std::string::npos);

  const std::string hash = HashOf(kModuleA);
  EXPECT_EQ(Read("HotUpdate." + hash + ".dll"), kModuleA);
  EXPECT_EQ(Read("HotUpdate.active.dll"), kModuleA);
  EXPECT_EQ(Read("HotUpdate.active.sha256"), "\xEF\xBB\xBF" + hash);
  for (const char* leftover :
       {"HotUpdate.tmp.dll", "HotUpdate.active.dll.bak", "HotUpdate.active.sha256.tmp"})
    EXPECT_FALSE(Exists(leftover)) << leftover;
  EXPECT_FALSE(Exists("HotUpdate." + hash + ".dll.tmp"));
  EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
  EXPECT_EQ(MervaloHotUpdateLoader::LoadedHashThisSession(), hash);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(HotUpdateTest, ABodyWithAnotherDigestNeverReachesTheLoader) {
  Serve("tampered image");
  EXPECT_EQ(Load(Payload(kModuleA)), (Report{false, "No cached HotUpdate DLL is available."}));
  EXPECT_TRUE(modules_.ModuleLoads().empty());
  EXPECT_FALSE(platform::DirectoryExists(persistent_.File("hot-update")));
  EXPECT_EQ(Warnings(),
            (std::vector<std::string>{"[MervaloHotUpdateLoader] HotUpdate DLL hash mismatch."}));
  EXPECT_FALSE(MervaloHotUpdateLoader::HasLoadedThisSession());
}

TEST_F(HotUpdateTest, AModuleAnswerAboveSixtyFourMebibytesIsNotTaken) {
  const std::string limit(std::size_t{64} << 20, 'm');
  Serve(limit);  // at the cap: taken, then refused by its digest
  EXPECT_EQ(Load(Payload(kModuleA)), (Report{false, "No cached HotUpdate DLL is available."}));
  const std::string above = limit + "m";
  Serve(above);
  EXPECT_EQ(Load(Payload(above)), (Report{false, "No cached HotUpdate DLL is available."}));
  EXPECT_EQ(Warnings(),
            (std::vector<std::string>{
                "[MervaloHotUpdateLoader] HotUpdate DLL hash mismatch.",
                "[MervaloHotUpdateLoader] HotUpdate DLL request failed: Response too large"}));
  EXPECT_TRUE(modules_.ModuleLoads().empty());
}

TEST_F(HotUpdateTest, CachedCopiesWhenTheDownloadFails) {
  const std::string hashA = HashOf(kModuleA), hashB = HashOf(kModuleB);
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    Report report;
  } cases[] = {
      {"per-hash copy",
       {{"HotUpdate." + hashA + ".dll", kModuleA}},
       {true, "Using cached HotUpdate DLL."}},
      {"broken per-hash copy hides a good active pair",
       {{"HotUpdate." + hashA + ".dll", kModuleB},
        {"HotUpdate.active.dll", kModuleA},
        {"HotUpdate.active.sha256", bom + hashA}},
       {false, "Cached HotUpdate DLL hash verification failed."}},
      {"active pair of another hash",
       {{"HotUpdate.active.dll", kModuleB}, {"HotUpdate.active.sha256", bom + hashB}},
       {false, "Cached HotUpdate DLL does not match the manifest hash."}},
      {"active pair of this hash",
       {{"HotUpdate.active.dll", kModuleA}, {"HotUpdate.active.sha256", bom + hashA + " \n"}},
       {true, "Using cached HotUpdate DLL."}},
      {"active pair whose bytes changed",
       {{"HotUpdate.active.dll", kModuleB}, {"HotUpdate.active.sha256", bom + hashA}},
       {false, "Cached HotUpdate DLL hash verification failed."}},
      {"active file without its hash file",
       {{"HotUpdate.active.dll", kModuleA}},
       {false, "No cached HotUpdate DLL is available."}},
  };
  ServeFailure();
  for (const auto& c : cases) {
    std::filesystem::remove_all(persistent_.File("hot-update"));
    for (const auto& [name, bytes] : c.files) CacheDirect(name, bytes);
    MervaloHotUpdateLoader::ResetSessionForTests();
    log_.Clear();
    EXPECT_EQ(Load(Payload(kModuleA)), c.report) << c.name;
    EXPECT_EQ(MervaloHotUpdateLoader::HasLoadedThisSession(), c.report.success) << c.name;
    EXPECT_EQ(Warnings(), (std::vector<std::string>{"[MervaloHotUpdateLoader] HotUpdate DLL "
                                                    "request failed: HTTP/1.1 404 Not Found"}))
        << c.name;
  }
  // Only verified copies were ever handed to the loader.
  for (const std::string& image : modules_.ModuleLoads()) EXPECT_EQ(image, kModuleA);
}

TEST_F(HotUpdateTest, EntryContract) {
  const struct {
    const char* type;
    const char* method;
    const char* error;  // nullptr: loads
  } cases[] = {
      {"Games.Missing", "Enter", "HotUpdate entry type was not found: Games.Missing"},
      {"Games.Entry", "Missing", "HotUpdate entry method was not found: Games.Entry.Missing"},
      {"Games.Entry", "Configure",
       "HotUpdate entry method must be static with no args or one string arg: "
       "Games.Entry.Configure"},
      {"Games.Entry", "Reload", "Ambiguous match found for Games.Entry.Reload."},
      {"Games.Entry", "Crash", "The games refused to start."},
      {"Games.Entry", "Boot", nullptr},
  };
  Serve(kModuleA);
  for (const auto& c : cases) {
    // A failed entry leaves nothing loaded, so the next case loads the image again.
    std::filesystem::remove_all(persistent_.File("hot-update"));
    log_.Clear();
    MervaloRemoteManifestPayload payload = Payload(kModuleA, c.method);
    payload.hotUpdateEntryType = c.type;
    const auto report = Load(payload);
    if (c.error == nullptr) {
      EXPECT_EQ(report, (Report{true, "HotUpdate DLL loaded."}));
      continue;
    }
    EXPECT_EQ(report, (Report{false, "No cached HotUpdate DLL is available."})) << c.method;
    EXPECT_EQ(Warnings(),
              (std::vector<std::string>{
                  std::string("[MervaloHotUpdateLoader] HotUpdate DLL load failed: ") + c.error}));
    EXPECT_FALSE(MervaloHotUpdateLoader::HasLoadedThisSession());
    EXPECT_FALSE(Exists("HotUpdate.active.dll"));  // a module that did not enter is not cached
  }
  EXPECT_EQ(calls.noArgs, 1);
  EXPECT_EQ(modules_.ModuleLoads().size(), std::size(cases));
}

TEST_F(HotUpdateTest, BlankEntryNamesLoadWithoutACall) {
  Serve(kModuleA);
  MervaloRemoteManifestPayload payload = Payload(kModuleA, " ");
  EXPECT_EQ(Load(payload), (Report{true, "HotUpdate DLL loaded."}));
  EXPECT_EQ(calls.noArgs + calls.strings.size(), 0u);
  EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
}

TEST_F(HotUpdateTest, OneModulePerProcess) {
  Serve(kModuleA);
  ASSERT_EQ(Load(Payload(kModuleA)), (Report{true, "HotUpdate DLL loaded."}));

  // The same hash again: downloaded and cached again, not loaded again.
  std::filesystem::remove_all(persistent_.File("hot-update"));
  EXPECT_EQ(Load(Payload(kModuleA)), (Report{true, "HotUpdate DLL already loaded this session."}));
  EXPECT_EQ(http_.Requests().size(), 2u);
  EXPECT_EQ(Read("HotUpdate.active.dll"), kModuleA);

  // Another hash: cached for the next start only.
  Serve(kModuleB);
  EXPECT_EQ(Load(Payload(kModuleB)),
            (Report{false,
                    "HotUpdate DLL differs from loaded session; cached for next cold "
                    "launch."}));
  EXPECT_EQ(Read("HotUpdate." + HashOf(kModuleB) + ".dll"), kModuleB);
  EXPECT_EQ(Read("HotUpdate.active.dll"), kModuleB);

  ServeFailure();
  EXPECT_EQ(Load(Payload(kModuleB)),
            (Report{false, "HotUpdate DLL differs from loaded session and could not be cached."}));
  EXPECT_EQ(modules_.ModuleLoads().size(), 1u);
  EXPECT_EQ(calls.strings.size(), 1u);
  EXPECT_EQ(MervaloHotUpdateLoader::LoadedHashThisSession(), HashOf(kModuleA));
}

TEST_F(HotUpdateTest, AModuleThatEnteredButCouldNotBeCachedCountsAsLoaded) {
  Serve(kModuleA);
  platform::SetFileFaultHook([](platform::FileStep step, const std::string& path) {
    return step == platform::FileStep::Write && path.find("hot-update") != std::string::npos;
  });
  EXPECT_EQ(Load(Payload(kModuleA)), (Report{true, "HotUpdate DLL loaded."}));
  ASSERT_EQ(Warnings().size(), 1u);
  EXPECT_EQ(
      Warnings()[0].rfind("[MervaloHotUpdateLoader] HotUpdate DLL cache promotion failed: ", 0),
      0u);
  EXPECT_TRUE(MervaloHotUpdateLoader::HasLoadedThisSession());
}

// The loading marker needs to outlive a crash of the process, not a power cut: it is written
// without an fsync, so a load never waits on the disk on the frame thread.
TEST_F(HotUpdateTest, TheLoadingMarkerIsWrittenWithoutASync) {
  Serve(kModuleA);
  std::mutex mutex;
  std::vector<std::string> markerSteps;
  platform::SetFileFaultHook([&](platform::FileStep step, const std::string& path) {
    if (path.find("HotUpdate.loading") != std::string::npos) {
      std::lock_guard lock(mutex);
      markerSteps.push_back(platform::FileStepName(step));
    }
    return false;
  });
  EXPECT_EQ(Load(Payload(kModuleA)), (Report{true, "HotUpdate DLL loaded."}));
  platform::SetFileFaultHook(nullptr);
  std::lock_guard lock(mutex);
  EXPECT_FALSE(markerSteps.empty());
  for (const std::string& step : markerSteps)
    EXPECT_NE(step, platform::FileStepName(platform::FileStep::Sync));
  EXPECT_FALSE(Exists("HotUpdate.loading.sha256"));
}

TEST_F(HotUpdateTest, RequestTimeOutIsTheCeilingOfTheSetting) {
  const struct {
    float setting;
    double sent;
  } cases[] = {{8, 8},
               {0.2f, 1},
               {1.01f, 2},
               {-5, 1},
               {std::numeric_limits<float>::infinity(), 1},
               {std::numeric_limits<float>::quiet_NaN(), 1}};
  ServeFailure();
  for (const auto& c : cases) {
    Load(Payload(kModuleA), c.setting);
    EXPECT_EQ(http_.Last().timeoutSeconds, c.sent) << c.setting;
    EXPECT_GE(MervaloHotUpdateLoader(c.setting).requestTimeoutSeconds(), 1.0f) << c.setting;
  }
}

// A process that dies at any step of promoting B over a cached A (every later step fails, as
// nothing runs any more) leaves an active module, A or B whole; a backup found alone goes back.
TEST_F(HotUpdateTest, ACrashAtAnyStepOfTheCacheSwapLeavesAnActiveModule) {
  std::string error;
  auto cacheA = [&] {
    ASSERT_TRUE(
        MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleA, HashOf(kModuleA), error));
  };
  cacheA();
  int steps = 0;
  platform::SetFileFaultHook([&](platform::FileStep, const std::string&) { return ++steps < 0; });
  ASSERT_TRUE(MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleB, HashOf(kModuleB), error));
  ASSERT_GE(steps, 10);
  for (int k = 0; k < steps; ++k) {
    SCOPED_TRACE("crash at step " + std::to_string(k));
    cacheA();
    int seen = 0;
    platform::SetFileFaultHook([&](platform::FileStep, const std::string&) { return seen++ >= k; });
    MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleB, HashOf(kModuleB), error);
    platform::SetFileFaultHook(nullptr);
    ASSERT_TRUE(Exists("HotUpdate.active.dll"));
    const std::string active = Read("HotUpdate.active.dll");
    EXPECT_TRUE(active == kModuleA || active == kModuleB);
  }

  ASSERT_TRUE(MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleB, HashOf(kModuleB), error));
  platform::MoveFile(CacheFile("HotUpdate.active.dll"), CacheFile("HotUpdate.active.dll.bak"));
  platform::DeleteFileIfExists(CacheFile("HotUpdate." + HashOf(kModuleB) + ".dll"));
  ServeFailure();
  MervaloHotUpdateLoader::ResetSessionForTests();
  EXPECT_EQ(Load(Payload(kModuleB)), (Report{true, "Using cached HotUpdate DLL."}));
  EXPECT_EQ(Read("HotUpdate.active.dll"), kModuleB);
  EXPECT_FALSE(Exists("HotUpdate.active.dll.bak"));
}

// Faults at each step of promoting B over a cached A leave a pair that never loads wrong bytes.
TEST_F(HotUpdateTest, FaultsInTheCacheSwapKeepThePreviousModule) {
  std::string error;
  ASSERT_TRUE(MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleA, HashOf(kModuleA), error));
  const struct {
    const char* name;
    platform::FileStep step;
    const char* pathEnd;
    const char* activeAfter;  // the active module after the failed promotion
  } cases[] = {
      {"torn write of the temporary copy", platform::FileStep::Write, "HotUpdate.tmp.dll", "A"},
      {"move into place", platform::FileStep::Rename, "HotUpdate.tmp.dll", "A"},
      {"removal of the backup", platform::FileStep::Remove, "HotUpdate.active.dll.bak", "A"},
      {"hash file", platform::FileStep::Rename, "HotUpdate.active.sha256", "B"},
  };
  for (const auto& c : cases) {
    platform::SetFileFaultHook(
        [&c, armed = true](platform::FileStep step, const std::string& path) mutable {
          const std::string end = c.pathEnd;
          // The backup is removed twice when all goes well (before and after); fail the second one.
          if (step == c.step && path.size() >= end.size() &&
              path.compare(path.size() - end.size(), end.size(), end) == 0) {
            if (c.step == platform::FileStep::Remove && armed && !platform::FileExists(path))
              return false;
            armed = false;
            return true;
          }
          return false;
        });
    EXPECT_FALSE(
        MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleB, HashOf(kModuleB), error))
        << c.name;
    EXPECT_NE(error.find("injected fault"), std::string::npos) << c.name << ": " << error;
    platform::SetFileFaultHook(nullptr);

    const std::string expected = std::string(c.activeAfter) == "A" ? kModuleA : kModuleB;
    EXPECT_EQ(Read("HotUpdate.active.dll"), expected) << c.name;
    EXPECT_FALSE(Exists("HotUpdate.active.dll.bak")) << c.name;
    // Whatever the hash file says, the cached copy that loads is a verified one.
    ServeFailure();
    MervaloHotUpdateLoader::ResetSessionForTests();
    const auto report = Load(Payload(kModuleA));
    ASSERT_TRUE(report.has_value());
    if (report->success) {
      EXPECT_EQ(modules_.ModuleLoads().back(), kModuleA) << c.name;
    }
    // Back to A for the next case.
    ASSERT_TRUE(
        MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(kModuleA, HashOf(kModuleA), error));
  }
  EXPECT_FALSE(MervaloHotUpdateLoader::TryCacheVerifiedDllBytes("other", HashOf(kModuleA), error));
  EXPECT_EQ(error, "HotUpdate DLL hash verification failed.");
}

// Two processes on one data folder, each caching its own 100 modules as fast as it can: each
// promotion succeeds as it would alone, every active module read meanwhile is one whole module
// whose per-hash copy matches, the hash file names the final active module, and only the cache's
// own files remain.
TEST_F(HotUpdateTest, TwoProcessesCachingAtOnceNeverMixAModule) {
  constexpr int kPerProcess = 100;
  std::map<std::string, std::string> hashes;  // module bytes to hash
  std::vector<std::string> modules;
  for (int i = 0; i < 2 * kPerProcess; ++i) {
    modules.push_back("module image " + std::to_string(i) +
                      std::string(static_cast<std::size_t>(i % 5) * 4000, 'm'));
    hashes[modules.back()] = HashOf(modules.back());
  }
  const auto results = test_support::RunInProcessesAtOnce(2, [&](int p) {
    int failures = 0;
    for (int i = 0; i < kPerProcess; ++i) {
      const std::string& module = modules[p * kPerProcess + i];
      std::string error;
      if (!MervaloHotUpdateLoader::TryCacheVerifiedDllBytes(module, hashes[module], error))
        ++failures;
      try {
        const auto seen = hashes.find(Read("HotUpdate.active.dll"));
        if (seen == hashes.end() || Read("HotUpdate." + seen->second + ".dll") != seen->first)
          ++failures;
      } catch (const platform::FileError&) {
        ++failures;
      }
    }
    return failures;
  });
  EXPECT_EQ(results, (std::vector<int>{0, 0}));
  const std::string active = Read("HotUpdate.active.dll");
  ASSERT_TRUE(hashes.count(active));
  EXPECT_EQ(Read("HotUpdate.active.sha256"), "\xEF\xBB\xBF" + hashes[active]);
  std::set<std::string> expected{"HotUpdate.active.dll", "HotUpdate.active.sha256", "swap.lock"};
  for (const auto& [bytes, hash] : hashes) expected.insert("HotUpdate." + hash + ".dll");
  std::vector<std::string> strays;
  for (const auto& entry : std::filesystem::directory_iterator(CacheFile("")))
    if (expected.erase(entry.path().filename().string()) == 0)
      strays.push_back(entry.path().filename().string());
  EXPECT_EQ(strays, std::vector<std::string>{});
  EXPECT_TRUE(expected.empty()) << expected.size() << " files missing";
}

// A loader whose module image ends the process as it loads (a static constructor that throws or
// aborts).
class AbortingModuleLoader final : public platform::CodeModuleLoader {
 public:
  platform::MetadataLoadResult LoadMetadata(std::string_view, platform::MetadataMode) override {
    return platform::MetadataLoadResult::Ok;
  }
  std::shared_ptr<const platform::LoadedCodeModule> LoadModule(std::string_view) override {
    std::abort();
  }
};

// A module whose loading ended the process is skipped at the next launch (neither fetched nor
// loaded) until the manifest names another module; a last-known-good module loaded in its place
// keeps the refusal, and a launch that goes on to another module ends it.
TEST_F(HotUpdateTest, AModuleThatEndedTheProcessWhileLoadingIsNotLoadedAgain) {
  const struct {
    const char* name;
    bool abortInLoad;  // else in its entry
  } cases[] = {{"aborts while its image loads", true}, {"aborts in its entry", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(kModuleA);
    EXPECT_EXIT(
        {
          AbortingModuleLoader aborting;
          std::optional<platform::CodeModuleLoader::Scoped> use;
          if (c.abortInLoad) use.emplace(aborting);
          Load(Payload(kModuleA, c.abortInLoad ? "Enter" : "Abort"));
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_TRUE(Exists("HotUpdate.loading.sha256"));
    EXPECT_EQ(Read("HotUpdate.refused.sha256"), HashOf(kModuleA));

    // The next launch: nothing of module A is fetched or loaded.
    MervaloHotUpdateLoader::ResetSessionForTests();
    const std::size_t requests = http_.Requests().size();
    const std::size_t loads = modules_.ModuleLoads().size();
    EXPECT_EQ(Load(Payload(kModuleA)),
              (Report{false, MervaloHotUpdateLoader::RefusedModuleMessage}));
    EXPECT_EQ(http_.Requests().size(), requests);
    EXPECT_EQ(modules_.ModuleLoads().size(), loads);
    EXPECT_TRUE(log_.Contains(LogLevel::Warning, "[MervaloHotUpdateLoader] HotUpdate DLL " +
                                                     HashOf(kModuleA) +
                                                     " ended the app while loading"));
    // The boot's stand-in in the same launch (the last-known-good module B) loads, and A stays
    // refused at the launch after.
    Serve(kModuleB);
    EXPECT_EQ(Load(Payload(kModuleB)), (Report{true, "HotUpdate DLL loaded."}));
    MervaloHotUpdateLoader::ResetSessionForTests();
    EXPECT_EQ(Load(Payload(kModuleA)),
              (Report{false, MervaloHotUpdateLoader::RefusedModuleMessage}));

    // A launch whose manifest names another module ends the refusal: A is tried again later.
    MervaloHotUpdateLoader::ResetSessionForTests();
    EXPECT_EQ(Load(Payload(kModuleB)), (Report{true, "HotUpdate DLL loaded."}));
    EXPECT_FALSE(Exists("HotUpdate.refused.sha256"));
    EXPECT_FALSE(Exists("HotUpdate.loading.sha256"));
    MervaloHotUpdateLoader::ResetSessionForTests();
    Serve(kModuleA);
    EXPECT_EQ(Load(Payload(kModuleA)), (Report{true, "HotUpdate DLL loaded."}));
    MervaloHotUpdateLoader::ResetSessionForTests();
    platform::DeleteFileIfExists(CacheFile("HotUpdate.refused.sha256"));
  }
}

// A loading marker left by a process killed from outside (SIGKILL, power loss) refuses nothing:
// the module did not end it.
TEST_F(HotUpdateTest, AMarkerLeftByAKillFromOutsideIsNotACrash) {
  CacheDirect("HotUpdate.loading.sha256", HashOf(kModuleA));
  Serve(kModuleA);
  EXPECT_EQ(Load(Payload(kModuleA)), (Report{true, "HotUpdate DLL loaded."}));
  EXPECT_FALSE(Exists("HotUpdate.refused.sha256"));
  EXPECT_FALSE(Exists("HotUpdate.loading.sha256"));
}

}  // namespace
}  // namespace loaders_test
