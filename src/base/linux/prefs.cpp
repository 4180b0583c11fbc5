#include "platform/prefs.h"

#include "platform/current_service_impl.h"

#include "platform/linux/sqlite_prefs.h"
#include "platform/paths.h"

namespace platform {
template class CurrentService<Prefs>;

Prefs& Prefs::Default() {
  static SqlitePrefs defaultPrefs(PersistentDataPath() + "/prefs.sqlite3");
  return defaultPrefs;
}

}  // namespace platform
