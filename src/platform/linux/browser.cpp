#include "platform/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

#include "base/current_service_impl.h"
#include "base/log.h"
#include "base/text.h"

extern char** environ;

namespace platform {
template class CurrentService<Browser>;

namespace {

class XdgOpenBrowser final : public Browser {
 protected:
  void OpenUrl(const std::string& url) override {
    ReapEnded();
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int status = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (status != 0) {
      Log::Warning(std::string("[Browser] Could not open URL: ") + std::strerror(status));
      return;
    }
    children_.push_back(pid);
  }

 private:
  void ReapEnded() {
    std::vector<pid_t> running;
    for (const pid_t pid : children_)
      if (::waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
    children_ = std::move(running);
  }

  std::vector<pid_t> children_;
};

}  // namespace

bool Browser::MayOpen(std::string_view url) {
  for (const char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  const auto parts = Text::ParseAbsoluteUrl(url);
  if (!parts || !parts->hasAuthority || parts->host.empty()) return false;
  return parts->scheme == "https" || (parts->scheme == "http" && Text::IsLocalHost(parts->host));
}

void Browser::Open(const std::string& url, std::string_view logPrefix) {
  if (!MayOpen(url)) {
    Log::Warning(std::string(logPrefix) +
                 "Not opened: only https addresses (or http on this machine) are opened.");
    return;
  }
  OpenUrl(url);
}

Browser& Browser::Default() {
  static XdgOpenBrowser browser;
  return browser;
}

}  // namespace platform
