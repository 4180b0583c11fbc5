// The Linux content system on local files: where a catalog may send a bundle read, the sizes it
// may list, and the catalog parser's refusals.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/crypto.h"
#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "bootstrap/manifest_test_support.h"
#include "content/dated_tls_peer.h"
#include "devserver/content_routes.h"
#include "devserver/server.h"
#include "platform/fake/http_fake.h"
#include "platform/http.h"
#include "platform/linux/content_catalog.h"
#include "platform/linux/linux_content_system.h"
#include "support/engine_test_support.h"
#include "support/loopback_http.h"
#include "support/parted_http_peer.h"
#include "support/process_race.h"

namespace {

using nlohmann::json;
using platform::ContentCatalog;
using platform::ContentCatalogError;

// Runs the Linux content system and its catalog parser on temporary folders, loopback peers and a
// fake HTTP client. The fixture writes a catalog that lists bundles by name, location, size and
// digest, loads it, and then loads the scene or downloads its bundles to compare the result or the
// exact error text. Operations advance as the test engine steps, so waits go through RunUntil. The
// file fault hook, the current HTTP settings and the read-only data path are shared by the whole
// process, so tests that change them put them back.
constexpr const char* kPacked = "{Mervalo.Content.RuntimePath}";

// Lower-case hex, the form used both in catalog listings and in the names of cached files, which
// are this digest followed by ".bundle".
std::string Sha(const std::string& bytes) { return platform::ToHexLower(platform::Sha256(bytes)); }

// Size and digest come from the same bytes, so a bundle listed this way can be refused for its
// location but not for its content.
json Bundle(const std::string& name, const std::string& bytes, const std::string& internalId) {
  return {
      {"name", name}, {"internalId", internalId}, {"size", bytes.size()}, {"sha256", Sha(bytes)}};
}

class LinuxContentSystemTest : public ::testing::Test {
 protected:
  // No bundle is held in memory when the cache refuses it, so cache failures show as failures.
  static platform::LinuxContentSettings Settings(std::string cache, std::string builtIn) {
    // The fixture's cache and built-in catalog paths lie in its temporary folder; none.json is not
    // written there.
    platform::LinuxContentSettings settings{std::move(cache), std::move(builtIn)};
    settings.memoryBundleBytes = 0;
    return settings;
  }

  LinuxContentSystemTest()
      : previousReadOnly(platform::ReadOnlyDataPath()),
        system(Settings(dir.File("cache"), dir.File("none.json"))),
        scoped(system) {
    platform::CreateDirectories(dir.File("ro/aa"));
    platform::CreateDirectories(dir.File("catalogs"));
    platform::SetReadOnlyDataPath(dir.File("ro"));
    // A well-formed bundle outside every folder a catalog may use.
    secret = devserver::BuildBundle({{"S", {{"objects", {{{"name", "Secret"}}}}}}});
    platform::WriteFileDurable(dir.File("secret.bundle"), secret);
  }
  // Runs before the members are destroyed, so the process-wide path stops pointing into the
  // temporary folder while that folder still exists.
  ~LinuxContentSystemTest() override { platform::SetReadOnlyDataPath(previousReadOnly); }

  // Writes a catalog with `bundles` and one scene entry "S" holding them all; loads it.
  platform::ContentLocatorHandle LoadCatalog(const std::vector<json>& bundles) {
    // The entry refers to its bundles by name, so each name must also appear in the catalog's
    // bundle list.
    json entry = {{"key", "S"}, {"scene", true}, {"bundles", json::array()}};
    for (const auto& b : bundles) entry["bundles"].push_back(b["name"]);
    // The path is the same on each call, so a later catalog overwrites the earlier file and is
    // then loaded in its place.
    const std::string path = dir.File("catalogs/catalog.json");
    platform::WriteFileDurable(
        path, json{{"bundles", bundles}, {"entries", json::array({entry})}}.dump());
    // The handle is returned whether or not the load worked, since some tests expect the catalog
    // itself to be refused.
    auto handle = system.LoadContentCatalog(path);
    EXPECT_TRUE(t.RunUntil([&] { return handle.IsDone(); }));
    return handle;
  }
  // Loads scene "S" and gives the error text, or "" when it loaded.
  std::string LoadScene() {
    auto scene = system.LoadScene("S");
    EXPECT_TRUE(t.RunUntil([&] { return scene.IsDone(); }));
    if (scene.Succeeded()) return "";
    return scene.Error()->typeName + ": " + scene.Error()->message;
  }

