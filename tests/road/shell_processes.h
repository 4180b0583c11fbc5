#pragma once
// Shells as child processes over one data folder, against one development backend over TLS on
// loopback: starting the road driver, reading the steps it reports, killing it, and checking what
// it left on disk (the manifest and module caches, the saved session, the preference files).

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/linux/file_credential_store.h"
#include "base/linux/sqlite_prefs.h"
#include "bootstrap/MervaloHotUpdateLoader.h"
#include "bootstrap/MervaloRemoteManifestVerifier.h"
#include "bootstrap/manifest_test_support.h"
#include "devserver/dev_backend.h"
#include "devserver/module_publishing.h"
#include "loaders/loaders_test_support.h"

extern char** environ;

namespace roadtest {

using Clock = std::chrono::steady_clock;

// One running driver: its process and the lines it printed so far.
class ShellProcess {
 public:
  ShellProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& logFile) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out_ = out[0];
  }
  ~ShellProcess() {
    if (pid_ > 0 && !reaped_) Kill();
    if (out_ >= 0) close(out_);
  }
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Reads what the child prints until `deadline` or until its output ends; true when it ended.
  bool ReadUntil(Clock::time_point deadline) {
    while (!ended_) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      pollfd fd{out_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      const ssize_t n = read(out_, buffer, sizeof buffer);
      if (n <= 0) {
        ended_ = true;
        break;
      }
      partial_.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t end; (end = partial_.find('\n')) != std::string::npos;) {
        lines_.push_back(partial_.substr(0, end));
        partial_.erase(0, end + 1);
      }
    }
    return true;
  }
  // Waits for the exit; the status as waitpid gives it.
  int Wait() {
    if (!reaped_) {
      waitpid(pid_, &status_, 0);
      reaped_ = true;
    }
    return status_;
  }
  void Kill() {
    kill(pid_, SIGKILL);
    Wait();
  }
  // Reads to the end of the output within `seconds` and waits for the exit; a child that is
  // still running then is killed. True when it ran to a clean exit.
  bool Finish(double seconds) {
    if (!ReadUntil(Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000)))) {
      Kill();
      return false;
    }
    return WIFEXITED(Wait()) && WEXITSTATUS(Wait()) == 0;
  }
  const std::vector<std::string>& Lines() const { return lines_; }
  bool Said(const std::string& prefix) const {
    for (const auto& line : lines_)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  }
  std::size_t Count(const std::string& prefix) const {
    std::size_t n = 0;
    for (const auto& line : lines_) n += line.rfind(prefix, 0) == 0;
    return n;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ended_ = false, reaped_ = false;
  int status_ = 0;
  std::string partial_;
  std::vector<std::string> lines_;
};

// What a data folder holds after a shell ended; each check gives "" or what is wrong.
class ShellProcessesFixture {
 public:
  ShellProcessesFixture() {
    devserver::PublishCodeModule(backend_, loaders_test::SampleModuleBytes());
    moduleHash_ = loaders_test::HashOf(loaders_test::SampleModuleBytes());
    platform::ReplaceFileDurable(work_.File("manifest-key.json"),
                                 backend_.manifests().PublicKeyJson());
    for (char** e = environ; *e; ++e) env_.emplace_back(*e);
    const auto& server = backend_.server();
    env_.push_back("MERVALO_DATA_DIR=" + data_.Path());
    env_.push_back("MERVALO_STREAMING_ASSETS=" + readOnly_.Path());
    env_.push_back("MERVALO_HTTP_CA_FILE=" + server.CaFile());
    env_.push_back("MERVALO_HTTP_RESOLVE=" + server.HostName() + ":" +
                   std::to_string(server.Port()) + ":127.0.0.1");
    env_.push_back("MERVALO_BACKEND_URL=" + backend_.BaseUrl());
    env_.push_back("MERVALO_MANIFEST_PUBLIC_KEY_FILE=" + work_.File("manifest-key.json"));
  }

  std::unique_ptr<ShellProcess> Start(long signIns, const std::string& logName) {
    return std::make_unique<ShellProcess>(
        std::vector<std::string>{MERVALO_BINARY_DIR "/tests/mervalo-road-driver", "--sign-ins",
                                 std::to_string(signIns)},
        env_, work_.File(logName));
  }

  // The active manifest and its last-known-good copy are whole and verify with the backend's key.
  std::string CheckManifest(bool required) {
    const auto key = backend_.manifests().PublicKey();
    for (const char* name : {"manifest.active.json", "manifest.last-good.json"}) {
      const std::string path = data_.File(std::string("remote-content/") + name);
      if (!platform::FileExists(path)) {
        if (required && std::string(name) == "manifest.active.json") return "no active manifest";
        continue;
      }
      std::shared_ptr<const Mervalo::Client::RemoteContent::MervaloVerifiedRemoteManifest> m;
      std::string error;
      if (!Mervalo::Client::RemoteContent::MervaloRemoteManifestVerifier::TryVerifyEnvelope(
              platform::ReadFileBytes(path), key, m, error))
        return std::string(name) + " does not verify: " + error;
    }
    return "";
  }

