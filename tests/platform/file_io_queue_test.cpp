#include "platform/file_io_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "bootstrap/manifest_test_support.h"
#include "platform/files.h"

namespace platform {
namespace {

// Results arrive from Poll only, never from the call; writes land at their offsets whatever order
// they finish in, a sync after them succeeds, a bad descriptor gives its errno, and waiting
// delivers everything submitted.
TEST(FileIoQueue, DeliversEachResultFromPoll) {
  manifest_test::TempDir dir;
  const std::string path = dir.File("f");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  std::vector<int> results(5, -1);
  {
    FileIoQueue queue;
    queue.Write(fd, 4, "4567", [&results](int error) { results[0] = error; });
    queue.Write(fd, 0, "0123", [&results](int error) { results[1] = error; });
    queue.Sync(fd, [&results](int error) { results[2] = error; });
    queue.Sync(-1, [&results](int error) { results[3] = error; });
    queue.Write(-1, 0, "x", [&results](int error) { results[4] = error; });
    EXPECT_EQ(results, std::vector<int>(5, -1));
    EXPECT_EQ(queue.Pending(), 5u);
    EXPECT_EQ(queue.Poll(true), 5u);
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(queue.Poll(false), 0u);

    // Dropped with work in flight: no result.
    queue.Sync(fd, [&results](int error) { results[0] = error + 100; });
  }
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, EBADF, EBADF}));
  ::close(fd);
  EXPECT_EQ(ReadFileBytes(path), "01234567");
}

}  // namespace
}  // namespace platform
