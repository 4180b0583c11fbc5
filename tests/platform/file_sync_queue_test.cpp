#include "platform/file_sync_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "bootstrap/manifest_test_support.h"

namespace platform {
namespace {

// Results arrive from Poll only, never from Start; a good descriptor syncs, a bad one gives its
// errno; waiting delivers everything submitted.
TEST(FileSyncQueue, DeliversEachResultFromPoll) {
  manifest_test::TempDir dir;
  std::vector<int> fds;
  for (int i = 0; i < 3; ++i) {
    fds.push_back(
        ::open(dir.File("f" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_GE(fds.back(), 0);
    ASSERT_EQ(::write(fds.back(), "data", 4), 4);
  }
  std::vector<int> results(4, -1);
  {
    FileSyncQueue queue;
    for (int i = 0; i < 3; ++i)
      queue.Start(fds[i], [&results, i](int error) { results[i] = error; });
    queue.Start(-1, [&results](int error) { results[3] = error; });
    EXPECT_EQ(results, std::vector<int>(4, -1));
    EXPECT_EQ(queue.Pending(), 4u);
    EXPECT_EQ(queue.Poll(true), 4u);
    EXPECT_EQ(queue.Pending(), 0u);
    EXPECT_EQ(queue.Poll(false), 0u);

    // Dropped with one in flight: no result.
    queue.Start(fds[0], [&results](int error) { results[0] = error + 100; });
  }
  EXPECT_EQ(results, (std::vector<int>{0, 0, 0, EBADF}));
  for (const int fd : fds) ::close(fd);
}

}  // namespace
}  // namespace platform
