#pragma once
// Remembers a code module whose loading ended the process (a static constructor that throws, an
// abort, a crash in its entry), so that it is not loaded at every launch again.
//
// Begin(hash) writes "HotUpdate.loading.sha256" (the hash) in the loader's cache folder before a
// module image is loaded, and until End() (once the entry has returned, or the load failed without
// ending the process) a fatal signal (SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP) or exit()
// writes "HotUpdate.refused.sha256" with that hash before the process ends as it would have.
// IsRefused(hash) is true from then on. The refusal ends once a module of another hash has been
// loaded and entered by a process that was never asked for the refused one (the manifest names
// another module); a last-known-good module loaded in its place keeps it. A loading marker left by
// a process killed from outside (SIGKILL, power loss) refuses nothing: the module did not end it.
// Failures to read or write the files are logged as info lines and never stop a load. Main
// thread only.

#include <string>

namespace Mervalo::Client::RemoteContent {

class MervaloModuleLoadMarker final {
 public:
  static constexpr const char* LoadingFileName = "HotUpdate.loading.sha256";
  static constexpr const char* RefusedFileName = "HotUpdate.refused.sha256";

  // True when `hash` ended an earlier process while it was loading.
  static bool IsRefused(const std::string& hash);
  static void Begin(const std::string& hash);
  // `entered`: the module was loaded and its entry returned well.
  static void End(const std::string& hash, bool entered);

  // Tests only: forget what this process saw, as a new process would.
  static void ResetForTests();
};

}  // namespace Mervalo::Client::RemoteContent
