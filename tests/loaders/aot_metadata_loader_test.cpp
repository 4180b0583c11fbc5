// The supplementary-metadata loader: which files it reads, in which folder, and what it reports.

#include "bootstrap/MervaloAotMetadataLoader.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "loaders/loader_runner.h"
#include "loaders/loaders_test_support.h"
#include "platform/fake/fake_code_module.h"
#include "platform/fake/http_fake.h"

namespace loaders_test {
namespace {

using Mervalo::Client::RemoteContent::MervaloAotMetadataLoader;
using platform::MetadataLoadResult;

class AotMetadataTest : public FakePlatformFixture {
 protected:
  std::optional<Report> Load(const MervaloRemoteManifestPayload* payload) {
    return RunWith(MervaloAotMetadataLoader(8), payload);
  }
  std::optional<Report> Load(std::optional<std::string> version, std::vector<std::string> names) {
    MervaloRemoteManifestPayload payload;
    payload.aotMetadataVersion = std::move(version);
    payload.requiredAotDlls = std::move(names);
    return Load(&payload);
  }
  // Writes <read-only>/AOTMetadata/<version>/<name>.
  void Ship(const std::string& version, const std::string& name, const std::string& bytes) {
    const std::string folder = readOnly_.File("AOTMetadata/" + version);
    platform::CreateDirectories(folder);
    platform::WriteFileDurable(folder + "/" + name, bytes);
  }
};

TEST_F(AotMetadataTest, NothingToLoad) {
  EXPECT_EQ(Load(nullptr), (Report{true, "No AOT metadata configured."}));
  MervaloRemoteManifestPayload payload;
  EXPECT_EQ(Load(&payload), (Report{true, "No AOT metadata configured."}));
  EXPECT_EQ(Load("v1", {}), (Report{true, "No AOT metadata configured."}));
  EXPECT_EQ(Load("v1", {"", "  ", "\t"}), (Report{true, "AOT metadata loaded."}));
  EXPECT_TRUE(modules_.MetadataLoads().empty());
}

TEST_F(AotMetadataTest, FilesAreReadFromTheVersionFolderInOrderAndLoadedAsSuperset) {
  Ship("bootstrap-1", "Engine.Core.dll", "core image");
  Ship("bootstrap-1", "Engine.Ui.dll", "ui image");
  Ship("v7", "Engine.Core.dll", "core image v7");
  EXPECT_EQ(Load(std::nullopt, {" Engine.Core.dll ", "", "Engine.Ui.dll"}),
            (Report{true, "AOT metadata loaded."}));
  EXPECT_EQ(modules_.MetadataLoads(), (std::vector<std::string>{"core image", "ui image"}));
  EXPECT_EQ(modules_.MetadataModes(),
            (std::vector<platform::MetadataMode>{platform::MetadataMode::SuperSet,
                                                 platform::MetadataMode::SuperSet}));
  // A second run meets images that are loaded already, which counts as success.
  EXPECT_EQ(Load("  ", {"Engine.Core.dll"}), (Report{true, "AOT metadata loaded."}));
  EXPECT_EQ(Load(" v7 ", {"Engine.Core.dll"}), (Report{true, "AOT metadata loaded."}));
  EXPECT_EQ(modules_.MetadataLoads().back(), "core image v7");
  EXPECT_TRUE(http_.Requests().empty());
}

TEST_F(AotMetadataTest, FailuresNameTheFile) {
  for (const char* version : {"v1", "v2", "bootstrap-1", "../AOTMetadata/v1"})
    Ship(version, "Good.dll", "good");
  Ship("v1", "Empty.dll", "");
  Ship("v1", "Bad.dll", "bad");
  Ship("v1", "Broken.dll", "broken");
  Ship("v1", "secret.dll", "outside");  // reachable only by a path, never by a name
  Ship("v1", "Huge.dll", "");
  // One byte over the 64 MiB a metadata image may have (a sparse file: nothing is written).
  std::filesystem::resize_file(readOnly_.File("AOTMetadata/v1/Huge.dll"), (64 << 20) + 1);
  modules_.AnswerMetadata("bad", MetadataLoadResult::BadImage);
  const struct {
    std::string name;
    std::string version;
    Report report;
  } cases[] = {
      {" Missing.dll ", "v1", {false, "AOT metadata file could not be loaded: Missing.dll"}},
      {"Empty.dll", "v1", {false, "AOT metadata file could not be loaded: Empty.dll"}},
      {"Bad.dll", "v1", {false, "AOT metadata load failed for Bad.dll: BAD_IMAGE"}},
      {"Huge.dll", "v1", {false, "AOT metadata file could not be loaded: Huge.dll"}},
      {"../v1/secret.dll",
       "v2",
       {false, "AOT metadata file could not be loaded: ../v1/secret.dll"}},
      {"v1\\secret.dll", "", {false, "AOT metadata file could not be loaded: v1\\secret.dll"}},
      {"..", "v1", {false, "AOT metadata file could not be loaded: .."}},
      {".", "v1", {false, "AOT metadata file could not be loaded: ."}},
      // A version folder that is not a plain name refuses every file, the first one already.
      {"secret.dll",
       "../AOTMetadata/v1",
       {false, "AOT metadata file could not be loaded: Good.dll"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Load(c.version, {"Good.dll", c.name}), c.report) << c.name;
  }
  modules_.ThrowOnMetadata("the image is locked");
  EXPECT_EQ(Load("v1", {"Broken.dll"}),
            (Report{false, "AOT metadata load failed for Broken.dll: the image is locked"}));
  for (const std::string& image : modules_.MetadataLoads()) EXPECT_NE(image, "outside");
}

TEST_F(AotMetadataTest, PackagedFoldersAreReadThroughTheHttpClient) {
  platform::SetReadOnlyDataPath("jar:file:///data/app/base.apk!/assets");
  const std::string url = "jar:file:///data/app/base.apk!/assets/AOTMetadata/v3/Core.dll";
  http_.Answer("GET", url, {true, 200, "", "core over the web", {}});
  EXPECT_EQ(Load("v3", {"Core.dll"}), (Report{true, "AOT metadata loaded."}));
  ASSERT_EQ(http_.Requests().size(), 1u);
  EXPECT_EQ(http_.Last().url, url);
  EXPECT_EQ(http_.Last().timeoutSeconds, 8);
  EXPECT_TRUE(http_.Last().headers.empty());
  EXPECT_EQ(modules_.MetadataLoads(), (std::vector<std::string>{"core over the web"}));

  http_.Answer("GET", url, {false, 404, "HTTP/1.1 404 Not Found", "not here", {}});
  EXPECT_EQ(Load("v3", {"Core.dll"}),
            (Report{false, "AOT metadata file could not be loaded: Core.dll"}));
  EXPECT_EQ(modules_.MetadataLoads().size(), 1u);  // an error body is never loaded
}

TEST_F(AotMetadataTest, AMetadataAnswerAboveSixtyFourMebibytesIsNotTaken) {
  platform::SetReadOnlyDataPath("jar:file:///data/app/base.apk!/assets");
  const std::string url = "jar:file:///data/app/base.apk!/assets/AOTMetadata/v3/Core.dll";
  http_.Answer("GET", url, {true, 200, "", std::string((std::size_t{64} << 20) + 1, 'c'), {}});
  EXPECT_EQ(Load("v3", {"Core.dll"}),
            (Report{false, "AOT metadata file could not be loaded: Core.dll"}));
  EXPECT_TRUE(modules_.MetadataLoads().empty());
}

// A file that exists but cannot be read ends the step without a report; the boot then counts
// the step as not completed.
TEST_F(AotMetadataTest, AReadErrorEndsTheRoutineWithoutAReport) {
  Ship("v1", "Locked.dll", "locked");
  platform::SetFileFaultHook([](platform::FileStep step, const std::string& path) {
    return step == platform::FileStep::OpenForRead && path.ends_with("Locked.dll");
  });
  EXPECT_EQ(Load("v1", {"Locked.dll"}), std::nullopt);
  EXPECT_EQ(log_.Texts(platform::LogLevel::Error).size(), 1u);
  EXPECT_TRUE(modules_.MetadataLoads().empty());
}

}  // namespace
}  // namespace loaders_test
