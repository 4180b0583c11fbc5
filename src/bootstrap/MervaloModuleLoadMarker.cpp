#include "bootstrap/MervaloModuleLoadMarker.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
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
constexpr int kFatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};

struct ProcessState {
  bool checked = false;         // the launch's look at a marker left behind is done
  std::set<std::string> asked;  // hashes this process was asked to load
};

ProcessState& Process() {
  static ProcessState state;
  return state;
}

// What the signal handler and the exit hook write, prepared before the load: no allocation,
// nothing but async-signal-safe calls when the process is ending.
struct Armed {
  volatile sig_atomic_t loading = 0;
  char path[4096] = {};
  char hash[80] = {};
  std::size_t hashLength = 0;
  struct sigaction previous[std::size(kFatalSignals)] = {};
};
Armed armed;

void WriteRefused() {
  if (!armed.loading) return;
  armed.loading = 0;
  const int fd = ::open(armed.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, armed.hash, armed.hashLength);
  ::fsync(fd);
  ::close(fd);
}

void OnFatalSignal(int signal) {
  WriteRefused();
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    if (kFatalSignals[i] == signal) ::sigaction(signal, &armed.previous[i], nullptr);
  ::raise(signal);
}

void OnExit() { WriteRefused(); }

void Arm(const std::string& refusedPath, const std::string& hash) {
  static const bool exitHook = std::atexit(&OnExit) == 0;
  (void)exitHook;
  if (refusedPath.size() >= sizeof armed.path || hash.size() >= sizeof armed.hash) return;
  std::memcpy(armed.path, refusedPath.c_str(), refusedPath.size() + 1);
  std::memcpy(armed.hash, hash.data(), hash.size());
  armed.hashLength = hash.size();
  struct sigaction action = {};
  action.sa_handler = &OnFatalSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NODEFER;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &action, &armed.previous[i]);
  armed.loading = 1;
}

void Disarm() {
  if (!armed.loading) return;
  armed.loading = 0;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i)
    ::sigaction(kFatalSignals[i], &armed.previous[i], nullptr);
}

void Warn(const std::string& text) { platform::Log::Warning("[MervaloHotUpdateLoader] " + text); }
// The marker cannot be kept (a read-only or full data folder): the load goes on unguarded.
void Note(const std::string& text) { platform::Log::Info("[MervaloHotUpdateLoader] " + text); }

std::string Folder() {
  return platform::JoinPath(platform::PersistentDataPath(), MervaloHotUpdateLoader::DirectoryName);
}
std::string PathOf(const char* name) { return platform::JoinPath(Folder(), name); }

std::string ReadMarker(const std::string& path) {
  if (!platform::FileExists(path)) return {};
  return Text::Trim(platform::ReadTextFile(path, kMarkerMaxBytes));
}

// Once per process: says what an earlier launch left behind.
void CheckLeftBehind() {
  ProcessState& state = Process();
  if (state.checked) return;
  state.checked = true;
  try {
    const std::string loading = ReadMarker(PathOf(MervaloModuleLoadMarker::LoadingFileName));
    const std::string refused = ReadMarker(PathOf(MervaloModuleLoadMarker::RefusedFileName));
    if (!loading.empty() && loading == refused)
      Warn("HotUpdate DLL " + refused +
           " ended the app while loading; it is not loaded again until the manifest names "
           "another module.");
    platform::DeleteFileIfExists(PathOf(MervaloModuleLoadMarker::LoadingFileName));
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be read: ") + e.what());
  }
}

}  // namespace

bool MervaloModuleLoadMarker::IsRefused(const std::string& hash) {
  CheckLeftBehind();
  Process().asked.insert(hash);
  try {
    return ReadMarker(PathOf(RefusedFileName)) == hash;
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
    // Not synced: it is read after this process ended, never after a power cut (a marker lost or
    // torn then refuses nothing), and the frame thread does not wait on the disk.
    platform::WriteFile(PathOf(LoadingFileName), hash);
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be written: ") + e.what());
  }
  Arm(PathOf(RefusedFileName), hash);
}

void MervaloModuleLoadMarker::End(const std::string& hash, bool entered) {
  Disarm();
  try {
    platform::DeleteFileIfExists(PathOf(LoadingFileName));
    if (!entered) return;
    const std::string refused = ReadMarker(PathOf(RefusedFileName));
    // Another module went in for a manifest that no longer names the refused one.
    if (!refused.empty() && refused != hash && !Process().asked.contains(refused))
      platform::DeleteFileIfExists(PathOf(RefusedFileName));
  } catch (const std::exception& e) {
    Note(std::string("HotUpdate load marker could not be cleared: ") + e.what());
  }
}

void MervaloModuleLoadMarker::ResetForTests() { Process() = ProcessState{}; }

}  // namespace Mervalo::Client::RemoteContent
