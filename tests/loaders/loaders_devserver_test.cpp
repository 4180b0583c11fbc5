// Both loaders against the development backend over real TLS, with the real platform loader:
// metadata read over the web, the sample module downloaded, checked, loaded with dlopen from
// bytes and entered, a stalled download timed out on the engine clock and the cached copy used.

#include <gtest/gtest.h>

#include "bootstrap/MervaloAotMetadataLoader.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "devserver/dev_backend.h"
#include "devserver/module_routes.h"
#include "engine/component_registry.h"
#include "loaders/loader_runner.h"
#include "loaders/loaders_test_support.h"
#include "platform/code_module.h"

namespace loaders_test {
namespace {

using Mervalo::Client::RemoteContent::MervaloAotMetadataLoader;
using Mervalo::Client::RemoteContent::MervaloRemoteManifestGame;
using platform::LogLevel;

constexpr const char* kModulePath = "/content/modules/libsample_games.so";

class LoadersOnDevserverTest : public LoaderFixture {
 protected:
  LoadersOnDevserverTest()
      : settings_(backend_.server().ClientSettings()),
        http_(t_.clock()),
        modules_(devserver::ModulesOf(backend_.server())) {
    previousSettings_ = platform::HttpSettings::SetCurrent(&settings_);
    previousHttp_ = platform::HttpClient::SetCurrent(&http_);
    pump_ = t_.engine().AddPump([this] {
      http_.Pump();
      http_.Wait(1);  // lets loopback traffic move between manual-clock frames
    });
  }
  ~LoadersOnDevserverTest() override {
    platform::HttpClient::SetCurrent(previousHttp_);
    platform::HttpSettings::SetCurrent(previousSettings_);
  }

  template <class Loader>
  std::optional<Report> Run(const Loader& loader, const MervaloRemoteManifestPayload& payload,
                            double step = 0.001) {
    return RunLoader(
        t_,
        [&](typename Loader::Completion done) {
          return loader.LoadFromManifestRoutine(&payload, std::move(done));
        },
        step, 20000);
  }

  devserver::DevBackend backend_;
  engine::testing::TestEngine t_;
  platform::HttpSettings settings_;
  const platform::HttpSettings* previousSettings_;
  platform::CurlHttpClient http_;
  platform::HttpClient* previousHttp_;
  engine::HookRegistration pump_;
  std::shared_ptr<devserver::ModuleContent> modules_;
};

TEST_F(LoadersOnDevserverTest, MetadataThenTheSampleModule) {
  ASSERT_NE(modules_, nullptr);
  const std::string image = platform::BuildMetadataImage("Mervalo.Shell.Devserver", "A\nB");
  modules_->Put("/streaming-assets/AOTMetadata/bootstrap-1/Mervalo.Shell.dll", image);
  modules_->Put(kModulePath, SampleModuleBytes());
  platform::SetReadOnlyDataPath(backend_.BaseUrl() + "/streaming-assets");

  MervaloRemoteManifestPayload payload =
      ModulePayload(backend_.BaseUrl() + kModulePath, SampleModuleBytes());
  payload.requiredAotDlls = std::vector<std::string>{"Mervalo.Shell.dll"};
  MervaloRemoteManifestGame game;
  game.id = "teen-patti";
  payload.games = std::vector<MervaloRemoteManifestGame>{game};

  MervaloAotMetadataLoader metadata(8);
  EXPECT_EQ(Run(metadata, payload), (Report{true, "AOT metadata loaded."}));
  EXPECT_EQ(Run(metadata, payload), (Report{true, "AOT metadata loaded."}));  // already loaded

  engine::ComponentRegistry::Global().Unregister("Mervalo.Games.Sample.CardTable");
  MervaloHotUpdateLoader code(8);
  EXPECT_EQ(Run(code, payload), (Report{true, "HotUpdate DLL loaded."}));
  EXPECT_EQ(log_.Texts(LogLevel::Info),
            (std::vector<std::string>{"[SampleGames] Started contentVersion=2027.01 games=1"}));
  EXPECT_NE(engine::ComponentRegistry::Global().Find("Mervalo.Games.Sample.CardTable"), nullptr);
  EXPECT_EQ(platform::ReadFileBytes(CacheFile("HotUpdate.active.dll")), SampleModuleBytes());

  // The next launch's boot in this process: downloaded and cached again, never loaded twice.
  EXPECT_EQ(Run(code, payload), (Report{true, "HotUpdate DLL already loaded this session."}));
  EXPECT_EQ(log_.Texts(LogLevel::Info).size(), 1u);
}

TEST_F(LoadersOnDevserverTest, ATamperedDownloadIsRefusedAndAStalledOneTimesOut) {
  modules_->Put(kModulePath, SampleModuleBytes() + "tail");
  MervaloRemoteManifestPayload payload =
      ModulePayload(backend_.BaseUrl() + kModulePath, SampleModuleBytes(),
                    "Mervalo.Games.Sample.GameEntry", "Boot");
  MervaloHotUpdateLoader code(1.5f);
  EXPECT_EQ(Run(code, payload), (Report{false, "No cached HotUpdate DLL is available."}));
  EXPECT_EQ(log_.Texts(LogLevel::Warning),
            (std::vector<std::string>{"[MervaloHotUpdateLoader] HotUpdate DLL hash mismatch."}));
  EXPECT_FALSE(MervaloHotUpdateLoader::HasLoadedThisSession());

  // A copy cached by an earlier launch carries the start when the server stalls.
  platform::CreateDirectories(persistent_.File("hot-update"));
  platform::WriteFileDurable(CacheFile("HotUpdate." + HashOf(SampleModuleBytes()) + ".dll"),
                             SampleModuleBytes());
  backend_.server().SetScript("GET", kModulePath, devserver::Script::Stall());
  log_.Clear();
  const double started = t_.clock().Now();
  EXPECT_EQ(Run(code, payload, 0.05), (Report{true, "Using cached HotUpdate DLL."}));
  const double waited = t_.clock().Now() - started;
  EXPECT_GE(waited, 2.0 - 1e-9);  // the ceiling of 1.5 s (readings are doubles of whole ns)
  EXPECT_LT(waited, 2.5);
  EXPECT_TRUE(log_.Contains(
      LogLevel::Warning, "[MervaloHotUpdateLoader] HotUpdate DLL request failed: Request timeout"));
  EXPECT_TRUE(log_.Contains(LogLevel::Info, "[SampleGames] Started"));
}

}  // namespace
}  // namespace loaders_test
