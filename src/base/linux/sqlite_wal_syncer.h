#pragma once
// Makes the commits of an SQLite database in WAL mode durable off the committing thread. The
// committing connection runs with synchronous=NORMAL and no automatic checkpoints, so a commit
// only writes to the WAL file (safe from a killed process at once, consistent after a power cut);
// after each commit the owner calls Request(), and this object's thread fdatasyncs the WAL (the
// commit is then durable) and, once the WAL has grown past a few megabytes, checkpoints it into
// the database on a connection of its own, then starts the WAL afresh with one small write of its
// own so that the WAL header (which SQLite syncs when a WAL starts) is synced here too. It does the
// same once at start when the WAL is empty. (A save that falls between a checkpoint and that
// write, or follows another process's checkpoint, starts the WAL itself and syncs its header: at
// most once per few megabytes saved.) Requests are handled in order; several waiting ones
// are served by one sync. Destruction finishes what was asked, checkpoints the WAL into the
// database and closes its connection (the last one of this process, which removes the WAL when
// no other process has it open). Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace platform {

class SqliteWalSyncer {
 public:
  explicit SqliteWalSyncer(std::string path);
  ~SqliteWalSyncer();
  SqliteWalSyncer(const SqliteWalSyncer&) = delete;
  SqliteWalSyncer& operator=(const SqliteWalSyncer&) = delete;

  void Request();
  // Blocks until every request so far is served (for tests and benchmarks).
  void WaitIdle();
  // How many WAL syncs it has made.
  std::uint64_t Syncs() const;

 private:
  void Run();
  void Serve(bool atStart);
  bool OpenConnection();
  // A write of its own to a fully checkpointed WAL, so that the WAL restarts here.
  void StartWalAfresh();

  const std::string path_;
  sqlite3* db_ = nullptr;  // the thread's own connection, opened when first needed
  mutable std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::uint64_t requested_ = 0, served_ = 0, syncs_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace platform
