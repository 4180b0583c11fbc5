#pragma once
// The persistent data folder as this run finds it, and what the stores may do with it.
//
// CheckDataFolder makes the folder (mode 0700, whatever the umask) when it is missing, then:
// - Writable: the folder is ours and private. Folders and files of ours inside it that others
//   could read are narrowed to their owner's bits (0700 / 0600 as made here; caches too).
// - ReadOnly: it cannot be written (a read-only file system, as after an I/O error; no write
//   permission; it could not be made). The stores read what it holds and keep writes in memory.
// - Untrusted: another user can write it, or the preference or credential files in it (owned by
//   another user, or open to group or others for writing, or not a plain file). Nothing in it is
//   read; the stores run in memory with no saved session. A folder of ours that was open is
//   narrowed (a shared, sticky one such as /tmp is left alone), and untrusted files in it are
//   renamed aside ("<name>.untrusted", kept for inspection), so that the next run starts clean.
// Anything but Writable is logged once as a warning, and nothing is saved on this device for the
// run: NothingSavedNotice() then holds the plain text for the player until TakeNothingSavedNotice
// hands it out once. Main thread only.

#include <string>

namespace platform {

enum class DataFolderAccess { Writable, ReadOnly, Untrusted };

struct DataFolderCheck {
  DataFolderAccess access = DataFolderAccess::Writable;
  std::string problem;  // why it is not Writable
};

// The names the stores use inside the data folder.
inline constexpr const char* kPrefsFileName = "prefs.sqlite3";
inline constexpr const char* kCredentialFolderName = "credentials";

DataFolderCheck CheckDataFolder(const std::string& folder);
// The check of PersistentDataPath(), made once, on first use.
const DataFolderCheck& PersistentDataFolder();

// "" while everything is saved; else what to tell the player.
std::string NothingSavedNotice();
// The notice once (and "" after), for the one place that shows it.
std::string TakeNothingSavedNotice();

}  // namespace platform
