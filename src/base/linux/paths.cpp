/*
 * Chooses the folders for saved data and for shipped data, taking the first source that gives an
 * answer: a path set by the program, then environment variables, then a default. The choice is
 * worked out again on each call, so a path set later changes what later calls return but not
 * strings already handed out.
 */
#include "base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace platform {
namespace {

std::optional<std::string>& PersistentOverride() {
  static std::optional<std::string> path;
  return path;
}

std::optional<std::string>& ReadOnlyOverride() {
  static std::optional<std::string> path;
  return path;
}

std::string NonEmptyEnv(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

}  // namespace

std::string PersistentDataPath() {
  // The optional is tested, not its text, so an override set to an empty string still wins.
  if (PersistentOverride()) return *PersistentOverride();
  if (auto dir = NonEmptyEnv("MERVALO_DATA_DIR"); !dir.empty()) return dir;
  if (auto xdg = NonEmptyEnv("XDG_DATA_HOME"); !xdg.empty()) return xdg + "/mervalo";
  if (auto home = NonEmptyEnv("HOME"); !home.empty()) return home + "/.local/share/mervalo";
  return (std::filesystem::temp_directory_path() / "mervalo").string();
}

std::string ReadOnlyDataPath() {
  if (ReadOnlyOverride()) return *ReadOnlyOverride();
  if (auto dir = NonEmptyEnv("MERVALO_STREAMING_ASSETS"); !dir.empty()) return dir;
  std::error_code error;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "data";
  // An installed program (<prefix>/bin) reads <prefix>/share/mervalo; a build tree its own data/.
  const auto installed = exe.parent_path().parent_path() / "share" / "mervalo";
  // For /usr/bin/app this tests /usr/share/mervalo; for /work/build/app the parent is not "bin",
  // so /work/build/data is returned.
  if (exe.parent_path().filename() == "bin" && std::filesystem::is_directory(installed, error))
    return installed.string();
  return (exe.parent_path() / "data").string();
}

void SetPersistentDataPath(std::string path) { PersistentOverride() = std::move(path); }
void SetReadOnlyDataPath(std::string path) { ReadOnlyOverride() = std::move(path); }

}  // namespace platform
