// The development backend as a program: serves every REST route, the content
// configuration and a signed manifest under the production host name on
// 127.0.0.1 until interrupted, and prints what a client needs to reach and trust it.
// Options: --module FILE publishes that code module in the manifest (its entry is the sample
// module's unless --entry-type and --entry-method name another); --key-file FILE writes the
// manifest public key record there (mode 0600) and prints its path. Demo switches:
// --require-update makes the app-update policy require a newer version (the shell shows its
// update popup); --broken-module serves other bytes than the manifest's hash names (the boot
// blocks with its runtime-content message); --content-delay SECONDS makes the catalog and each
// bundle answer only after that long, so the loading screen stays in view. --data-dir DIR keeps
// players, sessions, wallets and referral slots in DIR's data file, so the backend started again
// on it knows them; without it they live in memory only. --bundle FILE (repeated) serves a
// bundle made by mervalo-build-bundle beside the demo's, with a catalog entry for each of its
// scenes (labelled "Remote_" + the scene's name); --play-scene NAME makes the lobby's PLAY NOW
// open that scene instead of the demo card table.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/files.h"
#include "devserver/content_routes.h"
#include "devserver/dev_backend.h"
#include "devserver/module_publishing.h"
#include "devserver/module_routes.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

int main(int argc, char** argv) {
  std::string moduleFile, keyFile, dataDir;
  std::vector<std::string> bundleFiles;
  std::string playScene;
  bool requireUpdate = false, brokenModule = false;
  double contentDelay = 0;
  std::string entryType = devserver::kModuleEntryType, entryMethod = devserver::kModuleEntryMethod;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
      moduleFile = argv[++i];
    } else if (std::strcmp(argv[i], "--key-file") == 0 && i + 1 < argc) {
      keyFile = argv[++i];
    } else if (std::strcmp(argv[i], "--entry-type") == 0 && i + 1 < argc) {
      entryType = argv[++i];
    } else if (std::strcmp(argv[i], "--entry-method") == 0 && i + 1 < argc) {
      entryMethod = argv[++i];
    } else if (std::strcmp(argv[i], "--bundle") == 0 && i + 1 < argc) {
      bundleFiles.push_back(argv[++i]);
    } else if (std::strcmp(argv[i], "--play-scene") == 0 && i + 1 < argc) {
      playScene = argv[++i];
    } else if (std::strcmp(argv[i], "--data-dir") == 0 && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (std::strcmp(argv[i], "--require-update") == 0) {
      requireUpdate = true;
    } else if (std::strcmp(argv[i], "--broken-module") == 0) {
      brokenModule = true;
    } else if (std::strcmp(argv[i], "--content-delay") == 0 && i + 1 < argc) {
      char* end = nullptr;
      contentDelay = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(contentDelay >= 0 && contentDelay <= 60)) {
        std::cerr << "mervalo-devserver: --content-delay takes seconds from 0 to 60" << std::endl;
        return 2;
      }
    } else {
      std::cerr
          << "usage: mervalo-devserver [--module FILE [--entry-type TYPE] [--entry-method METHOD]]"
             " [--bundle FILE]... [--play-scene NAME] [--key-file FILE] [--data-dir DIR] "
             "[--require-update]"
             " [--broken-module]"
             " [--content-delay SECONDS]"
          << std::endl;
      return 2;
    }
  }
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  // Block the stop signals in every thread; main waits for them with sigsuspend.
  sigset_t stops, previous;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, &previous);
  sigdelset(&previous, SIGINT);
  sigdelset(&previous, SIGTERM);
  try {
    devserver::DevBackend backend(devserver::DevBackendOptions{{}, dataDir});
    const devserver::Server& server = backend.server();
    if (!moduleFile.empty())
      devserver::PublishCodeModule(backend, platform::ReadFileBytes(moduleFile), entryType,
                                   entryMethod);
    if (brokenModule && !moduleFile.empty())
      devserver::ModulesOf(backend.server())
          ->Put(devserver::kModulePath, "this is not the module the manifest names");
    if (requireUpdate)
      backend.state().With([](devserver::BackendState& s) {
        s.appUpdate.latestVersionCode = s.appUpdate.minSupportedVersionCode = 1000;
        s.appUpdate.latestVersionName = s.appUpdate.minSupportedVersionName = "9.0.0";
        s.appUpdate.title = "Update required";
        s.appUpdate.message = "This version is no longer supported.";
        s.appUpdate.storeUrl = "https://play.google.com/store/apps/details?id=com.mervalo.app";
      });
    std::string published;
    for (const std::string& file : bundleFiles) {
      const std::string name = file.substr(file.find_last_of('/') + 1);
      for (const std::string& scene :
           devserver::PublishBundle(backend.content(), name, platform::ReadFileBytes(file)))
        published += "content published: scene " + scene + " in " + name + "\n";
    }
    if (!playScene.empty()) devserver::PutDemoLobby(backend.content(), server.BaseUrl(), playScene);
    if (contentDelay > 0)
      devserver::DelayContent(backend.server(), backend.content(), contentDelay);
    if (!keyFile.empty())
      platform::ReplaceFileDurable(keyFile, backend.manifests().PublicKeyJson());
    std::cout << "mervalo-devserver listening on 127.0.0.1:" << server.Port() << "\n"
              << "address: " << server.BaseUrl() << "\n"
              << "CA file to trust: " << server.CaFile() << "\n"
              << "export MERVALO_HTTP_CA_FILE=" << server.CaFile() << "\n"
              << "export MERVALO_HTTP_RESOLVE=" << server.HostName() << ":" << server.Port()
              << ":127.0.0.1\n"
              << "export MERVALO_BACKEND_URL=" << server.BaseUrl() << "\n"
              << (moduleFile.empty() ? "" : "code module published: " + moduleFile + "\n")
              << published
              << (dataDir.empty() ? "" : "data file: " + backend.state().DataFile() + "\n");
    if (!keyFile.empty())
      std::cout << "manifest public key file: " << keyFile << "\n"
                << "export MERVALO_MANIFEST_PUBLIC_KEY_FILE=" << keyFile << "\n";
    std::cout << "manifest public key: " << backend.manifests().PublicKeyJson() << std::endl;
    while (!g_stop) sigsuspend(&previous);
    backend.server().Stop();
  } catch (const std::exception& e) {
    std::cerr << "mervalo-devserver: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