  // The active module and its per-hash copy hold the published module; the hash file names it.
  std::string CheckModuleCache(bool required) const {
    using Loader = Mervalo::Client::RemoteContent::MervaloHotUpdateLoader;
    const std::string folder = data_.File("hot-update/");
    for (const std::string& name :
         std::vector<std::string>{"HotUpdate.active.dll", "HotUpdate." + moduleHash_ + ".dll"}) {
      if (!platform::FileExists(folder + name)) {
        if (required) return "no " + name;
        continue;
      }
      if (Loader::ComputeSha256Hex(platform::ReadFileBytes(folder + name)) != moduleHash_)
        return name + " does not verify";
    }
    const std::string hashFile = folder + "HotUpdate.active.sha256";
    if (platform::FileExists(hashFile) &&
        platform::ReadFileBytes(hashFile) != "\xEF\xBB\xBF" + moduleHash_)
      return "the hash file names another module";
    return "";
  }

  // The saved session's parts (session and player entries, both tokens) all belong to one
  // session, the one of the latest login; `saved` gets it when a refresh token is stored.
  std::string CheckSession(std::string& saved) {
    saved.clear();
    platform::SqlitePrefs prefs(data_.File("prefs.sqlite3"));
    platform::FileCredentialStore credentials(data_.File("credentials"));
    const std::string playerId = prefs.GetString("mervalo.player-id");
    const std::string sessionId = prefs.GetString("mervalo.session-id");
    const std::string access = credentials.Read("mervalo.access-token").value_or("");
    const std::string refresh = credentials.Read("mervalo.refresh-token").value_or("");
    return backend_.state().With([&](devserver::BackendState& state) -> std::string {
      std::set<std::string> sessions;
      if (!sessionId.empty()) sessions.insert(sessionId);
      for (const std::string* token : {&access, &refresh}) {
        if (token->empty()) continue;
        const std::string of = state.SessionOfIssuedToken(*token);
        if (of.empty()) return "a stored token was never issued";
        sessions.insert(of);
      }
      if (sessions.size() > 1) return "parts of " + std::to_string(sessions.size()) + " sessions";
      if (sessions.empty()) return playerId.empty() ? "" : "a player id without a session";
      const devserver::Session* session = state.FindSession(*sessions.begin());
      if (!session) return "an unknown session";
      if (!playerId.empty() && playerId != session->playerId) return "another account's player id";
      if (!refresh.empty()) saved = session->sessionId;
      return "";
    });
  }

  // No token text (the backend's "at_"/"rt_" followed by 32 hexadecimal digits) in any file of
  // the preference store.
  std::string CheckNoTokenInPreferences() const {
    for (const auto& entry : std::filesystem::directory_iterator(data_.Path())) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.rfind("prefs.sqlite3", 0) != 0) continue;
      const std::string bytes = platform::ReadFileBytes(entry.path().string());
      for (std::size_t at = bytes.find("t_"); at != std::string::npos;
           at = bytes.find("t_", at + 1)) {
        if (at == 0 || (bytes[at - 1] != 'a' && bytes[at - 1] != 'r')) continue;
        std::size_t hex = 0;
        while (at + 2 + hex < bytes.size() && hex < 32 &&
               std::isxdigit(static_cast<unsigned char>(bytes[at + 2 + hex])))
          ++hex;
        if (hex == 32) return "token text in " + name;
      }
    }
    return "";
  }

  // The last lines a child wrote to its log, for failure messages.
  std::string LogTail(const std::string& logName) const {
    const std::string text = platform::ReadFileBytes(work_.File(logName));
    std::size_t at = text.size();
    for (int lines = 0; lines < 12 && at > 0; ++lines) at = text.rfind('\n', at - 1);
    return text.substr(at == std::string::npos ? 0 : at);
  }

  std::string LastLoginSession() {
    return backend_.state().With(
        [](devserver::BackendState& state) { return state.LastLoginSessionId(); });
  }

  // A folder under /dev/shm when there is one: a kill loses no page cache, so the kills test the
  // same on memory as on disk, and the many fsyncs of the road cost nothing there.
  class DataDir {
   public:
    DataDir() {
      std::error_code error;
      const std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                             ? std::filesystem::path("/dev/shm")
                                             : std::filesystem::temp_directory_path();
      std::string pattern = (base / "mervalo-shells-XXXXXX").string();
      path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~DataDir() {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

   private:
    std::string path_;
  };

  devserver::DevBackend backend_;
  DataDir data_;
  manifest_test::TempDir readOnly_, work_;
  std::vector<std::string> env_;
  std::string moduleHash_;
};

}  // namespace roadtest
