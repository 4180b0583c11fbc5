#include "base/file_io_queue.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <signal.h>
#include <ucontext.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <vector>

#include "base/files.h"
#include "bootstrap/manifest_test_support.h"
#include "support/process_race.h"

namespace platform {
namespace {

// Results arrive from Poll only, never from the call; writes land at their offsets whatever order
// they finish in, a sync after them succeeds, a bad descriptor gives its errno, and waiting
// delivers everything submitted. Gives the first broken promise, or nullptr.
const char* RunQueueScenario(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return "open failed";
  std::vector<int> results(5, -1);
  {
    FileIoQueue queue;
    queue.Write(fd, 4, "4567", [&results](int error) { results[0] = error; });
    queue.Write(fd, 0, "0123", [&results](int error) { results[1] = error; });
    queue.Sync(fd, [&results](int error) { results[2] = error; });
    queue.Sync(-1, [&results](int error) { results[3] = error; });
    queue.Write(-1, 0, "x", [&results](int error) { results[4] = error; });
    if (results != std::vector<int>(5, -1)) return "a result came from the call";
    if (queue.Pending() != 5u) return "not five pending";
    if (queue.Poll(true) != 5u) return "waiting did not deliver five";
    if (queue.Pending() != 0u || queue.Poll(false) != 0u) return "results left after waiting";

    // Dropped with work in flight: no result.
    queue.Sync(fd, [&results](int error) { results[0] = error + 100; });
  }
  ::close(fd);
  if (results != std::vector<int>{0, 0, 0, EBADF, EBADF}) return "wrong results";
  if (ReadFileBytes(path) != "01234567") return "wrong file contents";
  return nullptr;
}

TEST(FileIoQueue, DeliversEachResultFromPoll) {
  manifest_test::TempDir dir;
  const char* broken = RunQueueScenario(dir.File("f"));
  EXPECT_EQ(broken, nullptr) << broken;
}

// The thread of each fsync, noted by a SIGSYS handler (the sandbox traps fsync).
std::atomic<pid_t> fsyncThread{0};
void NoteFsync(int, siginfo_t*, void* context) {
  fsyncThread = static_cast<pid_t>(::syscall(SYS_gettid));
  // The fsync's work, done by fdatasync (which is not trapped), and its result as the kernel's.
  auto& registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
  const int saved = errno;
  const long done = ::syscall(SYS_fdatasync, static_cast<int>(registers[REG_RDI]));
  registers[REG_RAX] = done == 0 ? 0 : -errno;
  errno = saved;
}

// A sandbox that refuses io_uring (as container seccomp profiles may): the same promises hold,
// and the calls run on a thread of the queue's own, never the caller's.
TEST(FileIoQueue, KeepsItsPromisesWhereTheKernelRefusesIoUring) {
  manifest_test::TempDir dir;
  const std::string path = dir.File("f");
  const std::vector<int> status = test_support::RunInProcessesAtOnce(1, [&path](int) {
    struct sigaction action {};
    action.sa_sigaction = NoteFsync;
    action.sa_flags = SA_SIGINFO;
    if (::sigaction(SIGSYS, &action, nullptr) != 0) return 3;
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fsync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      return 3;
    if (::syscall(SYS_io_uring_setup, 1, nullptr) != -1 || errno != EPERM) return 4;
    if (RunQueueScenario(path) != nullptr) return 1;
    const pid_t caller = static_cast<pid_t>(::syscall(SYS_gettid));
    if (fsyncThread == 0 || fsyncThread == caller) return 5;
    return 0;
  });
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0], 0) << "3: no sandbox, 4: io_uring still offered, 1: a promise broken, "
                             "5: an fsync ran on the caller's thread";
}

}  // namespace
}  // namespace platform
