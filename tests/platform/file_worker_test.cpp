#include "base/file_worker.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/linux/file_credential_store.h"
#include "base/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A job that holds the worker until the test opens it, as a slow disk would.
class Gate {
 public:
  FileWorker::Job Job() {
    return [this] {
      std::unique_lock lock(mutex_);
      opened_.wait(lock, [&] { return open_; });
      return std::string();
    };
  }
  void Open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

TEST(FileWorker, WithoutAThreadEachJobRunsAtOnce) {
  FileWorker worker;
  std::vector<std::string> results;
  EXPECT_TRUE(worker.Post([] { return std::string(); },
                          [&](const std::string& error) { results.push_back("ok" + error); }));
  EXPECT_TRUE(worker.Post([]() -> std::string { throw FileError("File sync failed for 'x'"); },
                          [&](const std::string& error) { results.push_back(error); }));
  EXPECT_EQ(results, (std::vector<std::string>{"ok", "File sync failed for 'x'"}));
  EXPECT_EQ(worker.Pending(), 0u);
  EXPECT_EQ(worker.Poll(), 0u);
}

// A job stuck on the disk holds up neither Post nor Poll; jobs run in order on the worker's own
// thread, and their results come in order, from Poll or Flush only.
TEST(FileWorker, AStuckJobHoldsUpNoFrameAndJobsKeepTheirOrder) {
  FileWorker worker;
  worker.Start();
  Gate gate;
  std::vector<int> ran, delivered;
  std::vector<std::thread::id> threads;
  EXPECT_FALSE(worker.Post(gate.Job(), [&](const std::string&) { delivered.push_back(0); }));
  for (int i = 1; i <= 3; ++i)
    EXPECT_FALSE(worker.Post(
        [&, i] {
          ran.push_back(i);
          threads.push_back(std::this_thread::get_id());
          return i == 2 ? std::string("failed") : std::string();
        },
        [&, i](const std::string& error) { delivered.push_back(error.empty() ? i : -i); }));
  for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(worker.Poll(), 0u);  // frames go on
  EXPECT_EQ(worker.Pending(), 4u);
  gate.Open();
  worker.Flush();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(delivered, (std::vector<int>{0, 1, -2, 3}));
  for (const auto& thread : threads) EXPECT_NE(thread, std::this_thread::get_id());
  worker.Post([] { return std::string(); }, [&](const std::string&) { delivered.push_back(9); });
  worker.Stop();  // what is queued is done and delivered
  EXPECT_EQ(delivered.back(), 9);
  EXPECT_FALSE(worker.Started());
}

// With the process's worker started, a credential change is queued: the call returns at once and
// reads see it; the file has it once the worker is through, and a change that fails is logged and
// dropped, so reads see the file again.
TEST(FileWorker, CredentialChangesAreQueuedAndReadAtOnce) {
  char pattern[] = "/tmp/file-worker-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/credentials";
  FileCredentialStore store(folder);
  ASSERT_TRUE(store.Write("mervalo.refresh-token", "refresh-1"));  // at once, no worker yet

  FileWorker& worker = FileWorker::Shared();
  worker.Start();
  Gate gate;
  worker.Post(gate.Job());
  EXPECT_TRUE(store.Write("mervalo.refresh-token", "refresh-2"));
  EXPECT_TRUE(store.Write("mervalo.access-token", "access-2"));
  EXPECT_TRUE(store.Delete("mervalo.access-token"));
  EXPECT_EQ(store.Read("mervalo.refresh-token"), "refresh-2");
  EXPECT_FALSE(store.Read("mervalo.access-token"));
  EXPECT_EQ(FileCredentialStore(folder).Read("mervalo.refresh-token"), "refresh-1");  // not yet
  gate.Open();
  worker.Flush();
  EXPECT_EQ(FileCredentialStore(folder).Read("mervalo.refresh-token"), "refresh-2");
  EXPECT_FALSE(FileCredentialStore(folder).Read("mervalo.access-token"));

  CapturingLogSink log;
  SetFileFaultHook([](FileStep step, const std::string& path) {
    return step == FileStep::OpenForRead && path.ends_with("credentials.json");
  });
  EXPECT_TRUE(store.Write("mervalo.refresh-token", "refresh-3"));
  worker.Flush();
  SetFileFaultHook(nullptr);
  EXPECT_TRUE(
      log.Contains(LogLevel::Error, "[CredentialStore] The credential file was not changed"));
  EXPECT_EQ(store.Read("mervalo.refresh-token"), "refresh-2");
  worker.Stop();
  fs::remove_all(pattern);
}

}  // namespace
}  // namespace platform
