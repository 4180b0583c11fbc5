#pragma once
// The app's two data folders. The persistent data folder holds the preference database, the
// credential folder and the caches; the read-only data folder holds what ships with the app
// (splash video, supplementary metadata). Defaults: $MERVALO_DATA_DIR, else
// $XDG_DATA_HOME/mervalo, else ~/.local/share/mervalo; and $MERVALO_STREAMING_ASSETS, else
// <prefix>/share/mervalo for a program installed in <prefix>/bin, else the "data" folder beside
// the running program. Tests point both at temporary folders.

#include <string>

namespace platform {

std::string PersistentDataPath();
std::string ReadOnlyDataPath();
void SetPersistentDataPath(std::string path);
void SetReadOnlyDataPath(std::string path);

}  // namespace platform
