#pragma once
// Opening a URL in the system browser.
//
// Every caller goes through Open(): it opens only an absolute https URL, or an http URL whose
// host is this machine (platform::Text::IsLocalHost), written without spaces or control
// characters. Anything else ("javascript:", "file:", "data:", other schemes, no scheme) is not
// opened and is logged as a warning with the caller's prefix:
//   "<prefix>Not opened: only https addresses (or http on this machine) are opened."
// The URL itself is never logged.
//
// The Linux browser runs "xdg-open" with the URL as its only argument through posix_spawnp,
// never through a shell, so nothing in the URL is interpreted; it does not wait for the program
// (children that ended are reaped at the next call), and logs a failure to start it as a warning
// "[Browser] Could not open URL: " followed by the reason. Tests install a RecordingBrowser.
// Main thread only.

#include <string>
#include <string_view>

#include "base/current_service.h"

namespace platform {

class Browser : public CurrentService<Browser> {
 public:
  virtual ~Browser() = default;

  // Opens `url` when the rule above allows it; `logPrefix` names the caller, e.g. "[Gate] ".
  void Open(const std::string& url, std::string_view logPrefix);
  static bool MayOpen(std::string_view url);

  static Browser& Default();

 protected:
  // Hands an allowed URL to the system.
  virtual void OpenUrl(const std::string& url) = 0;
};

}  // namespace platform
