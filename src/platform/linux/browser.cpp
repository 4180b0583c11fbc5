#include "platform/browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <vector>

#include "platform/current_service_impl.h"
#include "platform/log.h"

extern char** environ;

namespace platform {
template class CurrentService<Browser>;

namespace {

class XdgOpenBrowser final : public Browser {
 public:
  void OpenUrl(const std::string& url) override {
    ReapEnded();
    if (const char* refusal = Refusal(url)) {
      Log::Warning(std::string("[Browser] Could not open URL: ") + refusal);
      return;
    }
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
  static const char* Refusal(const std::string& url) {
    if (url.empty()) return "the address is empty";
    if (url.front() == '-') return "the address begins with '-'";
    for (const char c : url)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
        return "the address has control characters";
    return nullptr;
  }

  void ReapEnded() {
    std::vector<pid_t> running;
    for (const pid_t pid : children_)
      if (::waitpid(pid, nullptr, WNOHANG) == 0) running.push_back(pid);
    children_ = std::move(running);
  }

  std::vector<pid_t> children_;
};

}  // namespace

Browser& Browser::Default() {
  static XdgOpenBrowser browser;
  return browser;
}

}  // namespace platform
