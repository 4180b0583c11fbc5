// The configuration and manifest steps on a scripted HTTP client: where the manifest is found,
// which rules block, the fallbacks, the plain catalog, the last-known-good copy on "Ready", the
// subscriptions, and an unhandled step error ending in a blocked boot.

#include <nlohmann/json.hpp>

#include "backend/ServerConfig.h"
#include "boot/boot_test_support.h"
#include "bootstrap/MervaloAppUpdateGate.h"
#include "bootstrap/MervaloRemoteManifestCache.h"
#include "engine/ui/selectable.h"
#include "platform/fake/http_fake.h"

namespace boottest {
namespace {

using Mervalo::Client::RemoteContent::MervaloRemoteManifestCache;
using nlohmann::json;
using platform::LogLevel;

// The fixture sets this host as the backend address and scripts its answer for kConfigUrl, so the
// two must keep the same host. If they differ, the boot asks for an address that has no scripted
// answer.
constexpr const char* kBackend = "https://api.mervalo.example";
constexpr const char* kConfigUrl = "https://api.mervalo.example/api/config/unity-content";
constexpr const char* kManifestUrl = "https://cdn.mervalo.example/manifest.json";
// Compared with the whole status text, so a change of wording or punctuation fails the blocking
// cases. The retry test uses the same text to tell an old refusal from new progress.
constexpr const char* kRequired = "Content manifest unavailable. Please update or retry later.";

// Gives a payload that passes the contract rules as it stands, so a test names just the member it
// wants to break. The spaces around catalogUrl are deliberate: the log line expected in
// AnEnvelopeConfigurationIsCachedAsItsCompactText shows the address without them.
json Payload(const json& changes = json::object()) {
  json payload = {{"manifestSchemaVersion", 1},
                  {"contentVersion", "2027.01"},
                  {"apiBaseUrl", "https://api.mervalo.example"},
                  {"socketBaseUrl", "wss://api.mervalo.example"},
                  {"bootstrapMinVersion", 1},
                  {"hotUpdateApiVersion", 1},
                  {"catalogUrl", "  https://cdn.mervalo.example/catalog.json  "},
                  {"catalogHash", "hash-1"}};
  // Merges at the top level: a key already present is overwritten and a new one is added. With
  // {"hotUpdateApiVersion", 2} the 1 becomes 2 and the other members stay; with hotUpdateDllUrl
  // the payload gains a member.
  payload.update(changes);
  return payload;
}
// The changes go in before signing, so the signature covers them. A changed payload therefore
// reaches the rule under test instead of being turned away for its signature.
std::string Envelope(const json& changes = json::object()) {
  return manifest_test::SignedEnvelope(Payload(changes).dump());
}

class ConfigTest : public BootFixture {
 protected:
  // Runs after the base fixture has built the fake environment and before a boot is made. A test
  // that needs another backend sets the same variable again before MakeBoot.
  ConfigTest() { environment.Set("MERVALO_BACKEND_URL", kBackend); }

  // Scripts a 200 answer for the configuration, builds the boot object and runs frames until the
  // boot routine ends. The lobby it opened may still be busy on return. A test that boots more
  // than once destroys the earlier object itself.
  MervaloRemoteBootstrap* Boot(const std::string& config,
                               const std::function<void(MervaloRemoteBootstrap&)>& setup = {}) {
    // Scripted before MakeBoot, because activating the object there wakes the boot component, and
    // its request must find the answer in place.
    http.Answer("GET", kConfigUrl, platform::FakeHttpClient::Json(200, config));
    auto* boot = MakeBoot([&](MervaloRemoteBootstrap& b) {
      if (setup) setup(b);
    });
    // A time-out inside RunBoot fails the test but leaves only RunBoot, since ASSERT returns from
    // the function it stands in. Boot still hands back the object, and the caller's checks run on.
    RunBoot(*boot);
    return boot;
  }
  // Counts whole-address matches over the life of the fixture, not since the last boot. Tests with
  // several boots take the count before and compare the difference.
  std::size_t RequestsTo(const std::string& url) const {
    std::size_t n = 0;
    for (const auto& r : http.Requests())
      if (r.url == url) ++n;
    return n;
  }
  std::string Source() const { return MervaloRemoteRuntimeConfig::Source(); }
  // Returns the raw bytes, so a comparison also notices a byte order mark or changed spacing that
  // parsing the JSON would hide.
  std::string ActiveFile() const {
    return platform::ReadFileBytes(persistent.File("remote-content/manifest.active.json"));
  }
  // Goes through the cache's own two steps: the envelope becomes the active manifest, then the
  // active one becomes the last-known-good. The order matters because the second step takes what
  // the first wrote. Both files exist afterwards, not just the last-known-good one.
  void WriteLastKnownGood(const std::string& envelope) {
    std::string error;
    ASSERT_TRUE(MervaloRemoteManifestCache::PromoteVerifiedManifestJson(envelope, error));
    ASSERT_TRUE(MervaloRemoteManifestCache::PromoteActiveToLastKnownGood(error));
  }

