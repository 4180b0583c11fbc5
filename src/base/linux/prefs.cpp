/*
 * Builds the process's default preference store on first use, with an access mode taken from the
 * state of the data folder. Path and mode are fixed by that first call, so a data path set
 * afterwards does not move the store.
 */
#include "base/prefs.h"

#include "base/current_service_impl.h"

#include "base/data_folder.h"
#include "base/files.h"
#include "base/linux/sqlite_prefs.h"
#include "base/paths.h"

namespace platform {
template class CurrentService<Prefs>;

Prefs& Prefs::Default() {
  static SqlitePrefs defaultPrefs(JoinPath(PersistentDataPath(), kPrefsFileName), [] {
    switch (PersistentDataFolder().access) {
      case DataFolderAccess::Writable:
        return SqlitePrefs::Access::ReadWrite;
      case DataFolderAccess::ReadOnly:
        return SqlitePrefs::Access::ReadOnly;
      case DataFolderAccess::Untrusted:
        break;
    }
    return SqlitePrefs::Access::Memory;
  }());
  return defaultPrefs;
}

}  // namespace platform
