// The development backend as a program: serves every REST route under the production host name on
// 127.0.0.1 until interrupted, and prints what a client needs to reach and trust it.

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "devserver/dev_backend.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
}

int main() {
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
    devserver::DevBackend backend;
    const devserver::Server& server = backend.server();
    std::cout << "mervalo-devserver listening on 127.0.0.1:" << server.Port() << "\n"
              << "address: " << server.BaseUrl() << "\n"
              << "CA file to trust: " << server.CaFile() << "\n"
              << "export MERVALO_HTTP_CA_FILE=" << server.CaFile() << "\n"
              << "export MERVALO_HTTP_RESOLVE=" << server.HostName() << ":" << server.Port()
              << ":127.0.0.1\n"
              << "export MERVALO_BACKEND_URL=" << server.BaseUrl() << std::endl;
    while (!g_stop) sigsuspend(&previous);
    backend.server().Stop();
  } catch (const std::exception& e) {
    std::cerr << "mervalo-devserver: " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
