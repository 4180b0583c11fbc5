/*
 * Hands out the current preference store: the installed one, which the caller keeps alive, or else
 * a SQLite store built in the persistent data folder at first need.
 */
#include "platform/prefs.h"

#include "platform/linux/sqlite_prefs.h"
#include "platform/paths.h"

namespace platform {
namespace {

Prefs*& Installed() {
  static Prefs* prefs = nullptr;
  return prefs;
}

}  // namespace

Prefs& Prefs::Current() {
  if (Installed() != nullptr) return *Installed();
  static SqlitePrefs defaultPrefs(PersistentDataPath() + "/prefs.sqlite3");
  return defaultPrefs;
}

Prefs* Prefs::SetCurrent(Prefs* prefs) {
  Prefs* previous = Installed();
  Installed() = prefs;
  return previous;
}

}  // namespace platform
