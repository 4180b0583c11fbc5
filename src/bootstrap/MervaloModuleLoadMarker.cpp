#include "bootstrap/MervaloModuleLoadMarker.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <exception>
#include <set>

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "bootstrap/MervaloHotUpdateLoader.h"

namespace Mervalo::Client::RemoteContent {

namespace Text = platform::Text;

namespace {

constexpr std::size_t kMarkerMaxBytes = 4096;

struct ProcessState {
  bool checked = false;         // the launch's look at a marker left behind is done
  std::set<std::string> asked;  // hashes this process was asked to load
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

void Warn(const std::string& text) { platform::Log::Warning("[MervaloHotUpdateLoader] " + text); }
// The marker cannot be kept (a read-only or full data folder): the load goes on unguarded.
void Note(const std::string& text) { platform::Log::Info("[MervaloHotUpdateLoader] " + text); }

std::string Folder() {
  return platform::JoinPath(platform::PersistentDataPath(), MervaloHotUpdateLoader::DirectoryName);
}
std::string PathOf(const char* name) { return platform::JoinPath(Folder(), name); }

// The first word of a marker file (the hash), and its second (the process id, 0 when none).
std::string ReadMarker(const std::string& path, long& pid) {
  pid = 0;
  if (!platform::FileExists(path)) return {};
  const std::string text = platform::ReadTextFile(path, kMarkerMaxBytes);
  const std::size_t space = text.find(' ');
  const std::string hash = Text::Trim(text.substr(0, space));
  if (space != std::string::npos) {
    const std::string rest = Text::Trim(text.substr(space + 1));
    std::from_chars(rest.data(), rest.data() + rest.size(), pid);
  }
  return hash;
}

bool ProcessRuns(long pid) {
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Once per process: a loading marker whose process is gone names a module that ended it.
void CheckLeftBehind() {
  ProcessState& state = Process();
  if (state.checked) return;
  state.checked = true;
  try {
    long pid = 0;
    const std::string hash = ReadMarker(PathOf(MervaloModuleLoadMarker::LoadingFileName), pid);
    if (hash.empty() || ProcessRuns(pid)) return;
    platform::CreateDirectories(Folder());
    platform::ReplaceFileDurable(PathOf(MervaloModuleLoadMarker::RefusedFileName), hash);
    platform::DeleteFileIfExists(PathOf(MervaloModuleLoadMarker::LoadingFileName));
    Warn("HotUpdate DLL " + hash +
         " ended the app while loading; it is not loaded again until the manifest names another "
         "module.");
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be read: ") + e.what());
  }
}

}  // namespace

bool MervaloModuleLoadMarker::IsRefused(const std::string& hash) {
  CheckLeftBehind();
  Process().asked.insert(hash);
  try {
    long pid = 0;
    return ReadMarker(PathOf(RefusedFileName), pid) == hash;
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be read: ") + e.what());
    return false;
  }
}

void MervaloModuleLoadMarker::Begin(const std::string& hash) {
  CheckLeftBehind();
  Process().asked.insert(hash);
  try {
    platform::CreateDirectories(Folder());
    platform::ReplaceFileDurable(PathOf(LoadingFileName), hash + " " + std::to_string(::getpid()));
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be written: ") + e.what());
  }
}

void MervaloModuleLoadMarker::End(const std::string& hash, bool entered) {
  try {
    platform::DeleteFileIfExists(PathOf(LoadingFileName));
    if (!entered) return;
    long pid = 0;
    const std::string refused = ReadMarker(PathOf(RefusedFileName), pid);
    // Another module went in for a manifest that no longer names the refused one.
    if (!refused.empty() && refused != hash && !Process().asked.contains(refused))
      platform::DeleteFileIfExists(PathOf(RefusedFileName));
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be cleared: ") + e.what());
  }
}

void MervaloModuleLoadMarker::ResetForTests() { Process() = ProcessState{}; }

}  // namespace Mervalo::Client::RemoteContent