  // Declaration order matters here: the folder must exist before the content system takes its
  // paths from it, and the system before the scope that makes it current. The members are
  // destroyed in the reverse order.
  engine::testing::TestEngine t;
  manifest_test::TempDir dir;
  std::string previousReadOnly;
  platform::LinuxContentSystem system;
  platform::ContentSystem::Scoped scoped;
  std::string secret;
};

TEST_F(LinuxContentSystemTest, BundleReadsStayInsideTheCatalogAndPackedFolders) {
  // Inside: a path relative to the catalog's folder, and a packed path.
  platform::WriteFileDurable(dir.File("catalogs/own.bundle"), secret);
  // The path is resolved as text: "sub/.." cancels out and leaves own.bundle in the catalog's
  // folder, though no folder named sub exists.
  ASSERT_TRUE(LoadCatalog({Bundle("own.bundle", secret, "sub/../own.bundle")}).Succeeded());
  EXPECT_EQ(LoadScene(), "");
  platform::WriteFileDurable(dir.File("ro/aa/packed.bundle"), secret);
  ASSERT_TRUE(
      LoadCatalog({Bundle("packed.bundle", secret, std::string(kPacked) + "/./packed.bundle")})
          .Succeeded());
  EXPECT_EQ(LoadScene(), "");

  // Absolute paths and other schemes are refused when the bundle is read; nothing is read.
  for (const std::string& id : {dir.File("secret.bundle"), "file://" + dir.File("secret.bundle"),
                                dir.File("catalogs/../secret.bundle")}) {
    // The catalog loads and the refusal comes at the read. The last of these paths starts with the
    // catalog's own folder and then climbs out, so comparing the start of the path would not be
    // enough. The target is a well-formed bundle with the right digest, so only the location can
    // make the load fail.
    ASSERT_TRUE(LoadCatalog({Bundle("evil.bundle", secret, id)}).Succeeded()) << id;
    EXPECT_EQ(LoadScene(),
              "RemoteProviderException: Bundle evil.bundle has a location outside the catalog's "
              "and the packed content folders; refused")
        << id;
  }
  // Paths that climb out of their folder, or name the folder itself, fail the catalog itself,
  // naming the bundle.
  for (const std::string& id :
       {std::string("../secret.bundle"), std::string("a/../../secret.bundle"), std::string(""),
        std::string("."), std::string("a/.."), std::string(kPacked), std::string(kPacked) + "/.",
        std::string("%2e%2e/secret.bundle"), std::string("..%2Fsecret.bundle"),
        std::string(kPacked) + "/../../secret.bundle",
        std::string(kPacked) + "/../../../../../../dev/zero", std::string(kPacked) + "x.bundle"}) {
    // In "a/../../secret.bundle" the first ".." cancels "a" and the second leaves the folder. The
    // percent-encoded forms are refused like the plain ones, and the packed prefix counts only
    // when a slash and a file name follow it.
    auto handle = LoadCatalog({Bundle("evil.bundle", secret, id)});
    ASSERT_TRUE(handle.IsDone()) << id;
    ASSERT_FALSE(handle.Succeeded()) << id;
    EXPECT_EQ(handle.Error()->message,
              "Catalog " + dir.File("catalogs/catalog.json") +
                  " is invalid: catalog bundle evil.bundle has a location outside its folder")
        << id;
  }
}

TEST_F(LinuxContentSystemTest, DevicesAndFilesLargerThanListedAreNotRead) {
  // A link inside the folder to a device that never ends, listed at 10 bytes.
  ASSERT_EQ(::symlink("/dev/zero", dir.File("catalogs/zero.bundle").c_str()), 0);
  // Without an internalId the name serves as the location. The digest is that of ten zero bytes,
  // so reading just the listed length would pass both the size and the digest check; what stops it
  // is that the target is not a regular file.
  json zero = {{"name", "zero.bundle"}, {"size", 10}, {"sha256", Sha(std::string(10, '\0'))}};
  ASSERT_TRUE(LoadCatalog({zero}).Succeeded());
  EXPECT_EQ(LoadScene(),
            "RemoteProviderException: Unable to read packed bundle: File "
            "open-for-read failed for '" +
                dir.File("catalogs/zero.bundle") + "': not a regular file");

  // A packed file longer than its listing is refused before it is read.
  platform::WriteFileDurable(dir.File("ro/aa/long.bundle"), secret + "  ");
  ASSERT_TRUE(LoadCatalog({Bundle("long.bundle", secret, std::string(kPacked) + "/long.bundle")})
                  .Succeeded());
  EXPECT_EQ(LoadScene(),
            "RemoteProviderException: Unable to read packed bundle: File read "
            "failed for '" +
                dir.File("ro/aa/long.bundle") + "': larger than " + std::to_string(secret.size()) +
                " bytes");
}

TEST_F(LinuxContentSystemTest, ListedSizesAreNonNegativeAndTheirSumSaturates) {
  const std::string digest(64, 'a');
  // Two bundles of 6e18 bytes add up to 1.2e19, more than the 64-bit signed maximum of about
  // 9.22e18. Plain addition would overflow, so the total stops at the maximum.
  const std::int64_t huge = 6'000'000'000'000'000'000;
  ASSERT_TRUE(LoadCatalog({{{"name", "a"},
                            {"internalId", "https://cdn.test/a"},
                            {"size", huge},
                            {"sha256", digest}},
                           {{"name", "b"},
                            {"internalId", "https://cdn.test/b"},
                            {"size", huge},
                            {"sha256", digest}}})
                  .Succeeded());
  auto size = system.GetDownloadSize({"S"});
  ASSERT_TRUE(t.RunUntil([&] { return size.IsDone(); }));
  EXPECT_EQ(size.Result(), std::numeric_limits<std::int64_t>::max());

  // Out of range or of the wrong type: a negative, 2^64 - 1, 2^63 (one above the signed maximum),
  // a fraction and a string. The digest is well formed, so the size is what gets the catalog
  // refused.
  for (const json& bad : {json(-1), json(18446744073709551615ull), json(9223372036854775808ull),
                          json(1.5), json("10")}) {
    auto handle = LoadCatalog({{{"name", "a"}, {"size", bad}, {"sha256", digest}}});
    EXPECT_FALSE(handle.Succeeded()) << bad.dump();
  }
}

// A single large bundle moves the download's figures while it arrives, not only once it is done.
TEST_F(LinuxContentSystemTest, ADownloadCountsTheBytesOfABundleWhileItArrives) {
  const std::string bytes = devserver::BuildBundle({{"S", {{"objects", {{{"name", "Big"}}}}}}},
                                                   {{"filler", std::string(20000, 'x')}});
  const std::size_t half = bytes.size() / 2;
  // The reply is cut in the middle of the body. The peer holds each part until it is released, so
  // the test decides how much of the bundle can have arrived.
  testsupport::PartedHttpPeer peer(
      {"HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n\r\n" +
           bytes.substr(0, half),
       bytes.substr(half)});
  ASSERT_TRUE(peer.Listening());
  engine::testing::LoopbackHttp http(t);
  ASSERT_TRUE(LoadCatalog({Bundle("big.bundle", bytes, peer.Url() + "big.bundle")}).Succeeded());

  auto download = system.DownloadDependencies({"S"});
  // At stage 1 the peer has the request and waits with its first part, so the count must still be
  // 0.
  ASSERT_TRUE(t.RunUntil([&] { return peer.Stage() == 1; }));
  EXPECT_EQ(download.GetDownloadStatus().downloadedBytes, 0);
  peer.Release(1);
  ASSERT_TRUE(t.RunUntil([&] {
    return download.GetDownloadStatus().downloadedBytes >= static_cast<std::int64_t>(half);
  }));
  EXPECT_FALSE(download.IsDone());
  // The wait above accepts anything from half upwards; this pins it to exactly half. The second
  // part is still held, and the header bytes of the reply must not be counted.
  EXPECT_EQ(download.GetDownloadStatus().downloadedBytes, static_cast<std::int64_t>(half));
  EXPECT_EQ(download.GetDownloadStatus().totalBytes, static_cast<std::int64_t>(bytes.size()));
  // The tolerance covers an odd length, where half is rounded down.
  EXPECT_NEAR(download.PercentComplete(), 0.5f, 0.01f);
  peer.Release(2);
  ASSERT_TRUE(t.RunUntil([&] { return download.IsDone(); }));
  EXPECT_TRUE(download.Succeeded());
  EXPECT_EQ(download.GetDownloadStatus().downloadedBytes, static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(download.PercentComplete(), 1.0f);
}

// A development content server holding one bundle, listed under one key, that the HTTP client
// reaches while this lives.
struct ServedBundle {
  // Puts the bundle on the server under `key` as an entry that is not a scene, then makes its own
  // settings current for the process. The current settings are a pointer to a member, so the
  // object has to stay where it is while it lives.
  ServedBundle(const std::string& name, const std::string& bytes, const std::string& key)
      : served(devserver::AddContentRoutes(server)), settings(server.ClientSettings()) {
    served->PutBundle(name, bytes);
    served->PutEntry(key, false, {name}, {"Remote_" + key});
    previous = platform::HttpSettings::SetCurrent(&settings);
  }
  // Puts the earlier settings back before the member that the process-wide pointer refers to goes
  // away.
  ~ServedBundle() { platform::HttpSettings::SetCurrent(previous); }

  // The server comes first because the routes and the client settings are both made from it, and
  // members are initialised in this order.
  devserver::Server server;
  std::shared_ptr<devserver::ContentServer> served;
  platform::HttpSettings settings;
  const platform::HttpSettings* previous = nullptr;
};

// Processes fetching one bundle into one cache at once each write a temporary of their own: every
// one caches the bundle, and no temporary is left. A barrier at the rename step holds each writer
// until all have written, so a shared temporary would be renamed away under the others.
TEST_F(LinuxContentSystemTest, ProcessesCachingOneBundleAtOnceEachSucceed) {
  constexpr int kProcesses = 3;
  const std::string bytes = devserver::BuildBundle({}, {{"filler", std::string(300000, 'z')}});
  ServedBundle content("shared.bundle", bytes, "Shared");
  auto& served = content.served;
  // A shared anonymous mapping is one counter for all the processes. An ordinary variable would be
  // copied into each of them, and no process would see the others arrive.
  void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  // The mapping is raw memory, so the atomic is constructed in place before any process starts.
  auto* arrived = new (shared) std::atomic<int>(0);
  const std::string cached = system.CachePath(Sha(bytes));

  const auto results = test_support::RunInProcessesAtOnce(kProcesses, [&](int) {
    platform::SetFileFaultHook([&](platform::FileStep step, const std::string& path) {
      // Only the rename onto the final cache name counts as an arrival, so other file work passes
      // through the hook untouched.
      if (step == platform::FileStep::Rename && path == cached) {
        arrived->fetch_add(1);
        // The wait has a limit, so a process that fails before its rename cannot hold the others
        // for ever.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (arrived->load() < kProcesses && std::chrono::steady_clock::now() < giveUp)
          ::sched_yield();
      }
      // False means no fault: the hook is used here to delay the step, not to make it fail.
      return false;
    });
    engine::testing::LoopbackHttp http(t);
    // Each process has a content system of its own but the same cache folder. The exit code tells
    // where it ended: 2 for the catalog, 3 for a download that never finished, 1 for one that
    // failed and 0 for success.
    platform::LinuxContentSystem own(
        platform::LinuxContentSettings{dir.File("cache"), dir.File("none.json")});
    auto catalog = own.LoadContentCatalog(served->CatalogUrl());
    if (!t.RunUntil([&] { return catalog.IsDone(); }, 100000, 0.001) || !catalog.Succeeded())
      return 2;
    auto download = own.DownloadDependencies({"Shared"});
    if (!t.RunUntil([&] { return download.IsDone(); }, 100000, 0.001)) return 3;
    return download.Succeeded() ? 0 : 1;
  });
  ::munmap(shared, sizeof(std::atomic<int>));

  EXPECT_EQ(results, std::vector<int>(kProcesses, 0));
  EXPECT_TRUE(system.IsCached(Sha(bytes), static_cast<std::int64_t>(bytes.size())));
  std::vector<std::string> names;
  // The whole folder is listed, so a temporary left by any writer would show up beside the bundle.
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("cache")))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{Sha(bytes) + ".bundle"});
}

