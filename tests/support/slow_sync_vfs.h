/*
 * Registers a copy of the system's VFS whose open call puts a small shim file in front of the real
 * one, so every later call on that file goes through a forwarding method table. SQLite's callbacks
 * are plain function pointers that carry no object, so the delay, the real VFS and the noted
 * threads sit in one static state that the constructor fills and the callbacks read. A connection
 * takes its VFS when it opens, so construct this before opening the database to be slowed.
 */
#pragma once
// A slow disk for SQLite: while one lives, it is the default VFS, the system's own under it,
// except that every file sync first waits `delay` and is noted with the thread that made it. One
// at a time; it unregisters itself when it goes.

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace test_support {

class SlowSyncVfs {
 public:
  explicit SlowSyncVfs(std::chrono::microseconds delay) {
    State& state = Shared();
    // Looked up before the registration below: afterwards the default would be this VFS, and Open
    // would call itself.
    state.real = sqlite3_vfs_find(nullptr);
    state.delay = delay;
    // The copy keeps the system's other callbacks and pAppData, so deletes, access checks and the
    // like run unchanged.
    state.vfs = *state.real;
    state.vfs.zName = "slow-sync";
    // SQLite allocates szOsFile bytes per file, so this asks for room for both. With a 16-byte
    // File and a real file of 120 bytes, each allocation is 136 bytes.
    state.vfs.szOsFile = static_cast<int>(sizeof(File)) + state.real->szOsFile;
    state.vfs.xOpen = &Open;
    sqlite3_vfs_register(&state.vfs, 1);
  }
  ~SlowSyncVfs() {
    // SQLite picks an arbitrary new default when the default is unregistered, so the real one is
    // then made the default explicitly.
    sqlite3_vfs_unregister(&Shared().vfs);
    sqlite3_vfs_register(Shared().real, 1);
  }
  SlowSyncVfs(const SlowSyncVfs&) = delete;
  SlowSyncVfs& operator=(const SlowSyncVfs&) = delete;

  // The threads of the syncs so far, in order; Clear forgets them.
  std::vector<std::thread::id> SyncThreads() const {
    // The returned copy is made while the lock is held, so a sync on another thread cannot grow
    // the vector meanwhile.
    std::lock_guard lock(Shared().mutex);
    return Shared().threads;
  }
  void Clear() {
    std::lock_guard lock(Shared().mutex);
    Shared().threads.clear();
  }

 private:
  struct File {
    // Must stay first: SQLite's sqlite3_file pointer is cast straight to File.
    sqlite3_file base;
    sqlite3_file* real;
  };
  struct State {
    sqlite3_vfs vfs{};
    sqlite3_vfs* real = nullptr;
    // Written only by the constructor, before the VFS is registered; the sync callback reads it
    // without the mutex.
    std::chrono::microseconds delay{0};
    std::mutex mutex;
    std::vector<std::thread::id> threads;
  };
  static State& Shared() {
    static State state;
    return state;
  }
  static sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

  static int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags,
                  int* outFlags) {
    auto* shim = reinterpret_cast<File*>(file);
    // The real file's storage begins right behind the shim, in the extra bytes that szOsFile asked
    // for.
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    shim->base.pMethods = nullptr;
    State& state = Shared();
    const int rc = state.real->xOpen(state.real, name, shim->real, flags, outFlags);
    // The method table decides, not rc: SQLite closes a file whose pMethods is set even when its
    // open failed, so that close must reach the real file too.
    if (shim->real->pMethods == nullptr) return rc;
    // Built once, from the first file opened; each lambda still looks up its own file's table on
    // every call.
    static const sqlite3_io_methods wrapped = Wrap(*shim->real->pMethods);
    shim->base.pMethods = &wrapped;
    return rc;
  }

  // The system's methods, each passed on to the file underneath; syncs slowed and noted.
  static sqlite3_io_methods Wrap(const sqlite3_io_methods& m) {
    sqlite3_io_methods wrapped = m;
    wrapped.xClose = [](sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); };
    wrapped.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xRead(Real(f), b, n, o);
    };
    wrapped.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
      return Real(f)->pMethods->xWrite(Real(f), b, n, o);
    };
    wrapped.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) {
      return Real(f)->pMethods->xTruncate(Real(f), s);
    };
    wrapped.xSync = [](sqlite3_file* f, int flags) {
      {
        // The lock ends before the sleep, so slow syncs on several threads overlap instead of
        // queueing.
        std::lock_guard lock(Shared().mutex);
        Shared().threads.push_back(std::this_thread::get_id());
      }
      std::this_thread::sleep_for(Shared().delay);
      return Real(f)->pMethods->xSync(Real(f), flags);
    };
    wrapped.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) {
      return Real(f)->pMethods->xFileSize(Real(f), s);
    };
    wrapped.xLock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); };
    wrapped.xUnlock = [](sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); };
    wrapped.xCheckReservedLock = [](sqlite3_file* f, int* r) {
      return Real(f)->pMethods->xCheckReservedLock(Real(f), r);
    };
    wrapped.xFileControl = [](sqlite3_file* f, int op, void* a) {
      return Real(f)->pMethods->xFileControl(Real(f), op, a);
    };
    wrapped.xSectorSize = [](sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); };
    wrapped.xDeviceCharacteristics = [](sqlite3_file* f) {
      return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
    };
    // The shared-memory methods exist only from version 2 of the table, and the memory-mapping
    // ones below from version 3.
    if (m.iVersion >= 2) {
      wrapped.xShmMap = [](sqlite3_file* f, int i, int sz, int e, void volatile** p) {
        return Real(f)->pMethods->xShmMap(Real(f), i, sz, e, p);
      };
      wrapped.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
        return Real(f)->pMethods->xShmLock(Real(f), o, n, fl);
      };
      wrapped.xShmBarrier = [](sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); };
      wrapped.xShmUnmap = [](sqlite3_file* f, int d) {
        return Real(f)->pMethods->xShmUnmap(Real(f), d);
      };
    }
    if (m.iVersion >= 3) {
      wrapped.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
        return Real(f)->pMethods->xFetch(Real(f), o, n, p);
      };
      wrapped.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
        return Real(f)->pMethods->xUnfetch(Real(f), o, p);
      };
    }
    return wrapped;
  }
};

}  // namespace test_support
