// The platform code-module loader: the sample module loaded from bytes with dlopen, its
// descriptor table lookups, and the metadata image format.

#include "platform/code_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/paths.h"

#include "engine/component_registry.h"
#include "loaders/loaders_test_support.h"

namespace platform {
namespace {

TEST(CodeModule, SampleModuleLoadsFromBytesAndAnswersItsTable) {
  CapturingLogSink log;
  auto module = CodeModuleLoader::Current().LoadModule(loaders_test::SampleModuleBytes());
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->FindType("Mervalo.Games.Sample.Missing"), nullptr);
  EXPECT_EQ(module->FindType("mervalo.games.sample.gameentry"), nullptr);  // exact names only
  const CodeModuleType* entry = module->FindType("Mervalo.Games.Sample.GameEntry");
  ASSERT_NE(entry, nullptr);

  EXPECT_EQ(LoadedCodeModule::FindStaticMethod(*entry, "Missing"), nullptr);
  EXPECT_EQ(LoadedCodeModule::FindStaticMethod(*entry, "SetSeats")->parameters,
            CodeModuleParameters::Other);
  EXPECT_EQ(LoadedCodeModule::FindStaticMethod(*entry, "Enter")->parameters,
            CodeModuleParameters::OneString);
  try {
    LoadedCodeModule::FindStaticMethod(*entry, "Reload");
    ADD_FAILURE() << "an overloaded name must be ambiguous";
  } catch (const CodeModuleError& e) {
    EXPECT_STREQ(e.what(), "Ambiguous match found for Mervalo.Games.Sample.GameEntry.Reload.");
  }

  // The module runs against the shell's own registry and log: statics exist once.
  engine::ComponentRegistry::Global().Unregister("Mervalo.Games.Sample.SlotMachine");
  LoadedCodeModule::FindStaticMethod(*entry, "Boot")->callNoArgs();
  EXPECT_NE(engine::ComponentRegistry::Global().Find("Mervalo.Games.Sample.SlotMachine"), nullptr);
  EXPECT_NE(engine::ComponentRegistry::Global().Find("Mervalo.Games.Sample.CardTable"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "[SampleGames] Started"));
}

TEST(CodeModule, ImagesThatAreNotModulesAreRefusedWithAMessage) {
  try {
    CodeModuleLoader::Current().LoadModule("not a shared library");
    ADD_FAILURE();
  } catch (const CodeModuleError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Code module image could not be loaded: ", 0), 0u);
  }
  // A real library without a table. Loaded after the sample module, it also shows that a second
  // image is never answered with the first one's library.
  const std::string libz = "/lib/x86_64-linux-gnu/libz.so.1";
  if (!std::filesystem::exists(libz)) GTEST_SKIP() << "no plain library to try";
  try {
    CodeModuleLoader::Current().LoadModule(ReadFileBytes(libz));
    ADD_FAILURE();
  } catch (const CodeModuleError& e) {
    EXPECT_STREQ(e.what(),
                 "Code module image has no descriptor table (mervalo_code_module_table).");
  }
}

// Without memfd_create (an old kernel, a seccomp filter) the image is staged in an unlinked file
// of the private data folder: the module loads, and nothing is left in the folder.
TEST(CodeModule, WithoutMemoryFilesTheImageIsStagedInAPrivateUnlinkedFile) {
  manifest_test::TempDir data;
  const std::string previous = PersistentDataPath();
  SetPersistentDataPath(data.Path());
  const std::string& image = loaders_test::SampleModuleBytes();  // read before the hook
  std::vector<std::string> seen;
  SetFileFaultHook([&](FileStep step, const std::string& path) {
    seen.push_back(path);
    return step == FileStep::OpenForWrite && path == kMemfdStagingName;
  });
  std::shared_ptr<const LoadedCodeModule> module;
  EXPECT_NO_THROW(module = CodeModuleLoader::Current().LoadModule(image));
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module->FindType("Mervalo.Games.Sample.GameEntry"), nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{kMemfdStagingName, data.Path()}));
  EXPECT_TRUE(std::filesystem::is_empty(data.Path()));

  // Neither can be had: the load fails with the staging message.
  SetFileFaultHook([&](FileStep step, const std::string& path) {
    return step == FileStep::OpenForWrite && (path == kMemfdStagingName || path == data.Path());
  });
  try {
    CodeModuleLoader::Current().LoadModule(image);
    ADD_FAILURE();
  } catch (const CodeModuleError& e) {
    EXPECT_STREQ(e.what(), "Code module image could not be staged: Input/output error");
  }
  SetFileFaultHook(nullptr);
  SetPersistentDataPath(previous);
}

std::string WithByte(std::string image, std::size_t at, char value) {
  image[at] = value;
  return image;
}

TEST(CodeModule, MetadataImagesAreCheckedAndLoadedOnce) {
  CodeModuleLoader& loader = CodeModuleLoader::Current();
  const std::string good = BuildMetadataImage("Mervalo.Engine.Core", "Mervalo.Engine.Core.Vector");
  const struct {
    const char* name;
    std::string image;
    MetadataLoadResult result;
  } cases[] = {
      {"first load", good, MetadataLoadResult::Ok},
      {"same bytes again", good, MetadataLoadResult::AlreadyLoaded},
      {"same library, other bytes", BuildMetadataImage("Mervalo.Engine.Core", "other"),
       MetadataLoadResult::ConflictingImage},
      {"another library", BuildMetadataImage("Mervalo.Engine.Ui", ""), MetadataLoadResult::Ok},
      {"empty", "", MetadataLoadResult::BadImage},
      {"truncated", good.substr(0, good.size() - 1), MetadataLoadResult::BadImage},
      {"wrong magic", WithByte(good, 0, 'X'), MetadataLoadResult::BadImage},
      {"version 2", WithByte(good, 8, 2), MetadataLoadResult::UnsupportedVersion},
      {"digest does not match", WithByte(good, 20, static_cast<char>(good[20] ^ 1)),
       MetadataLoadResult::BadImage},
      {"no library name", BuildMetadataImage("  ", "x"), MetadataLoadResult::BadImage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MetadataLoadResultName(loader.LoadMetadata(c.image, MetadataMode::SuperSet)),
              std::string(MetadataLoadResultName(c.result)))
        << c.name;
  }
}

}  // namespace
}  // namespace platform
