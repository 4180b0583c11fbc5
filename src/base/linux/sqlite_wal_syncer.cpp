#include "base/linux/sqlite_wal_syncer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/files.h"

namespace platform {
namespace {

// A WAL past this size is checkpointed into the database.
constexpr off_t kCheckpointBytes = 4 << 20;
// The WAL header; a WAL no bigger holds no commit.
constexpr off_t kWalHeaderBytes = 32;

off_t SizeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

}  // namespace

SqliteWalSyncer::SqliteWalSyncer(std::string path)
    : path_(std::move(path)), requested_(1), thread_([this] { Run(); }) {}

SqliteWalSyncer::~SqliteWalSyncer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void SqliteWalSyncer::Request() {
  {
    std::lock_guard lock(mutex_);
    ++requested_;
  }
  wake_.notify_one();
}

void SqliteWalSyncer::WaitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return served_ == requested_; });
}

std::uint64_t SqliteWalSyncer::Syncs() const {
  std::lock_guard lock(mutex_);
  return syncs_;
}

bool SqliteWalSyncer::OpenConnection() {
  if (db_ != nullptr) return true;
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return false;
  }
  sqlite3_busy_timeout(db_, 2000);
  // Its checkpoints sync the WAL before and the database after; its one write to start a WAL
  // syncs only the header, so it holds the write lock for one sync.
  sqlite3_exec(db_, "PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr,
               nullptr);
  return true;
}

void SqliteWalSyncer::StartWalAfresh() {
  // Rewriting the user version changes nothing the store reads, and is the smallest write.
  sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  int version = 0;
  if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
      sqlite3_step(statement) == SQLITE_ROW)
    version = sqlite3_column_int(statement, 0);
  sqlite3_finalize(statement);
  const std::string set = "PRAGMA user_version=" + std::to_string(version);
  sqlite3_exec(db_, set.c_str(), nullptr, nullptr, nullptr);
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteWalSyncer::Serve(bool atStart) {
  const std::string wal = path_ + "-wal";
  if (atStart) {
    // A WAL that starts here has its header synced here, not by the store's first save.
    if (SizeOf(wal) <= kWalHeaderBytes && OpenConnection()) StartWalAfresh();
    return;
  }
  const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const bool synced = !FileFaultInjected(FileStep::Sync, wal) && ::fdatasync(fd) == 0;
    ::close(fd);
    std::lock_guard lock(mutex_);
    if (synced) ++syncs_;
  }
  if (SizeOf(wal) > kCheckpointBytes && OpenConnection()) {
    int logFrames = -1, backfilled = -1;
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                                  &backfilled) == SQLITE_OK &&
        logFrames == backfilled)
      StartWalAfresh();
  }
}

void SqliteWalSyncer::Run() {
  std::unique_lock lock(mutex_);
  bool atStart = true;
  while (true) {
    wake_.wait(lock, [&] { return stopping_ || served_ < requested_; });
    if (served_ == requested_ && stopping_) break;
    const std::uint64_t upTo = requested_;
    lock.unlock();
    Serve(atStart);
    if (atStart && upTo > 1) Serve(false);
    atStart = false;
    lock.lock();
    served_ = upTo;
    idle_.notify_all();
  }
  lock.unlock();
  if (OpenConnection()) {
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

}  // namespace platform
