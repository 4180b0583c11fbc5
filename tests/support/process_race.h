#pragma once
// Runs `body` in `count` forked processes released at the same instant (through one pipe) and
// gives each one's exit status: body's result, or -1 when the process did not exit normally.
// Call it from a single-threaded test; the children leave with _exit, so they run no test
// teardown of the parent.

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <vector>

namespace test_support {

inline std::vector<int> RunInProcessesAtOnce(int count, const std::function<int(int index)>& body) {
  int go[2];
  if (::pipe(go) != 0) return std::vector<int>(static_cast<std::size_t>(count), -1);
  std::vector<pid_t> children;
  for (int i = 0; i < count; ++i) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::close(go[1]);
      char start = 0;
      if (::read(go[0], &start, 1) != 1) ::_exit(125);
      ::_exit(body(i) & 0xff);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  for (int i = 0; i < count; ++i)
    if (::write(go[1], "g", 1) != 1) break;
  ::close(go[1]);
  std::vector<int> results;
  for (const pid_t child : children) {
    int status = 0;
    const bool exited = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status);
    results.push_back(exited ? WEXITSTATUS(status) : -1);
  }
  return results;
}

}  // namespace test_support
