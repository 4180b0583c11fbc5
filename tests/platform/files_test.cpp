#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "bootstrap/manifest_test_support.h"

namespace platform {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  void TearDown() override { SetFileFaultHook(nullptr); }
  manifest_test::TempDir dir_;
};

TEST_F(FilesTest, WholeFileOperations) {
  const std::string a = dir_.File("a"), b = dir_.File("b");
  EXPECT_FALSE(FileExists(a));
  WriteFileDurable(a, std::string("one\0two", 7));
  EXPECT_EQ(ReadFileBytes(a), std::string("one\0two", 7));
  WriteFileDurable(a, "x");  // truncates
  EXPECT_EQ(ReadFileBytes(a), "x");

  ReplaceFileDurable(b, "old");
  ReplaceFileDurable(b, "new");
  EXPECT_EQ(ReadFileBytes(b), "new");
  EXPECT_FALSE(FileExists(b + ".tmp"));

  EXPECT_THROW(MoveFile(a, b), FileError);  // an existing target is refused
  EXPECT_EQ(ReadFileBytes(b), "new");
  DeleteFileIfExists(b);
  MoveFile(a, b);
  EXPECT_FALSE(FileExists(a));
  EXPECT_EQ(ReadFileBytes(b), "x");
  EXPECT_NO_THROW(DeleteFileIfExists(a));

  CreateDirectories(dir_.File("x/y/z"));
  EXPECT_TRUE(DirectoryExists(dir_.File("x/y/z")));
  EXPECT_FALSE(FileExists(dir_.File("x")));
  EXPECT_THROW(CreateDirectories(b + "/sub"), FileError);
  EXPECT_THROW(ReadFileBytes(dir_.File("missing")), FileError);
  EXPECT_EQ(JoinPath("/a/", "b"), "/a/b");
  EXPECT_EQ(ParentPath("/a/b/c.json"), "/a/b");
}

TEST_F(FilesTest, ACappedReadStopsPastItsCap) {
  const std::string path = dir_.File("four");
  WriteFileDurable(path, "abcd");
  EXPECT_EQ(ReadFileBytes(path, 4), "abcd");
  try {
    ReadFileBytes(path, 3);
    ADD_FAILURE() << "a file over the cap was read";
  } catch (const FileError& e) {
    EXPECT_NE(std::string(e.what()).find("larger than 3 bytes"), std::string::npos) << e.what();
  }
  // A device without an end is read no further than the cap.
  EXPECT_THROW(ReadFileBytes("/dev/zero", 1 << 20), FileError);
}

TEST_F(FilesTest, ErrorsNameStepPathAndReason) {
  try {
    ReadFileBytes(dir_.File("missing"));
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "File open-for-read failed for '" + dir_.File("missing") +
                                         "': No such file or directory");
  }
}

// Each step of a durable replace can fail on its own; the old content always survives whole.
TEST_F(FilesTest, FaultAtAnyStepOfAReplaceKeepsTheOldFile) {
  const std::string path = dir_.File("target.json");
  const std::string oldText = "old content", newText = "the new, longer content";
  std::vector<FileStep> steps;
  WriteFileDurable(path, oldText);
  SetFileFaultHook([&](FileStep step, const std::string&) {
    steps.push_back(step);
    return false;
  });
  ReplaceFileDurable(path, newText);
  SetFileFaultHook(nullptr);
  EXPECT_EQ(steps,
            (std::vector<FileStep>{FileStep::OpenForWrite, FileStep::Write, FileStep::Sync,
                                   FileStep::Close, FileStep::Rename, FileStep::SyncDirectory}));
  for (std::size_t k = 0; k < steps.size(); ++k) {
    WriteFileDurable(path, oldText);
    std::size_t seen = 0;
    SetFileFaultHook([&](FileStep, const std::string&) { return seen++ == k; });
    EXPECT_THROW(ReplaceFileDurable(path, newText), FileError) << k;
    SetFileFaultHook(nullptr);
    const std::string now = ReadFileBytes(path);
    // Only a failed folder sync comes after the rename: the new content is then in place.
    EXPECT_EQ(now, steps[k] == FileStep::SyncDirectory ? newText : oldText) << k;
    EXPECT_FALSE(FileExists(path + ".tmp")) << k;
  }
}

TEST_F(FilesTest, InjectedWriteFaultTearsTheFile) {
  const std::string path = dir_.File("torn");
  SetFileFaultHook([](FileStep step, const std::string&) { return step == FileStep::Write; });
  EXPECT_THROW(WriteFileDurable(path, "abcdefgh"), FileError);
  SetFileFaultHook(nullptr);
  EXPECT_EQ(ReadFileBytes(path), "abcd");
}

}  // namespace
}  // namespace platform
