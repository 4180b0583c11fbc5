/*
 * Loads small scenes that hold a server toggle next to a probe component and checks what reaches
 * the preferences. In the bootstrap scene the toggle writes its fields to the store as it wakes,
 * and the probe records what a component waking later finds there. In another scene the direction
 * is reversed: the toggle takes its state from the store and writes nothing. The fixture supplies
 * fake preferences, so the tests can compare entries, count saves and detect unsaved changes.
 */
#include "backend/MervaloServerEndpointToggle.h"

#include <gtest/gtest.h>

#include "backend/ServerConfig.h"
#include "base/fake/fake_prefs.h"
#include "support/engine_test_support.h"

namespace {

// Records, when it wakes, what the endpoint toggle has stored by then.
struct SeenAtWake {
  bool localMode = false;
  std::string backendOverride;
};
// Global because the engine creates the probe from the scene text, so a test has no way to hand it
// a place for its results. It outlives a single test and must be cleared before each load that is
// counted.
std::vector<SeenAtWake> seenAtWake;

class EndpointProbe final : public engine::Component {
 public:
  std::string_view TypeName() const override { return "Test.EndpointProbe"; }

 protected:
  // Reads the mode through ServerConfig but the URL straight from the preferences, so a value must
  // really be stored under its key to be seen.
  void Awake() override {
    seenAtWake.push_back({ServerConfig::IsLocalServerModeEnabled(),
                          platform::Prefs::Current().GetString("Mervalo.BackendUrlOverride")});
  }
};

// The fields are pasted in as raw JSON, so the argument must be a complete object, "{}" for the
// defaults. The probe comes first in the list so that list order alone would wake it before the
// toggle.
std::string SceneWith(std::string_view toggleFields) {
  return R"({"objects": [
    {"name": "Probe", "components": [{"type": "Test.EndpointProbe"}]},
    {"name": "Debug", "components": [{"type": "MervaloServerEndpointToggle", "fields": )" +
         std::string(toggleFields) + "}]}]}";
}

// The preferences are declared and made current before the engine, so they exist when a scene
// wakes and are still there when the engine is destroyed.
class EndpointToggleTest : public ::testing::Test {
 protected:
  EndpointToggleTest() : usePrefs_(prefs_) {
    // The probe's type has to be in the global registry before a scene naming it is loaded.
    engine::ComponentRegistry::Global().Register<EndpointProbe>("Test.EndpointProbe");
    seenAtWake.clear();
  }

  // Searches the root objects only, which suffices for the flat scenes built here, and returns
  // null when none has a toggle. The component belongs to its game object, so callers must not
  // delete it.
  MervaloServerEndpointToggle* Load(const std::string& sceneName, std::string_view fields) {
    const engine::Scene scene = t_.scenes().LoadSceneFromDescription(sceneName, SceneWith(fields));
    for (auto* root : scene.GetRootGameObjects())
      if (auto* toggle = root->GetComponent<MervaloServerEndpointToggle>()) return toggle;
    return nullptr;
  }

  platform::FakePrefs prefs_;
  platform::Prefs::Scoped usePrefs_;
  engine::testing::TestEngine t_;
};

TEST_F(EndpointToggleTest, RegisteredUnderItsTypeNameWithItsDefaults) {
  const auto* info = engine::ComponentRegistry::Global().Find("MervaloServerEndpointToggle");
  ASSERT_NE(info, nullptr);
  MervaloServerEndpointToggle toggle;
  // The strongly negative order makes the toggle wake ahead of components with the usual order,
  // which lets them read a server mode that is already settled.
  EXPECT_EQ(toggle.ExecutionOrder(), -5000);
  EXPECT_FALSE(toggle.useLocalServer);
  EXPECT_EQ(toggle.localBackendUrl, ServerConfig::ProductionBackendUrl);
  EXPECT_EQ(toggle.localAdminUrl, ServerConfig::ProductionBackendUrl);
  EXPECT_EQ(toggle.localPaymentServerUrl, ServerConfig::ProductionBackendUrl);
}

TEST_F(EndpointToggleTest, InTheBootstrapSceneInAnyCaseItWritesBeforeOtherComponentsWake) {
  for (const char* name : {"Bootstrap", "bootSTRAP"}) {
    SCOPED_TRACE(name);
    // Without this the second scene name could pass on values written under the first.
    prefs_.DeleteAll();
    seenAtWake.clear();
    auto* toggle =
        Load(name, R"({"useLocalServer": true, "localBackendUrl": " https://dev.example.com ",
                                  "localAdminUrl": "", "localPaymentServerUrl": null})");
    ASSERT_NE(toggle, nullptr);
    ASSERT_EQ(seenAtWake.size(), 1u);
    EXPECT_TRUE(seenAtWake[0].localMode);  // the probe is listed first but woke after the toggle
    EXPECT_EQ(seenAtWake[0].backendOverride, "https://dev.example.com");
    // Looks at the saved value, not just the current one, so the mode would survive a restart.
    EXPECT_EQ(prefs_.SavedValue("Mervalo.UseLocalServerMode"),
              platform::FakePrefs::Value(std::int32_t{1}));
    // An empty admin URL and a null payment URL both end up as the production URL, while the
    // backend URL above was trimmed of its spaces.
    EXPECT_EQ(prefs_.GetString("Mervalo.AdminUrlOverride"), ServerConfig::ProductionBackendUrl);
    EXPECT_EQ(prefs_.GetString("Mervalo.PaymentServerUrlOverride"),
              ServerConfig::ProductionBackendUrl);
    EXPECT_FALSE(prefs_.HasUnsavedChanges());
  }

  // With its defaults it turns local-server mode off and deletes the overrides at every start.
  Load("Bootstrap", "{}");
  // Switching the mode off removes the keys; it does not store a 0 or empty strings.
  for (const char* key : {"Mervalo.UseLocalServerMode", "Mervalo.BackendUrlOverride",
                          "Mervalo.AdminUrlOverride", "Mervalo.PaymentServerUrlOverride"})
    EXPECT_FALSE(prefs_.HasKey(key)) << key;
  EXPECT_FALSE(prefs_.HasUnsavedChanges());
}

// The stored mode is on while the scene says off, so the two disagree and the result shows which
// one wins.
TEST_F(EndpointToggleTest, ElsewhereItOnlyMirrorsTheStoredMode) {
  prefs_.SetInt("Mervalo.UseLocalServerMode", 1);
  prefs_.SetString("Mervalo.BackendUrlOverride", "https://stored.example.com");
  prefs_.Save();
  const auto before = prefs_.Entries();
  const int saves = prefs_.SaveCount();

  auto* toggle =
      Load("Lobby", R"({"useLocalServer": false, "localBackendUrl": "https://x.example.com"})");
  ASSERT_NE(toggle, nullptr);
  // The field from the scene is overwritten by the store, and the scene's backend URL is not
  // written to it.
  EXPECT_TRUE(toggle->useLocalServer);
  EXPECT_EQ(prefs_.Entries(), before);
  EXPECT_EQ(prefs_.SaveCount(), saves);

  // Switching it there writes nothing either; it mirrors the store again.
  toggle->SetUseLocalServer(false);
  // The setter's new value is replaced by the stored one straight away, so the toggle cannot show
  // a mode that is not in effect.
  EXPECT_TRUE(toggle->useLocalServer);
  toggle->gameObject().SendMessage("Use Global Server");
  EXPECT_TRUE(toggle->useLocalServer);
  EXPECT_EQ(prefs_.Entries(), before);
}

TEST_F(EndpointToggleTest, SetterAndCommandsApplyInTheBootstrapScene) {
  auto* toggle = Load("Bootstrap", "{}");
  ASSERT_NE(toggle, nullptr);
  const int saves = prefs_.SaveCount();
  toggle->SetUseLocalServer(false);  // equal value: nothing happens
  EXPECT_EQ(prefs_.SaveCount(), saves);

  toggle->SetUseLocalServer(true);
  EXPECT_TRUE(ServerConfig::IsLocalServerModeEnabled());
  // Mode and URLs go out in a single save, not one for each key.
  EXPECT_EQ(prefs_.SaveCount(), saves + 1);

  EXPECT_EQ(toggle->gameObject().SendMessage("Use Global Server"), 1);
  EXPECT_FALSE(ServerConfig::IsLocalServerModeEnabled());
  toggle->gameObject().SendMessage("Use Local Server");
  EXPECT_TRUE(ServerConfig::IsLocalServerModeEnabled());
  // Emptying the store behind the toggle leaves its field on. Applying again writes from the
  // fields, so the backend override comes back with its default.
  prefs_.DeleteAll();
  toggle->gameObject().SendMessage("ApplyServerMode");
  EXPECT_EQ(prefs_.GetString("Mervalo.BackendUrlOverride"), ServerConfig::ProductionBackendUrl);
}

}  // namespace