  // Declared before the scope and the pump, which both refer to it. Members are destroyed in
  // reverse order, so the client outlives its two users.
  platform::FakeHttpClient http;
  platform::HttpClient::Scoped httpScope{http};
  // Ties the fake client to the engine's frames: scripted answers move on when the engine calls
  // the pump, so a test has to step the engine to see a response.
  engine::HookRegistration pump{t.engine().AddPump([this] { http.Pump(); })};
};

TEST_F(ConfigTest, RequestsAreGetsWithTheirAcceptHeaderAndTheTimeOut) {
  http.Answer("GET", "https://cdn.mervalo.example/hash.txt",
              platform::FakeHttpClient::Json(200, "h"));
  // The configuration names a catalog and a hash but no manifest, which makes the boot send a
  // second request, for the hash, with a different Accept header.
  Boot(
      R"({"catalogUrl":"https://cdn.mervalo.example/c.json","hashUrl":"https://cdn.mervalo.example/hash.txt"})",
      [](MervaloRemoteBootstrap& b) { b.configRequestTimeoutSeconds = 2.2f; });
  // ASSERT because the lines below index both entries: 0 is the configuration, 1 the hash. The
  // count also shows that the catalog itself is not fetched through this client during the boot.
  ASSERT_EQ(http.Requests().size(), 2u);
  EXPECT_EQ(http.Requests()[0].headers,
            (std::vector<platform::HttpHeader>{{"Accept", "application/json"}}));
  // The setting is a float and the request takes whole seconds. The fraction is rounded up, so 2.2
  // gives 3; cutting it off would give 2 and a shorter wait than was set.
  EXPECT_EQ(http.Requests()[0].timeoutSeconds, 3);
  EXPECT_EQ(http.Requests()[1].headers,
            (std::vector<platform::HttpHeader>{{"Accept", "text/plain"}}));
  EXPECT_FALSE(http.Requests()[0].body.has_value());
}

// The rows fix the order of preference: an inline envelope comes before an address, and
// signedManifestUrl before manifestUrl. Address members match in any letter case, while the
// envelope member "manifest" must be spelled exactly. A "manifest" that is present but not an
// envelope still stops signedManifest from being looked at.
TEST_F(ConfigTest, WhereTheManifestComesFrom) {
  const std::string envelope = Envelope();
  const json envelopeJson = json::parse(envelope);
  struct Case {
    const char* name;
    std::string config;
    std::string expectedSource;  // "" : no manifest applied
    std::size_t manifestRequests;
  } cases[] = {
      {"the configuration is itself the envelope", envelope, "inline config manifest", 0},
      {"inline manifest wins over the address",
       json{{"manifest", envelopeJson}, {"signedManifestUrl", kManifestUrl}}.dump(),
       "inline config manifest", 0},
      {"signedManifest used when there is no manifest member",
       json{{"signedManifest", envelopeJson}}.dump(), "inline config manifest", 0},
      {"a string manifest hides signedManifest",
       json{{"manifest", "x"}, {"signedManifest", envelopeJson}}.dump(), "", 0},
      {"manifestJson text", json{{"manifestJson", "  " + envelope + " "}}.dump(),
       "inline config manifest", 0},
      {"downloaded from signedManifestUrl",
       json{{"signedManifestUrl", std::string(" ") + kManifestUrl},
            {"manifestUrl", "https://x.example/m"}}
           .dump(),
       kManifestUrl, 1},
      {"downloaded from manifestUrl (any letter case)", json{{"MANIFESTURL", kManifestUrl}}.dump(),
       kManifestUrl, 1},
      {"envelope members in another case are not an envelope",
       json{{"Manifest", envelopeJson}}.dump(), "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The current manifest and the runtime configuration are static state that outlives the boot
    // object. Without this reset a row that expects no source would see the one left by the row
    // before.
    MervaloRemoteManifestState::SetCurrent(nullptr);
    MervaloRemoteRuntimeConfig::Clear();
    http.Answer("GET", kManifestUrl, platform::FakeHttpClient::Json(200, envelope));
    // Earlier rows have already added to the count. The signedManifestUrl row takes it from 0 to 1
    // and the manifestUrl row from 1 to 2, a difference of 1 each time.
    const std::size_t before = RequestsTo(kManifestUrl);
    auto* boot = Boot(c.config);
    EXPECT_EQ(Source(), c.expectedSource);
    EXPECT_EQ(RequestsTo(kManifestUrl) - before, c.manifestRequests);
    // Holds for the rows that find no manifest too: nothing here requires one, so the boot goes on
    // without it.
    EXPECT_FALSE(boot->bootstrapBlocked());
    // An applied manifest waits for "Ready" before it becomes the last-known-good copy; where none
    // was applied, nothing may be waiting.
    EXPECT_EQ(boot->pendingLastKnownGoodPromotion(), !c.expectedSource.empty());
    engine::Destroy(&boot->gameObject());
    // Gives the engine a frame after Destroy, so that the old boot object is gone before the next
    // row creates its own.
    t.Step();
  }
}

TEST_F(ConfigTest, ByteOrderMarksOnTheBodiesAreDropped) {
  // The three bytes of the UTF-8 byte order mark. They are put in front of the configuration, a
  // downloaded manifest and a plain-text hash, because each of these bodies is used in a different
  // way.
  const std::string bom = "\xEF\xBB\xBF";
  // The configuration is itself the envelope.
  auto* boot = Boot(bom + Envelope());
  EXPECT_EQ(Source(), "inline config manifest");
  EXPECT_FALSE(boot->bootstrapBlocked());
  engine::Destroy(&boot->gameObject());
  t.Step();
  // A downloaded manifest (cached without its mark) and a catalog hash.
  MervaloRemoteManifestState::SetCurrent(nullptr);
  MervaloRemoteRuntimeConfig::Clear();
  const std::string envelope = Envelope();
  http.Answer("GET", kManifestUrl, platform::FakeHttpClient::Json(200, bom + envelope));
  boot = Boot(bom + json{{"signedManifestUrl", kManifestUrl}}.dump());
  EXPECT_EQ(Source(), kManifestUrl);
  // A downloaded manifest is cached as the text that came, less the mark. An inline one is written
  // out again in compact form, as the next test shows.
  EXPECT_EQ(ActiveFile(), envelope);
  engine::Destroy(&boot->gameObject());
  t.Step();
  http.Answer("GET", "https://cdn.mervalo.example/hash.txt",
              platform::FakeHttpClient::Json(200, bom + "abc"));
  // This configuration names no manifest, so the boot takes the plain catalog path. The mark must
  // go from the hash as well, or the identity would be three bytes longer than "abc".
  boot = Boot(
      bom +
      R"({"catalogUrl":"https://cdn.mervalo.example/c.json","hashUrl":"https://cdn.mervalo.example/hash.txt"})");
  EXPECT_EQ(boot->gameObject()
                .GetComponent<MervaloRemoteContentService>()
                ->remoteCatalogIdentity.value_or(""),
            "abc");
}

TEST_F(ConfigTest, AnEnvelopeConfigurationIsCachedAsItsCompactText) {
  const std::string envelope = Envelope();
  // Sends the envelope indented by two spaces, so that the body differs from the text expected in
  // the cache.
  Boot(json::parse(envelope).dump(2));
  // The expected text is parsed and written by the same JSON library. Comparing with the envelope
  // string itself would tie the test to the spacing and member order that the signing helper
  // happens to use.
  EXPECT_EQ(ActiveFile(), json::parse(envelope).dump());
  EXPECT_TRUE(Logged(LogLevel::Info,
                     "[MervaloRemoteBootstrap] Using signed manifest from inline config manifest "
                     "contentVersion=2027.01 catalog=https://cdn.mervalo.example/catalog.json"));
}

TEST_F(ConfigTest, OnlySignedManifestUrlIsTriedWhenItsDownloadFails) {
  // Status 503 with its status line as the error text; the warning below must carry that text
  // unchanged.
  http.Answer("GET", kManifestUrl, {false, 503, "HTTP/1.1 503 Service Unavailable", "", {}});
  auto* boot = Boot(json{{"signedManifestUrl", kManifestUrl},
                         {"manifestUrl", "https://cdn.mervalo.example/other.json"}}
                        .dump());
  // Zero requests shows that the choice of address is made once, before the download. A failure
  // does not move on to the second address.
  EXPECT_EQ(RequestsTo("https://cdn.mervalo.example/other.json"), 0u);
  EXPECT_TRUE(Logged(LogLevel::Warning,
                     "[MervaloRemoteBootstrap] Signed manifest request failed: HTTP/1.1 503 "
                     "Service Unavailable"));
  // Neither the configuration nor the component's setting asks for a signed manifest, so a failed
  // download gives a warning and no block.
  EXPECT_FALSE(boot->bootstrapBlocked());
}

// A broken rule ends in one of two ways. Some block the boot with a message for the player, such
// as a forced update. Others refuse the manifest as if its verification had failed, which sends
// the boot to the last-known-good copy. Equal versions pass: bootstrapMinVersion 1 is accepted and
// 2 blocks.
TEST_F(ConfigTest, ContractRules) {
  struct Case {
    const char* name;
    json changes;
    const char* blockedWith;  // "" : not blocking
    const char* refusal;      // "" : applied
  } cases[] = {
      {"forced update", {{"forceApkUpdate", true}}, "App update required.", ""},
      {"schema 2",
       {{"manifestSchemaVersion", 2}},
       "Content manifest schema is not supported by this app.",
       ""},
      {"minimum boot version above ours",
       {{"bootstrapMinVersion", 2}},
       "This app version is too old for the current content.",
       ""},
      {"minimum boot version equal to ours", {{"bootstrapMinVersion", 1}}, "", ""},
      {"newer hot-update interface",
       {{"hotUpdateApiVersion", 2}},
       "This app version does not support the current hot-update API.",
       ""},
      {"blank catalog", {{"catalogUrl", " "}}, "", "Manifest payload is missing catalogUrl."},
      {"http API",
       {{"apiBaseUrl", "http://api.mervalo.example"}},
       "",
       "Manifest apiBaseUrl must use HTTPS in production."},
      {"https socket",
       {{"socketBaseUrl", "https://api.mervalo.example"}},
       "",
       "Manifest socketBaseUrl must use WSS in production."},
      // What the resolvers would refuse is refused before the manifest is cached or applied.
      {"local host name inside the API host",
       {{"apiBaseUrl", "https://localhost.mervalo.example"}},
       "",
       "Manifest apiBaseUrl must use a production host outside localhost."},
      {"IPv6 loopback socket",
       {{"socketBaseUrl", "wss://[0:0:0:0:0:0:0:1]:9443"}},
       "",
       "Manifest socketBaseUrl must use a production host outside localhost."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MervaloRemoteManifestState::SetCurrent(nullptr);
    // Logged and Contains search all captured lines, so a warning from an earlier row would
    // satisfy or break a later one.
    log.Clear();
    statuses.clear();
    auto* boot = Boot(Envelope(c.changes));
    // No row sets both texts. The row with equal versions sets neither and stands for a manifest
    // that is applied.
    const bool blocks = std::string(c.blockedWith) != "";
    const bool refused = std::string(c.refusal) != "";
    EXPECT_EQ(boot->bootstrapBlocked(), blocks);
    // A blocking rule is final: the boot must not look for an older manifest that would let the
    // player past a required update.
    if (blocks) {
      EXPECT_EQ(statuses.back(), c.blockedWith);
      EXPECT_FALSE(log.Contains(LogLevel::Warning, "Last-known-good"));
    }
    if (refused) {
      EXPECT_TRUE(
          Logged(LogLevel::Warning,
                 std::string("[MervaloRemoteBootstrap] Signed manifest verification failed: ") +
                     c.refusal));
      // Nothing has been promoted in this test's temporary folder, so the fallback is tried and
      // finds no manifest to use.
      EXPECT_TRUE(log.Contains(LogLevel::Warning, "Last-known-good manifest unavailable: "));
      // Shows that a refused address did not reach the resolvers, which still give an answer after
      // the refusal.
      EXPECT_NO_THROW(ServerConfig::ResolveBackendUrl());
      EXPECT_NO_THROW(ServerConfig::ResolveGameWebSocketUrl());
    }
    // A payload is held exactly when the row neither blocks nor refuses. With schema 2, for
    // example, blocks is true and the payload must be null, although the envelope was properly
    // signed.
    EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload() != nullptr, !blocks && !refused);
    engine::Destroy(&boot->gameObject());
    t.Step();
  }
}

TEST_F(ConfigTest, ABlockingLastKnownGoodShowsItsMessageThenThePrerequisiteError) {
  // Has to come before the boot, which reads this copy when the fresh manifest fails. The forced
  // update is in the older manifest, so the block comes from the fallback and not from the
  // candidate.
  WriteLastKnownGood(Envelope({{"forceApkUpdate", true}}));
  // The fresh manifest names a module without its hash, so its prerequisites fail.
  auto* boot = Boot(Envelope({{"hotUpdateDllUrl", "https://cdn.mervalo.example/m.dll"}}));
  EXPECT_TRUE(boot->bootstrapBlocked());
  // Guards the index below: size() - 2 on a shorter list would wrap round, as the type is
  // unsigned.
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], "App update required.");
  EXPECT_EQ(statuses.back(),
            "Runtime content unavailable: HotUpdate manifest fields are incomplete or invalid.");
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Boot candidate failed. Trying last-known-good"));
}

// The requirement can come from the component's setting or from the configuration, and either is
// enough. It counts only once a configuration object has been read: the three rows with an
// unusable body set requireSetting and still do not block. The first row blocks although its body
// is a good envelope, because loading from the configuration is off.
TEST_F(ConfigTest, WhenAManifestIsRequired) {
  struct Case {
    const char* name;
    std::string config;
    bool loadFromConfig, requireSetting, blocks;
  } cases[] = {
      {"loading off and required: always blocks", Envelope(), false, true, true},
      {"the configuration requires it", R"({"requireSignedManifest":true})", true, false, true},
      {"any letter case of the flag", R"({"RequireSignedManifest":true})", true, false, true},
      {"configuration not JSON never blocks", "not json", true, true, false},
      {"configuration not an object never blocks", "[1]", true, true, false},
      {"blank configuration never blocks", "  ", true, true, false},
      {"neither: the boot goes on", R"({"catalogUrl":"https://c.example/c.json"})", true, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    statuses.clear();
    // The lambda refers to the row c, which is fine because Boot calls the setup before it
    // returns.
    auto* boot = Boot(c.config, [&](MervaloRemoteBootstrap& b) {
      b.loadSignedManifestFromConfig = c.loadFromConfig;
      b.requireSignedManifest = c.requireSetting;
    });
    EXPECT_EQ(boot->bootstrapBlocked(), c.blocks);
    if (c.blocks) {
      EXPECT_EQ(statuses.back(), kRequired);
    }
    engine::Destroy(&boot->gameObject());
    t.Step();
  }
}

// Without a manifest, catalogUrl and hashUrl are used directly. Both names match in any letter
// case and both values are trimmed. A missing hash does not stop the catalog from being used.
TEST_F(ConfigTest, PlainCatalogWithItsHash) {
  struct Case {
    const char* name;
    platform::HttpResponse hashAnswer;
    const char* expectedHash;
  } cases[] = {
      {"hash trimmed", platform::FakeHttpClient::Json(200, "  abc \n"), "abc"},
      {"white-space hash stays empty", platform::FakeHttpClient::Json(200, " \t "), ""},
      {"failed hash request", {false, 404, "HTTP/1.1 404 Not Found", "", {}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    http.Answer("GET", "https://cdn.mervalo.example/hash.txt", c.hashAnswer);
    log.Clear();
    auto* boot = Boot(
        R"({"CatalogUrl":"  https://cdn.mervalo.example/c.json ","HASHURL":" https://cdn.mervalo.example/hash.txt"})");
    MervaloRemoteContentService* service =
        boot->gameObject().GetComponent<MervaloRemoteContentService>();
    EXPECT_EQ(service->RemoteCatalogUrl(), "https://cdn.mervalo.example/c.json");
    // value_or treats an identity that was never set like an empty one, so the last two rows do
    // not tell these states apart.
    EXPECT_EQ(service->remoteCatalogIdentity.value_or(""), c.expectedHash);
    EXPECT_TRUE(Logged(LogLevel::Info,
                       "[MervaloRemoteBootstrap] Using remote catalog: "
                       "https://cdn.mervalo.example/c.json"));
    engine::Destroy(&boot->gameObject());
    t.Step();
  }
  // Checked after the loop, yet the log is cleared at the start of each row. It therefore sees
  // only the last row's lines, and the failed request has to stay last in the table.
  EXPECT_TRUE(Logged(LogLevel::Warning,
                     "[MervaloRemoteBootstrap] Unity content hash request failed: HTTP/1.1 404 "
                     "Not Found"));
}

TEST_F(ConfigTest, BadConfigurationMembers) {
  // A member of the wrong type empties the record but an inline manifest is still found.
  auto* boot = Boot(json{{"catalogUrl", 5}, {"manifestJson", Envelope()}}.dump());
  EXPECT_TRUE(log.Contains(LogLevel::Warning,
                           "[MervaloRemoteBootstrap] Unity content config response was not valid "
                           "JSON: "));
  EXPECT_EQ(Source(), "inline config manifest");
  engine::Destroy(&boot->gameObject());
  t.Step();
  // A manifestJson that is not text counts as no inline manifest, with a warning.
  MervaloRemoteManifestState::SetCurrent(nullptr);
  // Needed for the last check: the first half left "inline config manifest" as the source, and the
  // second half expects none.
  MervaloRemoteRuntimeConfig::Clear();
  log.Clear();
  // Here manifestJson holds the envelope as a JSON object instead of as text, so the content is
  // good and only the type is wrong.
  boot = Boot(json{{"manifestJson", json::parse(Envelope())}}.dump());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "manifestJson is not a JSON string"));
  EXPECT_EQ(Source(), "");
}

// The test raises the service's event itself, so the boot's listener can be tried without a
// catalog that really loads. The boot has applied a manifest by then, and its promotion is
// pending.
TEST_F(ConfigTest, ReadyPromotesOnceAndOnlyTheExactWord) {
  auto* boot = Boot(Envelope());
  auto* service = boot->gameObject().GetComponent<MervaloRemoteContentService>();
  const std::string lastGood = persistent.File("remote-content/manifest.last-good.json");
  service->StatusChanged.Invoke("ready");
  service->StatusChanged.Invoke("READY");
  EXPECT_FALSE(platform::FileExists(lastGood));
  service->StatusChanged.Invoke("Ready");
  EXPECT_EQ(platform::ReadFileBytes(lastGood), ActiveFile());
  // Removing the file makes a second promotion visible: were the pending mark still set, the next
  // "Ready" would write the file again.
  platform::DeleteFileIfExists(lastGood);
  service->StatusChanged.Invoke("Ready");  // a second "Ready" does nothing
  EXPECT_FALSE(platform::FileExists(lastGood));
}

TEST_F(ConfigTest, SubscriptionsStaySingleAcrossEnableAndDisable) {
  engine::GameObject* buttonObject = engine::GameObject::Create("Retry");
  auto* button = buttonObject->AddComponent<engine::ui::Button>();
  auto* boot = MakeBoot([&](MervaloRemoteBootstrap& b) {
    b.retryButton = button;
    b.loadRemoteCatalogFromConfig = false;
  });
  auto* service = boot->gameObject().GetComponent<MervaloRemoteContentService>();
  // Counts the recording listener from MakeBoot together with the boot's own, so disabling the
  // component must lower it by exactly one.
  const std::size_t baseline = service->StatusChanged.Count();
  // Repeats the cycle because a listener that is added twice or not removed shows as a count that
  // drifts, for example 2 on the button after the second enable.
  for (int i = 0; i < 3; ++i) {
    boot->SetEnabled(false);
    EXPECT_EQ(button->onClick.RuntimeListenerCount(), 0u);
    EXPECT_EQ(service->StatusChanged.Count(), baseline - 1);
    boot->SetEnabled(true);
    EXPECT_EQ(button->onClick.RuntimeListenerCount(), 1u);
    EXPECT_EQ(service->StatusChanged.Count(), baseline);
  }
}

TEST_F(ConfigTest, AnUnhandledStepErrorBlocksWithItsMessage) {
  // Replaces the address set by the constructor. Plain http makes resolving the backend fail, so
  // the boot ends before it can ask for a configuration and no answer needs scripting.
  environment.Set("MERVALO_BACKEND_URL", "http://api.mervalo.example");
  auto* boot = MakeBoot([](MervaloRemoteBootstrap&) {});
  RunBoot(*boot);
  EXPECT_TRUE(boot->bootstrapBlocked());
  EXPECT_EQ(statuses.back(),
            "Runtime content unavailable: Backend URL must use HTTPS in production.");
  // The same error text goes to the player and to the log, each behind its own prefix, so both
  // have to change together.
  EXPECT_TRUE(Logged(LogLevel::Error,
                     "[MervaloRemoteBootstrap] Boot step failed: Backend URL must use HTTPS in "
                     "production."));
}

}  // namespace
}  // namespace boottest

namespace boottest {
namespace {

TEST_F(ConfigTest, RetryAfterABlockOpensTheLobbyWithoutBootingAgain) {
  auto* button = engine::GameObject::Create("Retry")->AddComponent<engine::ui::Button>();
  // The configuration was read and asks for a manifest but names none. There is no failed download
  // to repeat, which is why Retry goes to the lobby here.
  auto* boot = Boot(R"({"requireSignedManifest":true})",
                    [&](MervaloRemoteBootstrap& b) { b.retryButton = button; });
  ASSERT_TRUE(boot->bootstrapBlocked());
  const std::size_t configRequests = RequestsTo(kConfigUrl);
  // Emptied just before the press, so that front() is the first status the press itself caused.
  statuses.clear();
  button->onClick.Invoke();
  t.StepFrames(5);
  ASSERT_FALSE(statuses.empty());
  EXPECT_NE(statuses.front(), kRequired);  // the content service reports its own progress
  EXPECT_EQ(RequestsTo(kConfigUrl), configRequests);
  EXPECT_FALSE(boot->IsBooting());
}

}  // namespace
}  // namespace boottest

namespace boottest {
namespace {

// Without a configuration the last-known-good manifest stands in, and the next Retry asks for the
// configuration again (and uses the fresh manifest it now names).
TEST_F(ConfigTest, AConfigurationThatCannotBeHadGivesWayToTheLastKnownGoodAndRetryAsksAgain) {
  struct Case {
    const char* name;
    platform::HttpResponse answer;
  } cases[] = {
      {"request fails", {false, 0, "Cannot connect to destination host", "", {}}},
      {"blank answer", platform::FakeHttpClient::Json(200, "  ")},
      {"not JSON", platform::FakeHttpClient::Json(200, "<html>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each row, because the Retry below applies a fresh manifest and so changes
    // the active copy. The version "old" tells this manifest from the fresh one, which is 2027.01.
    WriteLastKnownGood(Envelope({{"contentVersion", "old"}}));
    MervaloRemoteManifestState::SetCurrent(nullptr);
    http.Answer("GET", kConfigUrl, c.answer);
    auto* boot = MakeBoot([](MervaloRemoteBootstrap&) {});
    RunBoot(*boot);
    ASSERT_NE(MervaloRemoteManifestState::CurrentPayload(), nullptr);
    EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload()->contentVersion, "old");
    EXPECT_EQ(Source(), "last-known-good manifest");
    // The manifest in use is already the last-known-good one, so there is nothing to promote on
    // "Ready".
    EXPECT_FALSE(boot->pendingLastKnownGoodPromotion());
    EXPECT_EQ(boot->retryStep(), MervaloRemoteBootstrap::RetryStep::Configuration);

    const std::size_t before = RequestsTo(kConfigUrl);
    http.Answer(
        "GET", kConfigUrl,
        platform::FakeHttpClient::Json(200, json{{"manifest", json::parse(Envelope())}}.dump()));
    // The lobby the first run opened has failed (no catalog is served here): Retry runs again.
    ASSERT_TRUE(t.RunUntil([&] { return !boot->service->IsBusy(); }, 200));
    boot->Retry();
    // Checked with no frame in between: Retry starts the routine during the call. RunBoot would
    // otherwise be able to pass on a boot that never began.
    EXPECT_TRUE(boot->IsBooting());
    RunBoot(*boot);
    EXPECT_EQ(RequestsTo(kConfigUrl), before + 1);
    EXPECT_EQ(MervaloRemoteManifestState::CurrentPayload()->contentVersion, "2027.01");
    EXPECT_EQ(Source(), "inline config manifest");
    EXPECT_TRUE(boot->pendingLastKnownGoodPromotion());
    // Once the configuration and its manifest are in place, a later Retry has only the lobby left
    // to open.
    EXPECT_EQ(boot->retryStep(), MervaloRemoteBootstrap::RetryStep::Lobby);
    engine::Destroy(&boot->gameObject());
    t.Step();
  }
}

// A manifest named by the configuration but not usable: Retry runs the step again; a blocked
// boot without any manifest source keeps the held catalog (the lobby opens).
TEST_F(ConfigTest, RetryRunsTheManifestStepAgainOnlyWhenItFailed) {
  http.Answer("GET", kManifestUrl, {false, 0, "Request timeout", "", {}});
  // The requirement turns the failed download into a block; without it the boot would go on, as in
  // OnlySignedManifestUrlIsTriedWhenItsDownloadFails.
  auto* boot =
      Boot(json{{"signedManifestUrl", kManifestUrl}, {"requireSignedManifest", true}}.dump());
  ASSERT_TRUE(boot->bootstrapBlocked());
  EXPECT_EQ(boot->retryStep(), MervaloRemoteBootstrap::RetryStep::Configuration);
  http.Answer("GET", kManifestUrl, platform::FakeHttpClient::Json(200, Envelope()));
  ASSERT_FALSE(statuses.empty());
  // Makes the check after Retry mean something: the text is not there before, so the call itself
  // must have put it there.
  EXPECT_NE(statuses.back(), "Preparing content...");
  boot->Retry();
  EXPECT_EQ(statuses.back(), "Preparing content...");  // the failure text goes at once
  RunBoot(*boot);
  // One request failed and one followed the Retry, so the step ran again exactly once.
  EXPECT_EQ(RequestsTo(kManifestUrl), 2u);
  EXPECT_FALSE(boot->bootstrapBlocked());
  EXPECT_EQ(Source(), kManifestUrl);
}

TEST_F(ConfigTest, ABackendAddressTheUpdateCheckRefusesBlocksWithARetryThatWorksOnceItIsFixed) {
  // Local-server mode with a local backend: the update check's client refuses it.
  ServerConfig::ApplyLocalServerMode(true, "https://localhost:8443", {}, {});
  // Not reached by the first run, which stops at the update check; it serves the run after Retry.
  // An empty object names nothing and requires nothing, so that boot can end unblocked.
  http.Answer("GET", kConfigUrl, platform::FakeHttpClient::Json(200, "{}"));
  auto* button = engine::GameObject::Create("Retry")->AddComponent<engine::ui::Button>();
  // The gate is added in the setup, while the object is still inactive, so the boot finds it when
  // it wakes.
  auto* boot = MakeBoot([&](MervaloRemoteBootstrap& b) {
    b.checkForAppUpdate = true;
    b.retryButton = button;
    b.gameObject().AddComponent<Mervalo::Client::Auth::MervaloAppUpdateGate>();
  });
  t.StepFrames(3);
  EXPECT_TRUE(boot->bootstrapBlocked());
  EXPECT_EQ(statuses.back(),
            "Runtime content unavailable: Backend URL must use a production host outside "
            "localhost.");
  EXPECT_TRUE(Logged(LogLevel::Error,
                     "[MervaloRemoteBootstrap] Boot step failed: Backend URL must use a "
                     "production host outside localhost."));
  // The error has to be caught by the boot routine and turned into a block, not escape to the
  // engine's own handler.
  EXPECT_FALSE(log.Contains(LogLevel::Error, "Unhandled"));
  EXPECT_EQ(boot->retryStep(), MervaloRemoteBootstrap::RetryStep::UpdateCheck);

  // With local-server mode off, the backend address from the environment counts again, which is
  // why the request can then go to kConfigUrl.
  ServerConfig::ApplyLocalServerMode(false, {}, {}, {});
  http.AnswerNext(platform::FakeHttpClient::Json(404, R"({"message":"none"})"));  // the check
  button->onClick.Invoke();
  // The configuration request comes after the update check, so seeing it proves that the check was
  // passed this time.
  ASSERT_TRUE(t.RunUntil([&] { return RequestsTo(kConfigUrl) > 0; }, 200));
  RunBoot(*boot);
  EXPECT_FALSE(boot->bootstrapBlocked());
  EXPECT_EQ(boot->retryStep(), MervaloRemoteBootstrap::RetryStep::Lobby);
}

}  // namespace
}  // namespace boottest

namespace boottest {
namespace {

// TLS refused the backend's certificate for its dates: with no last-known-good manifest the boot
// says to check the device's clock (not that a content check failed), and Retry works once the
// clock is right.
TEST_F(ConfigTest, AClockThatTlsRefusesAsksToCheckTheDateAndTimeWithARetryThatWorks) {
  platform::HttpResponse refused{false, 0, "SSL certificate not yet valid", "", {}};
  // Set by hand because the list above fills only the first five members. Status 0 alone would
  // look like an ordinary connection failure.
  refused.certificateDateError = true;
  http.Answer("GET", kConfigUrl, refused);
  auto* boot = MakeBoot([](MervaloRemoteBootstrap&) {});
  RunBoot(*boot);
  EXPECT_TRUE(boot->bootstrapBlocked());
  EXPECT_EQ(statuses.back(), "Check the date and time of this device. Tap Retry.");
  // The log keeps the technical reason, while the player sees only what to do about it.
  EXPECT_TRUE(Logged(LogLevel::Warning,
                     "[MervaloRemoteBootstrap] Unity content config request failed: SSL "
                     "certificate not yet valid"));

  http.Answer(
      "GET", kConfigUrl,
      platform::FakeHttpClient::Json(200, json{{"manifest", json::parse(Envelope())}}.dump()));
  boot->Retry();
  RunBoot(*boot);
  EXPECT_FALSE(boot->bootstrapBlocked());
  // The good answer was scripted after the first run, so this source can only come from a second
  // configuration request made by Retry.
  EXPECT_EQ(Source(), "inline config manifest");
}

}  // namespace
}  // namespace boottest
