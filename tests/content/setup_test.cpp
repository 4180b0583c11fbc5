// Content system set-up: network check, initialisation, remote catalog replacing older locators,
// catalog updates, and the bundle location-mapping rule.

#include "content_test_support.h"

namespace contenttest {
namespace {

using SetupTest = ContentFixture;

// One row of the mapping test: the catalog address in force, the location's id, and the address
// that the rule must return for it.
struct TransformCase {
  std::string catalog;
  std::string internalId;
  std::string expected;
};

TEST_F(SetupTest, MappingRuleFetchesBundlesFromTheCatalogFolder) {
  auto* s = MakeService();
  const std::string web = "https://cdn.example/content/latest";
  // A bundle id is moved to the catalog's folder if it is a web address, a Windows path, or a path
  // with the runtime placeholder or package folder, and the ending may be in capitals. It stays as
  // it is if it is not a bundle, is a plain local path, or the catalog address yields no folder.
  // The row with #frag/x shows that the fragment is cut before the last slash is looked for.
  const TransformCase cases[] = {
      {web + "/catalog.json?t=1", "https://old.example/old/path/lobby_assets.bundle",
       web + "/lobby_assets.bundle"},
      {web + "/catalog.json", "C:\\build\\aa\\Android\\game.bundle", web + "/game.bundle"},
      {web + "/catalog.json", "{Mervalo.Content.RuntimePath}/aa/x.bundle", web + "/x.bundle"},
      {web + "/catalog.json", "/pkg/mervalo.content/aa/y.bundle", web + "/y.bundle"},
      {web + "/catalog.json", "https://a/b/LOBBY.BUNDLE", web + "/LOBBY.BUNDLE"},
      {web + "/catalog.json", "https://a/b/catalog.json", "https://a/b/catalog.json"},
      {web + "/catalog.json", "/plain/local/path/z.bundle", "/plain/local/path/z.bundle"},
      {"catalog.json", "https://a/b/z.bundle", "https://a/b/z.bundle"},
      {"https://catalog.json", "https://a/b/z.bundle", "https://a/b/z.bundle"},
      {web + "/catalog.json#frag/x", "https://a/b/z.bundle", web + "/z.bundle"},
      {"", "https://a/b/z.bundle", "https://a/b/z.bundle"},
      {web + "/catalog.json", "   ", "   "},
  };
  for (const auto& c : cases) {
    // Set directly, without the set-up that SetRemoteCatalogInfo calls for, as the rule reads this
    // field each time it runs.
    s->remoteCatalogUrl = c.catalog;
    platform::ResourceLocation location{"key", c.internalId};
    EXPECT_EQ(s->TransformRemoteBundleInternalId(&location), c.expected)
        << c.catalog << " " << c.internalId;
  }
  EXPECT_EQ(s->TransformRemoteBundleInternalId(nullptr), "");
}

TEST_F(SetupTest, BaseUrlCutsQueryFragmentAndRefusesSchemeOnly) {
  auto* s = MakeService();
  const std::pair<std::string, std::string> cases[] = {
      {" https://h/content/latest/catalog.json?t=1 ", "https://h/content/latest"},
      {"https://h/a/catalog.json#x/y", "https://h/a"},
      {"https://catalog.json", ""},
      {"/catalog.json", ""},
      {"catalog.json", ""},
      {"https://h//catalog.json", "https://h"},
  };
  for (const auto& [url, base] : cases) {
    s->remoteCatalogUrl = url;
    EXPECT_EQ(s->ResolveRemoteCatalogBaseUrl(), base) << url;
  }
}

TEST_F(SetupTest, RuleCallsThePreviousMappingFirstAndIsInstalledOnce) {
  // A mapping that was there before the service. It builds its address from the key and leaves the
  // id aside.
  content.SetInternalIdTransform(
      [](const platform::ResourceLocation* l) { return "https://x/" + l->primaryKey; });
  auto* s = MakeService();
  s->remoteCatalogUrl = "https://cdn/c/catalog.json";
  s->OpenLobby();
  RunToEnd(*s);
  s->SetRemoteCatalogInfo("https://cdn/d/catalog.json", "2");
  s->OpenLobby();
  RunToEnd(*s);
  platform::ResourceLocation location{"a.bundle", "ignored"};
  EXPECT_EQ(content.GetInternalIdTransform()(&location), "https://cdn/d/a.bundle");
}

TEST_F(SetupTest, RemoteCatalogReplacesEveryEarlierLocatorAndSkipsUpdateChecks) {
  auto* s = MakeService();
  s->SetRemoteCatalogInfo("https://cdn/one/catalog.json", "1");
  s->OpenLobby();
  RunToEnd(*s);
  s->SetRemoteCatalogInfo("https://cdn/two/catalog.json", "2");
  s->OpenLobby();
  RunToEnd(*s);
  ASSERT_EQ(content.ResourceLocators().size(), 1u);
  EXPECT_EQ(content.ResourceLocators()[0]->LocatorId(), "https://cdn/two/catalog.json");
  for (const auto& call : content.calls) EXPECT_NE(call, "CheckForCatalogUpdates");
  // The changed catalog information makes the second open run the set-up again, so the system is
  // initialised once for each catalog.
  EXPECT_EQ(std::count(content.calls.begin(), content.calls.end(), "Initialize"), 2);
}

// One way for the set-up to fail. The script prepares the fake system before the service runs, and
// the other fields say what the user and the log must then show.
struct FailureCase {
  const char* name;
  std::function<void(platform::FakeContentSystem&)> script;
  std::string status;
  std::string logged;  // empty: nothing logged at error level
};

TEST_F(SetupTest, SetupFailuresRaiseTheirStatusLogAndLeaveTheServiceUninitialised) {
  const FailureCase cases[] = {
      {"offline", [](auto& c) { c.networkReachable = false; }, "No internet connection. Tap Retry.",
       ""},
      {"init",
       [](auto& c) {
         // The prefix X. must not appear in the logged line, which shows the short type name.
         c.initializeError = platform::ContentError{"X.InitException", "no"};
       },
       "Content setup failed. Tap Retry.",
       "[MervaloRemoteContentService] FakeContent initialization failed. InitException: no"},
      {"catalog",
       [](auto& c) {
         c.catalogErrors["https://cdn/c/catalog.json"] = {"RemoteProviderException", "404"};
       },
       "Content update failed. Tap Retry.",
       "[MervaloRemoteContentService] Remote catalog failed: https://cdn/c/catalog.json "
       "RemoteProviderException: 404"},
      {"invalid", [](auto& c) { c.invalidateCatalogHandles = true; },
       "Content update failed. Tap Retry.",
       "[MervaloRemoteContentService] Remote catalog failed: https://cdn/c/catalog.json catalog "
       "handle became invalid"},
  };
  for (const auto& c : cases)
    OnFreshContent(c.name, c.script, [&](MervaloRemoteContentService& s) {
      s.remoteCatalogUrl = "https://cdn/c/catalog.json";
      s.OpenLobby();
      RunToEnd(s);
      EXPECT_EQ(Statuses().back(), c.status) << c.name;
      EXPECT_FALSE(s.IsInitialized()) << c.name;
      EXPECT_TRUE(s.IsDownloadProgressVisible()) << c.name;  // the failure stays on screen
      auto errors = log.Texts(platform::LogLevel::Error);
      // Being offline is shown to the user but is not logged as an error. The other cases must log
      // exactly one line.
      if (c.logged.empty())
        EXPECT_TRUE(errors.empty()) << c.name;
      else
        EXPECT_EQ(errors, std::vector<std::string>{c.logged}) << c.name;
    });
}

TEST_F(SetupTest, CatalogUpdatesAreCheckedAndAppliedWithoutRemoteCatalog) {
  content.catalogsWithUpdates = {"BuiltIn"};
  // A failed update is logged as a warning and the set-up goes on with the catalog at hand, so the
  // service still ends up initialised.
  content.updateCatalogsError = platform::ContentError{"UpdateException", "broken"};
  auto* s = MakeService();
  s->OpenScene("SomethingWithoutLabel", false);
  RunToEnd(*s);
  EXPECT_EQ(content.calls[0], "Initialize");
  EXPECT_EQ(content.calls[1], "CheckForCatalogUpdates");
  EXPECT_EQ(content.calls[2], "UpdateCatalogs BuiltIn");
  EXPECT_TRUE(s->IsInitialized());
  EXPECT_EQ(log.Texts(platform::LogLevel::Warning),
            std::vector<std::string>{
                "[MervaloRemoteContentService] Catalog update failed. UpdateException: broken"});
  auto statuses = Statuses();
  // The first text comes twice, once from the operation and once from the set-up it starts. When
  // the set-up is skipped, as in the next test, it comes once.
  EXPECT_EQ(
      std::vector<std::string>(statuses.begin(), statuses.begin() + 4),
      (std::vector<std::string>{"Preparing content...", "Preparing content...",
                                "Checking content updates...", "Updating content catalog..."}));
}

TEST_F(SetupTest, SecondOperationSkipsSetupAndTheNetworkTest) {
  auto* s = MakeService();
  s->OpenScene("Plain", false);
  RunToEnd(*s);
  // Switched off after the first open has set the service up. A second network test would now end
  // in the offline status instead of Ready.
  content.networkReachable = false;
  events.clear();
  content.calls.clear();
  s->OpenScene("Plain", false);
  RunToEnd(*s);
  // The whole list is compared, so a repeated initialisation or update check would show up beside
  // the scene load.
  EXPECT_EQ(content.calls, std::vector<std::string>{"LoadScene Plain"});
  EXPECT_EQ(std::count(events.begin(), events.end(), "status:Preparing content..."), 1);
  EXPECT_EQ(Statuses().back(), "Ready");
}

}  // namespace
}  // namespace contenttest