// A bundle is cached only once it is whole, verified and synced: a bundle that does not match its
// listing, or a cache step that fails, fails the download with its own text and leaves no file
// (but after the rename, when only the folder sync failed: the bundle is then cached).
TEST_F(LinuxContentSystemTest, ABundleIsNamedOnlyOnceVerifiedAndSynced) {
  const std::string bytes = devserver::BuildBundle({}, {{"filler", std::string(400000, 'q')}});
  ServedBundle content("one.bundle", bytes, "One");
  auto& served = content.served;
  engine::testing::LoopbackHttp http(t);
  const std::string cache = dir.File("cache");
  auto catalog = system.LoadContentCatalog(served->CatalogUrl());
  ASSERT_TRUE(t.RunUntil([&] { return catalog.IsDone(); }, 100000, 0.001));
  ASSERT_TRUE(catalog.Succeeded());
  // Gives the error text, or an empty string when the download succeeded.
  auto download = [&] {
    auto operation = system.DownloadDependencies({"One"});
    EXPECT_TRUE(t.RunUntil([&] { return operation.IsDone(); }, 100000, 0.001));
    return operation.Succeeded() ? std::string() : operation.Error()->message;
  };
  auto files = [&] {
    std::vector<std::string> names;
    // The folder may not exist before the first bundle is cached, and directory_iterator throws on
    // a missing folder, so that case counts as no files.
    if (platform::DirectoryExists(cache))
      for (const auto& entry : std::filesystem::directory_iterator(cache))
        names.push_back(entry.path().filename().string());
    return names;
  };
  const std::string name = Sha(bytes) + ".bundle";

  std::string tampered = bytes;
  // Flips one bit and keeps the length, so the size check passes and the digest has to find the
  // change.
  tampered[tampered.size() / 2] ^= 1;
  served->ServeBytes("one.bundle", tampered);
  EXPECT_EQ(download(), "Bundle one.bundle does not match its SHA-256");
  EXPECT_EQ(files(), std::vector<std::string>{});
  // Takes the altered bytes away, so the server gives the real bundle again for the cases below.
  served->ServeBytes("one.bundle", std::nullopt);

  struct Case {
    platform::FileStep step;
    bool cached;
  };
  // The steps stand in the order of a durable write. The folder sync is the only one after the
  // rename, so it is the only failure that leaves the bundle under its final name.
  for (const Case& c :
       {Case{platform::FileStep::OpenForWrite, false}, Case{platform::FileStep::Write, false},
        Case{platform::FileStep::Sync, false}, Case{platform::FileStep::Close, false},
        Case{platform::FileStep::Rename, false}, Case{platform::FileStep::SyncDirectory, true}}) {
    const std::string step = platform::FileStepName(c.step);
    platform::SetFileFaultHook(
        [&](platform::FileStep s, const std::string&) { return s == c.step; });
    const std::string error = download();
    // Removed right after the download, since the hook refers to this pass's case and would also
    // act on the delete below.
    platform::SetFileFaultHook(nullptr);
    EXPECT_EQ(error.rfind("Unable to cache bundle: File " + step + " failed for '" + cache, 0), 0u)
        << error;
    EXPECT_EQ(files(), c.cached ? std::vector<std::string>{name} : std::vector<std::string>{})
        << step;
    // Without this the bundle would count as cached, and the next download would have nothing to
    // fetch.
    if (c.cached) platform::DeleteFileIfExists(cache + "/" + name);
  }
  EXPECT_EQ(download(), "");
  EXPECT_EQ(files(), std::vector<std::string>{name});

  // A scene's bundle listed far larger than what arrives fails on its count; nothing is set
  // aside for the listed size.
  const std::int64_t huge = 6'000'000'000'000'000'000;
  // The cache holds this digest, but not at the listed size, so the bundle is fetched again and
  // fails when the bytes received are counted. The file cached before stays in place.
  ASSERT_TRUE(LoadCatalog({{{"name", "one.bundle"},
                            {"internalId", served->BundleUrl("one.bundle")},
                            {"size", huge},
                            {"sha256", Sha(bytes)}}})
                  .Succeeded());
  EXPECT_EQ(LoadScene(), "RemoteProviderException: Bundle one.bundle has " +
                             std::to_string(bytes.size()) + " bytes; the catalog lists " +
                             std::to_string(huge));
  EXPECT_EQ(files(), std::vector<std::string>{name});
}

