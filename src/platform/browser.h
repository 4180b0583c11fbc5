#pragma once
// Opening a URL in the system browser.
//
// The Linux browser runs "xdg-open" with the URL as its only argument through posix_spawnp,
// never through a shell, so nothing in the URL is interpreted; it does not wait for the program
// (children that ended are reaped at the next call). It refuses blank text, text with control
// characters and text beginning with "-" (which a program could take for an option), and logs a
// failure as a warning "[Browser] Could not open URL: " followed by the reason; the URL itself is
// never logged. Callers decide which addresses they open. Tests install a RecordingBrowser.
// Main thread only.

#include <string>

#include "platform/current_service.h"

namespace platform {

class Browser : public CurrentService<Browser> {
 public:
  virtual ~Browser() = default;
  virtual void OpenUrl(const std::string& url) = 0;

  static Browser& Default();
};

}  // namespace platform
