/*
 * Runs jobs on one background thread and hands their results back on the thread that asks for
 * them. Post puts an entry in two queues under one mutex: the thread takes it from jobs, and
 * Deliver, behind Poll and Flush, takes it from entries once it is finished. With no thread
 * started, Post does the whole job on the caller's thread.
 */
#include "base/file_worker.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

struct FileWorker::Impl {
  struct Entry {
    Job job;
    Done done;
    bool finished = false;
    std::string error;
  };

  mutable std::mutex mutex;
  std::condition_variable wake, finished;
  std::deque<std::shared_ptr<Entry>> entries;  // in order posted, until delivered
  std::deque<std::shared_ptr<Entry>> jobs;     // for the thread, in order
  bool stopping = false;
  std::thread thread;

  void Run() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stopping || !jobs.empty(); });
      // Stopping does not cut the queue short: the loop goes on while jobs are left, so an empty
      // queue here means that stopping is set.
      if (jobs.empty()) return;
      const std::shared_ptr<Entry> entry = jobs.front();
      jobs.pop_front();
      // The mutex is free while the job runs, so Post and Poll need not wait for it.
      lock.unlock();
      std::string error = RunJob(entry->job);
      lock.lock();
      entry->error = std::move(error);
      entry->finished = true;
      entry->job = nullptr;
      finished.notify_all();
    }
  }

  static std::string RunJob(const Job& job) {
    // An exception leaving the thread's function would end the process, so it becomes the error
    // text instead.
    try {
      return job();
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown error";
    }
  }

  std::size_t Deliver(bool wait) {
    // Results are moved out under the lock and delivered after it is dropped, so a done callback
    // may itself call Post.
    std::vector<std::pair<Done, std::string>> results;
    {
      std::unique_lock lock(mutex);
      // A running job is already off jobs, so an empty queue alone would not prove that it
      // finished.
      if (wait) finished.wait(lock, [&] { return jobs.empty() && AllFinished(); });
      while (!entries.empty() && entries.front()->finished) {
        results.emplace_back(std::move(entries.front()->done), std::move(entries.front()->error));
        entries.pop_front();
      }
    }
    for (auto& [done, error] : results)
      if (done) done(error);
    return results.size();
  }

  bool AllFinished() const {
    for (const auto& entry : entries)
      if (!entry->finished) return false;
    return true;
  }
};

FileWorker::FileWorker() : impl_(std::make_unique<Impl>()) {}
// Finishes the jobs queued, without delivering their results (their receivers may be gone).
FileWorker::~FileWorker() {
  if (!impl_->thread.joinable()) return;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_one();
  impl_->thread.join();
}

FileWorker& FileWorker::Shared() {
  static FileWorker worker;
  return worker;
}

void FileWorker::Start() {
  if (impl_->thread.joinable()) return;
  impl_->stopping = false;
  impl_->thread = std::thread([impl = impl_.get()] { impl->Run(); });
}

void FileWorker::Stop() {
  if (!impl_->thread.joinable()) return;
  // Jobs that the callbacks post here still run before the join, but their results wait for a
  // later Poll.
  Flush();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_one();
  impl_->thread.join();
}

bool FileWorker::Started() const { return impl_->thread.joinable(); }

// Gives true when the job has run and its result was delivered here, false when it was queued.
bool FileWorker::Post(Job job, Done done) {
  if (!Started()) {
    const std::string error = Impl::RunJob(job);
    if (done) done(error);
    return true;
  }
  auto entry = std::make_shared<Impl::Entry>();
  entry->job = std::move(job);
  entry->done = std::move(done);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->entries.push_back(entry);
    impl_->jobs.push_back(std::move(entry));
  }
  impl_->wake.notify_one();
  return false;
}

std::size_t FileWorker::Poll() { return impl_->Deliver(false); }
void FileWorker::Flush() { impl_->Deliver(true); }

std::size_t FileWorker::Pending() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->entries.size();
}

}  // namespace platform
