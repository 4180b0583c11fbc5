// Content as production serves it: the folder mervalo-build-bundle writes, served by nginx (a
// CDN stand-in) over TLS on 127.0.0.1 under the content host name, read by the Linux content
// system: catalog, download size, bundle download with byte progress, cache check and scene load.
// The test starts and stops its own nginx; without nginx (or the bundle tool) it is skipped.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "base/files.h"
#include "bootstrap/manifest_test_support.h"
#include "devserver/tls_identity.h"
#include "platform/http.h"
#include "platform/linux/linux_content_system.h"
#include "support/engine_test_support.h"
#include "support/loopback_http.h"
#include "support/parted_http_peer.h"

// POSIX leaves this declaration to the program. Nginx hands it to posix_spawn, so that the child
// runs with the test's own environment.
extern char** environ;

namespace {

// The certificate, nginx's server_name, the host mapping and the catalog address all use this one
// name. They have to agree, as the client connects by name and not by address.
constexpr const char* kContentHost = "cdn.mervalo.example";

// Returns the first path that exists and may be executed, or an empty string, on which the test
// skips itself.
std::string FindNginx() {
  for (const char* path : {"/usr/sbin/nginx", "/usr/bin/nginx", "/usr/local/sbin/nginx"})
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// An nginx serving `root` over TLS on 127.0.0.1, each answer sent at a limited rate so that a
// bundle arrives over many frames.
class Nginx {
 public:
  // Writes the key pair and the configuration, then starts nginx. The files come first because
  // nginx reads them as it starts. The constructor does not wait for the server, so call
  // Accepting() before sending a request.
  Nginx(const std::string& binary, const std::string& dir, const std::string& root,
        const devserver::TlsIdentity& identity) {
    platform::WriteFileDurable(dir + "/server.pem", identity.ServerCertificatePem());
    platform::WriteFileDurable(dir + "/server.key", identity.ServerKeyPem());
    // This listener serves just to learn a port number, which lands in port_. It is closed before
    // nginx starts, as nginx has to bind the same port itself.
    const int probe = testsupport::ListenOnLoopback(port_);
    ::close(probe);
    const std::string conf = dir + "/nginx.conf";
    // With the daemon and the master process off, the spawned child is itself the server, so pid_
    // names the process to signal and wait for. The temporary paths lie in the test's folder, so
    // nginx needs no write access to system folders. At 256 KiB a second the 400 KiB field of the
    // lobby scene alone takes about a second and a half. The unnamed stream is destroyed at the
    // end of this statement, which puts the whole text on disk before the spawn.
    std::ofstream(conf) << "daemon off; master_process off; worker_processes 1;\n"
                        << "pid " << dir << "/nginx.pid; error_log " << dir << "/error.log;\n"
                        << "events { worker_connections 64; }\n"
                        << "http {\n  access_log off;\n"
                        << "  client_body_temp_path " << dir << "/tmp-body;\n"
                        << "  proxy_temp_path " << dir << "/tmp-proxy;\n"
                        << "  fastcgi_temp_path " << dir << "/tmp-fastcgi;\n"
                        << "  uwsgi_temp_path " << dir << "/tmp-uwsgi;\n"
                        << "  scgi_temp_path " << dir << "/tmp-scgi;\n"
                        << "  types { application/json json; }\n"
                        << "  default_type application/octet-stream;\n"
                        << "  server {\n    listen 127.0.0.1:" << port_ << " ssl;\n"
                        << "    server_name " << kContentHost << ";\n"
                        << "    ssl_certificate " << dir << "/server.pem;\n"
                        << "    ssl_certificate_key " << dir << "/server.key;\n"
                        << "    root " << root << ";\n    limit_rate 256k;\n  }\n}\n";
    std::vector<std::string> args = {binary, "-p", dir, "-c", conf, "-e", dir + "/error.log"};
    // The pointers lead into the strings of args, so args must stay unchanged until the spawn
    // returns. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number and may leave pid_ unspecified on failure. Setting -1
    // gives the other methods one value that means there is no child.
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  ~Nginx() {
    // The check matters because kill with -1 would signal every process this user may signal.
    // Waiting after the signal means that nginx is gone before the folder it works in is
    // destroyed.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  int Port() const { return port_; }
  // Waits (real time, a few seconds at most) until nginx accepts connections.
  bool Accepting() const {
    // At 300 tries with 10 ms between them this gives up after about 3 seconds. Without a child
    // the loop body does not run and the answer is false at once.
    for (int attempt = 0; attempt < 300 && pid_ > 0; ++attempt) {
      // A new socket for each try, since POSIX leaves the state of a socket unspecified after a
      // failed connect.
      int s = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(port_));
      const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(s);
      if (up) return true;
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return false;  // it exited
      std::this_thread::sleep_for(std::chrono::milliseconds(10));   // a child starting up
    }
    return false;
  }

 private:
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST(NginxCdn, CatalogBundlesCacheCheckAndByteProgressFromAStaticTlsServer) {
  const std::string nginx = FindNginx();
  if (nginx.empty())
    GTEST_SKIP() << "nginx not found: install Debian's nginx-light (scripts/setup.sh does) to "
                    "run the CDN test";
  const std::string tool = std::string(MERVALO_BINARY_DIR) + "/devserver/mervalo-build-bundle";
  if (::access(tool.c_str(), X_OK) != 0)
    GTEST_SKIP() << "mervalo-build-bundle is not built at " << tool;

  // Declared before the server and so destroyed after it, because nginx keeps its log, pid file
  // and content here.
  manifest_test::TempDir dir;
  const std::string root = dir.File("www"), content = root + "/content";
  platform::CreateDirectories(content);
  // A lobby scene with a large field, so that its bundle takes many frames at nginx's rate.
  const nlohmann::json scene = {
      {"objects", {{{"name", "CdnLobbyRoot"}, {"tag", std::string(400 * 1024, 'x')}}}}};
  platform::WriteFileDurable(dir.File("lobby.json"), scene.dump());
  // The second argument names the file that afterwards holds the tool's JSON record of the bundle.
  // The catalog below is built from that record, so size and digest are the tool's own.
  ASSERT_EQ(manifest_test::Run({tool, "--out", content + "/lobby_assets.bundle",
                                "MainScene=" + dir.File("lobby.json")},
                               dir.File("record.json")),
            0);
  nlohmann::json record = nlohmann::json::parse(platform::ReadFileBytes(dir.File("record.json")));
  record["internalId"] = "lobby_assets.bundle";  // beside the catalog
  // The entry refers to the bundle by name, and that name must match the bundle's record.
  const nlohmann::json catalog = {
      {"catalogId", "cdn"},
      {"bundles", {record}},
      {"entries", {{{"key", "MainScene"}, {"scene", true}, {"bundles", {"lobby_assets.bundle"}}}}}};
  platform::WriteFileDurable(content + "/catalog.json", catalog.dump());

  devserver::TlsIdentity identity({kContentHost});
  Nginx server(nginx, dir.Path(), root, identity);
  ASSERT_TRUE(server.Accepting()) << platform::ReadFileBytes(dir.File("error.log"));

  platform::HttpSettings settings;
  settings.caFile = identity.CaFile();
  settings.hostMappings = {{kContentHost, server.Port(), "127.0.0.1"}};
  // The setting is a process-wide pointer to a local object. The block below ends first, so the
  // engine and the content system are destroyed before the earlier pointer is put back.
  const platform::HttpSettings* previous = platform::HttpSettings::SetCurrent(&settings);
  {
    engine::testing::TestEngine t;
    engine::testing::LoopbackHttp http(t);
    // Nothing writes none.json, so the entries can come just from the catalog loaded over TLS.
    platform::LinuxContentSystem system(
        platform::LinuxContentSettings{dir.File("cache"), dir.File("none.json"), 30});
    platform::ContentSystem::Scoped scoped(system);
    // Allows 200,000 steps of 0.001 s, which is 200 seconds of engine time. Small steps give many
    // frames in which to watch the bytes arrive.
    const auto until = [&](const std::function<bool()>& done) {
      return t.RunUntil(done, 200000, 0.001);
    };

    auto loaded =
        system.LoadContentCatalog("https://" + std::string(kContentHost) + ":" +
                                  std::to_string(server.Port()) + "/content/catalog.json");
    ASSERT_TRUE(until([&] { return loaded.IsDone(); }));
    ASSERT_TRUE(loaded.Succeeded()) << loaded.Error()->message;

    const std::int64_t size = record["size"];
    auto needed = system.GetDownloadSize({"MainScene"});
    ASSERT_TRUE(until([&] { return needed.IsDone(); }));
    EXPECT_EQ(needed.Result(), size);

    auto download = system.DownloadDependencies({"MainScene"});
    // Set when a reading taken before the end lies strictly between 0 and size. A download that
    // jumped from 0 straight to size would leave it false.
    bool sawPart = false;
    ASSERT_TRUE(until([&] {
      const auto bytes = download.GetDownloadStatus().downloadedBytes;
      if (!download.IsDone() && bytes > 0 && bytes < size) sawPart = true;
      return download.IsDone();
    }));
    ASSERT_TRUE(download.Succeeded()) << download.Error()->message;
    EXPECT_TRUE(sawPart) << "the download's bytes moved only once the bundle was whole";
    EXPECT_EQ(download.PercentComplete(), 1.0f);
    EXPECT_TRUE(system.IsCached(record["sha256"], size));

    auto again = system.GetDownloadSize({"MainScene"});
    ASSERT_TRUE(until([&] { return again.IsDone(); }));
    EXPECT_EQ(again.Result(), 0);  // cached: nothing left to fetch
    auto opened = system.LoadScene("MainScene");
    ASSERT_TRUE(until([&] { return opened.IsDone(); }));
    EXPECT_TRUE(opened.Succeeded()) << opened.Error()->message;
    EXPECT_NE(engine::GameObject::Find("CdnLobbyRoot"), nullptr);
  }
  platform::HttpSettings::SetCurrent(previous);
}

}  // namespace
