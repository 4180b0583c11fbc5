#include "base/prefs.h"

#include "base/current_service_impl.h"

#include "base/linux/sqlite_prefs.h"
#include "base/paths.h"

namespace platform {
template class CurrentService<Prefs>;

Prefs& Prefs::Default() {
  static SqlitePrefs defaultPrefs(PersistentDataPath() + "/prefs.sqlite3");
  return defaultPrefs;
}

}  // namespace platform