TEST(ContentCatalogParse, RefusesMalformedCatalogsWithItsOwnError) {
  // Each text breaks one rule: no JSON at all, the wrong outer type, a field of the wrong type, or
  // a digest that is not 64 hex digits. What must come out is the catalog's own error type, so
  // callers need not know the JSON library's exceptions.
  const char* cases[] = {
      "",
      "[]",
      R"({"catalogId":5})",
      R"({"updateUrl":[]})",
      R"({"bundles":{}})",
      R"({"bundles":[{"name":"a","size":1,"sha256":"x"}]})",
      R"({"bundles":[{"name":"a","size":1,"internalId":7,"sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}]})",
      R"({"entries":[{"key":"k","scene":"yes"}]})",
      R"({"entries":[{"key":"k","labels":[1]}]})",
      R"({"entries":[{"key":"k","bundles":"a"}]})",
  };
  for (const char* text : cases)
    EXPECT_THROW(ContentCatalog::Parse(text, "https://cdn.test/c/catalog.json"),
                 ContentCatalogError)
        << text;
  // Deep nesting is refused by the reader, not by the stack.
  EXPECT_THROW(ContentCatalog::Parse("{\"x\":" + std::string(100000, '[') + "}", "c.json"),
               ContentCatalogError);
}

TEST(ContentCatalogParse, WebLocationsResolveInsideTheCatalogsFolder) {
  const std::string digest(64, 'a');
  // Dot and empty segments are dropped before ".." is applied: in "sub//../z.bundle" the ".."
  // removes "sub", not the empty segment. A full https address is kept as it stands, even on
  // another host.
  const std::pair<std::string, std::string> cases[] = {
      {"x.bundle", "https://cdn.test/c/x.bundle"},
      {"sub/./y.bundle", "https://cdn.test/c/sub/y.bundle"},
      {"sub//../z.bundle", "https://cdn.test/c/z.bundle"},
      {"https://other.test/w.bundle", "https://other.test/w.bundle"},
  };
  for (const auto& [id, expected] : cases) {
    json catalog = {
        {"bundles", {{{"name", "b"}, {"internalId", id}, {"size", 1}, {"sha256", digest}}}}};
    auto parsed = ContentCatalog::Parse(catalog.dump(), "https://cdn.test/c/catalog.json?v=2");
    EXPECT_EQ(parsed->bundles.at("b").location.internalId, expected) << id;
  }
  // One ".." cancels "sub" and the next leaves the catalog's folder, so the parser refuses the
  // catalog as it does for local files.
  json escaping = {
      {"bundles",
       {{{"name", "b"}, {"internalId", "sub/../../up.bundle"}, {"size", 1}, {"sha256", digest}}}}};
  EXPECT_THROW(ContentCatalog::Parse(escaping.dump(), "https://cdn.test/c/catalog.json"),
               ContentCatalogError);
}

}  // namespace

