#include "base/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "base/file_io_queue.h"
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

TEST_F(FilesTest, ABlockReadGivesTheWholeFileInOrderWithinItsCap) {
  const std::string path = dir_.File("blocks");
  std::string bytes(2 * kFileBlockBytes + 123, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
  WriteFileDurable(path, bytes);
  std::string seen;
  std::size_t largest = 0;
  const auto collect = [&](std::string_view block) {
    largest = std::max(largest, block.size());
    seen.append(block);
  };
  EXPECT_EQ(ReadFileBlocks(path, bytes.size(), collect), bytes.size());
  EXPECT_EQ(seen, bytes);
  EXPECT_LE(largest, kFileBlockBytes);
  seen.clear();
  EXPECT_THROW(ReadFileBlocks(path, bytes.size() - 1, collect), FileError);
  EXPECT_TRUE(seen.empty());  // refused before any byte is given
  EXPECT_THROW(ReadFileBlocks("/dev/zero", 1 << 20, collect), FileError);
  EXPECT_THROW(ReadFileBlocks(dir_.File("missing"), 1, collect), FileError);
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

TEST_F(FilesTest, ReadsOnlyRegularFilesWithinTheirCap) {
  const std::string fifo = dir_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A device that never ends, a pipe with no writer, a folder: refused before reading.
  for (const std::string& path : {std::string("/dev/zero"), fifo, dir_.File("")}) {
    try {
      ReadFileBytes(path);
      ADD_FAILURE() << path;
    } catch (const FileError& e) {
      EXPECT_EQ(std::string(e.what()),
                "File open-for-read failed for '" + path + "': not a regular file");
    }
  }
  const std::string ten = dir_.File("ten");
  WriteFileDurable(ten, "0123456789");
  EXPECT_EQ(ReadFileBytes(ten, 10), "0123456789");
  try {
    ReadFileBytes(ten, 9);
    ADD_FAILURE();
  } catch (const FileError& e) {
    EXPECT_EQ(std::string(e.what()), "File read failed for '" + ten + "': larger than 9 bytes");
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

// Names in the folder but `keep`'s, to see that no temporary stays behind.
std::vector<std::string> OtherFiles(const std::string& folder, const std::string& keep) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().filename() != keep) names.push_back(entry.path().filename().string());
  return names;
}

// A writer in parts: the bytes arrive whole across its write blocks, each writer of one target has
// a temporary of its own, and one that is not committed, or fails at any step, leaves no temporary
// and the old target whole (but after the rename, when only the folder sync failed).
TEST_F(FilesTest, AWriterInPartsHasItsOwnTemporaryAndLeavesNoneBehind) {
  const std::string folder = dir_.File("cache");
  CreateDirectories(folder);
  const std::string target = folder + "/x.bundle";
  std::string bytes;
  for (int i = 0; bytes.size() < 700000; ++i) bytes += std::to_string(i * 7919);
  {
    DurableFileWriter one(folder, "x", ".bundle.tmp"), two(folder, "x", ".bundle.tmp");
    EXPECT_NE(one.TemporaryPath(), two.TemporaryPath());
    EXPECT_TRUE(one.TemporaryPath().ends_with(".bundle.tmp")) << one.TemporaryPath();
    for (std::size_t at = 0, part = 1; at < bytes.size(); at += part, part = part * 3 + 1)
      one.Append(std::string_view(bytes).substr(at, part));
    two.Append("never named");
    one.Commit(target);
  }
  EXPECT_EQ(ReadFileBytes(target), bytes);
  EXPECT_EQ(OtherFiles(folder, "x.bundle"), std::vector<std::string>{});

  // The same through a queue that takes the blocks and the fsync.
  {
    FileIoQueue io;
    DurableFileWriter queued(folder, "x", ".bundle.tmp", &io);
    for (std::size_t at = 0, part = 5; at < bytes.size(); at += part, part = part * 2 + 1)
      queued.Append(std::string_view(bytes).substr(at, part));
    int synced = -1;
    io.Sync(queued.WriteOut(), [&](int error) { synced = error; });
    io.Poll(true);
    EXPECT_EQ(synced, 0);
    WriteFileDurable(target, "old");
    queued.CommitSynced(target);
    // The folder's fsync is queued, not waited for; the file is in place already.
    EXPECT_EQ(ReadFileBytes(target), bytes);
    EXPECT_EQ(io.Pending(), 1u);
    EXPECT_EQ(io.Poll(true), 1u);
  }
  EXPECT_EQ(ReadFileBytes(target), bytes);
  EXPECT_EQ(OtherFiles(folder, "x.bundle"), std::vector<std::string>{});

  // A writer dropped with blocks queued leaves its descriptor open until they are done: a queued
  // write looks the number up when it runs, and a number closed early may name another file.
  {
    FileIoQueue io;
    int fd = -1;
    {
      DurableFileWriter dropped(folder, "x", ".bundle.tmp", &io);
      dropped.Append(bytes);
      fd = dropped.WriteOut();
    }
    EXPECT_EQ(OtherFiles(folder, "x.bundle"), std::vector<std::string>{});
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    io.Poll(true);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
  }

  const std::vector<FileStep> steps = {FileStep::OpenForWrite, FileStep::Write,
                                       FileStep::Sync,         FileStep::Close,
                                       FileStep::Rename,       FileStep::SyncDirectory};
  for (const FileStep failing : steps) {
    WriteFileDurable(target, "old");
    SetFileFaultHook([&](FileStep step, const std::string&) { return step == failing; });
    EXPECT_THROW(
        {
          DurableFileWriter writer(folder, "x", ".bundle.tmp");
          writer.Append(bytes);
          writer.Commit(target);
        },
        FileError)
        << FileStepName(failing);
    SetFileFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(target), failing == FileStep::SyncDirectory ? bytes : "old")
        << FileStepName(failing);
    EXPECT_EQ(OtherFiles(folder, "x.bundle"), std::vector<std::string>{}) << FileStepName(failing);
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