namespace {

// Every exchange ends: the catalog within 60 s, a bundle within 30 s plus a second per 256 KiB of
// its listed size; connect and stall limits stay.
TEST(LinuxContentDeadlines, EveryExchangeHasAWholeExchangeDeadline) {
  engine::testing::TestEngine t;
  manifest_test::TempDir dir;
  platform::FakeHttpClient http;
  platform::HttpClient::Scoped httpScope(http);
  // The fake client moves only when pumped, so the pump ties it to the engine's frames. The
  // registration has to live as long as the requests are awaited.
  engine::HookRegistration pump = t.engine().AddPump([&] { http.Pump(); });
  platform::LinuxContentSystem system(
      platform::LinuxContentSettings{dir.File("cache"), dir.File("none.json")});
  const std::string catalogUrl = "https://cdn.example/c/catalog.json";
  // The deadline is 30 + size / 262144 seconds, not rounded to whole seconds: 10 MiB is 40 blocks
  // and gives 70, 512 MiB is 2048 blocks and gives 2078, and a single byte adds 1/262144 s.
  struct Case {
    std::int64_t size;
    double deadline;
  } cases[] = {{0, 30}, {1, 30 + 1.0 / 262144}, {262144, 31}, {10 << 20, 70}, {512 << 20, 2078}};
  json bundles = json::array();
  json entry = {{"key", "All"}, {"bundles", json::array()}};
  for (const Case& c : cases) {
    const std::string name = "b" + std::to_string(c.size) + ".bundle";
    bundles.push_back({{"name", name},
                       {"internalId", "https://cdn.example/c/" + name},
                       {"size", c.size},
                       {"sha256", std::string(64, 'a')}});
    entry["bundles"].push_back(name);
  }
  http.Answer("GET", catalogUrl,
              platform::FakeHttpClient::Json(
                  200, json{{"bundles", bundles}, {"entries", json::array({entry})}}.dump()));
  auto catalog = system.LoadContentCatalog(catalogUrl);
  ASSERT_TRUE(t.RunUntil([&] { return catalog.IsDone(); }));
  ASSERT_TRUE(catalog.Succeeded());
  EXPECT_EQ(http.Requests().at(0).timeoutSeconds, 60);
  EXPECT_EQ(http.Requests().at(0).connectTimeoutSeconds, 15);
  EXPECT_EQ(http.Requests().at(0).stallTimeoutSeconds, 30);

  auto download = system.DownloadDependencies({"All"});
  // One request for the catalog and one for each of the five bundles, six in all.
  ASSERT_TRUE(t.RunUntil([&] { return http.Requests().size() == 1 + std::size(cases); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const std::string url = "https://cdn.example/c/b" + std::to_string(c.size) + ".bundle";
    // Requests are found by address, so the check does not depend on the order in which the
    // bundles are asked for.
    auto request = std::find_if(http.Requests().begin(), http.Requests().end(),
                                [&](const auto& r) { return r.url == url; });
    ASSERT_NE(request, http.Requests().end());
    EXPECT_DOUBLE_EQ(request->timeoutSeconds, c.deadline);
    EXPECT_EQ(request->stallTimeoutSeconds, 30);
  }
}

// A catalog trickled a byte at a time, never stalling, ends at its deadline on the engine clock.
TEST(LinuxContentDeadlines, ATrickledCatalogFailsAtSixtySeconds) {
  engine::testing::TestEngine t;
  manifest_test::TempDir dir;
  // The header promises 100 bytes, but the parts hold nine in all, so the catalog can never
  // complete and only a time limit can end the request.
  std::vector<std::string> parts = {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{"};
  for (int i = 0; i < 8; ++i) parts.push_back(" ");
  testsupport::PartedHttpPeer peer(parts);
  ASSERT_TRUE(peer.Listening());
  engine::testing::LoopbackHttp http(t);
  platform::LinuxContentSystem system(
      platform::LinuxContentSettings{dir.File("cache"), dir.File("none.json")});
  auto catalog = system.LoadContentCatalog(peer.Url() + "catalog.json");
  ASSERT_TRUE(t.RunUntil([&] { return peer.Stage() == 1; }, 10000, 0.001));
  // Taken once the peer has the request, so the time to connect is not part of the measurement.
  const double start = t.engine().unscaledTime();
  int part = 1;
  // A byte every 20 s of engine time: the 30 s stall limit never runs out.
  while (!catalog.IsDone() && part <= static_cast<int>(parts.size())) {
    peer.Release(part);
    // The next stage shows that the peer has let this part go; stepping 20 s before that could
    // trip the stall limit instead of the deadline.
    ASSERT_TRUE(t.RunUntil([&] { return peer.Stage() == part + 1; }, 10000, 0.001));
    t.StepFrames(20);  // lets the byte arrive (each pump waits up to 1 ms for it)
    ++part;
    // Leaves before the next long step, which would add 20 s to the measured time and break the
    // upper bound.
    if (catalog.IsDone()) break;
    t.Step(20);
  }
  ASSERT_TRUE(t.RunUntil([&] { return catalog.IsDone(); }, 10000, 0.001));
  EXPECT_FALSE(catalog.Succeeded());
  // The text is the timeout of the whole request. Three steps of 20 s reach the 60 s deadline,
  // well before the nine parts run out.
  EXPECT_EQ(catalog.Error()->message,
            "Unable to load catalog " + peer.Url() + "catalog.json: Request timeout");
  const double took = t.engine().unscaledTime() - start;  // in 20 s steps and a few frames
  EXPECT_GE(took, 60);
  EXPECT_LT(took, 62);
}

// A verified bundle that the cache folder refuses (read-only, full, failing at any write step) is
// used from memory for the run; with no room in memory, a full disk says so through its cause.
TEST_F(LinuxContentSystemTest, ABundleTheCacheRefusesIsUsedFromMemoryForTheRun) {
  const std::string bytes = devserver::BuildBundle({{"S", {{"objects", {{{"name", "Held"}}}}}}},
                                                   {{"filler", std::string(300000, 'm')}});
  ServedBundle content("s.bundle", bytes, "S");
  // Replaces the entry made by ServedBundle with one that is a scene, because this test also loads
  // it.
  content.served->PutEntry("S", true, {"s.bundle"}, {"Remote_S"});
  engine::testing::LoopbackHttp http(t);
  platform::CapturingLogSink log;
  struct Case {
    const char* name;
    platform::FileStep step;
    int error;
    bool room;
    platform::ContentFailureCause cause;  // without room
  } cases[] = {
      {"read-only folder", platform::FileStep::OpenForWrite, EROFS, true, {}},
      {"full disk at a write", platform::FileStep::Write, ENOSPC, true, {}},
      {"full disk at the sync", platform::FileStep::Sync, ENOSPC, true, {}},
      {"full disk, no room in memory", platform::FileStep::Write, ENOSPC, false,
       platform::ContentFailureCause::StorageFull},
      {"quota, no room in memory", platform::FileStep::OpenForWrite, EDQUOT, false,
       platform::ContentFailureCause::StorageFull},
      {"read-only, no room in memory", platform::FileStep::OpenForWrite, EROFS, false,
       platform::ContentFailureCause::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so nothing cached or left over by an earlier case can satisfy
    // this one.
    manifest_test::TempDir cache;
    platform::LinuxContentSettings settings{cache.File("c"), dir.File("none.json")};
    // One byte less than the bundle needs, which puts the refusal right at the limit.
    if (!c.room) settings.memoryBundleBytes = bytes.size() - 1;
    platform::LinuxContentSystem held(settings);
    platform::ContentSystem::Scoped heldScope(held);
    auto catalog = held.LoadContentCatalog(content.served->CatalogUrl());
    ASSERT_TRUE(t.RunUntil([&] { return catalog.IsDone(); }, 100000, 0.001));
    ASSERT_TRUE(catalog.Succeeded());

    platform::SetFileFaultErrno(c.error);
    // Faults hit only paths under this case's cache folder, so other file work in the process goes
    // on as usual.
    platform::SetFileFaultHook([&](platform::FileStep s, const std::string& path) {
      return s == c.step && path.find(cache.Path()) == 0;
    });
    auto download = held.DownloadDependencies({"S"});
    EXPECT_TRUE(t.RunUntil([&] { return download.IsDone(); }, 100000, 0.001));
    // Counted after the download, so a further request made by the scene load would show up as a
    // difference.
    const std::size_t requests = content.server.RequestCount();
    // The fault is still active here and during the scene load, so neither can succeed by caching
    // the bundle late.
    auto size = held.GetDownloadSize({"S"});
    EXPECT_TRUE(t.RunUntil([&] { return size.IsDone(); }, 100000, 0.001));
    auto scene = held.LoadScene("S");
    EXPECT_TRUE(t.RunUntil([&] { return scene.IsDone(); }, 100000, 0.001));
    platform::SetFileFaultHook(nullptr);
    platform::SetFileFaultErrno(0);

    // Holds for both kinds of case: being usable from memory does not make a bundle count as
    // cached.
    EXPECT_FALSE(held.IsCached(Sha(bytes), static_cast<std::int64_t>(bytes.size())));
    if (c.room) {
      EXPECT_TRUE(download.Succeeded()) << download.Error()->message;
      EXPECT_EQ(size.Result(), 0);  // held: nothing left to download
      EXPECT_TRUE(scene.Succeeded()) << scene.Error()->message;
      EXPECT_EQ(content.server.RequestCount(), requests);  // the scene came from memory
      EXPECT_TRUE(log.Contains(platform::LogLevel::Warning,
                               "[MervaloContent] Bundle s.bundle is used from memory for this "
                               "run: Unable to cache bundle: File "));
    } else {
      ASSERT_FALSE(download.Succeeded());
      // A full disk and an exhausted quota both give StorageFull, which the player can mend; a
      // read-only folder gives Other.
      EXPECT_EQ(download.Error()->cause, c.cause);
      EXPECT_EQ(download.Error()->message.rfind("Unable to cache bundle: File ", 0), 0u);
      // Nothing was kept, so the whole bundle still counts as left to download.
      EXPECT_EQ(size.Result(), static_cast<std::int64_t>(bytes.size()));
    }
    // The log is shared by the cases; without this an earlier warning would satisfy the next
    // case's check.
    log.Clear();
  }
}

}  // namespace

namespace {

// A server certificate refused for its dates (what a device clock a day behind or a year ahead
// gives) fails with the client's own text and names the device clock as the cause.
TEST(LinuxContentCauses, ACertificateRefusedForItsDatesNamesTheDeviceClock) {
  constexpr long kDay = 24 * 3600;
  // The dates are moved instead of the clock: a certificate valid from tomorrow is what a device a
  // day behind sees, and one that ended yesterday is what a device ahead sees. The last case
  // passes the date check and still fails, because the peer hangs up without an answer; it shows
  // that not every TLS peer failure is blamed on the clock.
  const struct {
    const char* name;
    long notBefore, notAfter;
    std::string text;
    platform::ContentFailureCause cause;
  } cases[] = {
      {"the clock is a day behind", kDay, 30 * kDay, "SSL certificate not yet valid",
       platform::ContentFailureCause::DeviceClock},
      {"the clock is a year ahead", -30 * kDay, -kDay, "SSL certificate expired",
       platform::ContentFailureCause::DeviceClock},
      {"a valid certificate", -kDay, 30 * kDay, "", platform::ContentFailureCause::Other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::testing::TestEngine t;
    manifest_test::TempDir dir;
    // The constructor writes the certificate file before it returns, so the file is there when the
    // settings below name it as trusted. That leaves the dates as the reason for a refusal.
    contenttest::DatedTlsPeer peer(c.notBefore, c.notAfter, dir.File("ca.pem"));
    ASSERT_TRUE(peer.Listening());
    platform::HttpSettings settings;
    settings.caFile = dir.File("ca.pem");
    const platform::HttpSettings* previous = platform::HttpSettings::SetCurrent(&settings);
    {
      // The inner block ends the client and the content system before the settings they were made
      // under stop being current.
      engine::testing::LoopbackHttp http(t);
      platform::LinuxContentSystem system(
          platform::LinuxContentSettings{dir.File("cache"), dir.File("none.json")});
      auto catalog = system.LoadContentCatalog(peer.Url() + "catalog.json");
      ASSERT_TRUE(t.RunUntil([&] { return catalog.IsDone(); }, 100000, 0.001));
      ASSERT_FALSE(catalog.Succeeded());
      EXPECT_EQ(catalog.Error()->cause, c.cause);
      // The valid certificate has no expected text, since how the hang-up is worded is not what
      // this test is about.
      if (!c.text.empty()) {
        EXPECT_EQ(catalog.Error()->message,
                  "Unable to load catalog " + peer.Url() + "catalog.json: " + c.text);
      }
    }
    platform::HttpSettings::SetCurrent(previous);
  }
}

}  // namespace
