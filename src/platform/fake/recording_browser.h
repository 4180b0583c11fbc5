#pragma once
// A browser for tests: it opens nothing and records every URL that Open() let through, in order.

#include <string>
#include <vector>

#include "platform/browser.h"

namespace platform {

class RecordingBrowser final : public Browser {
 public:
  std::vector<std::string> opened;

 protected:
  void OpenUrl(const std::string& url) override { opened.push_back(url); }
};

}  // namespace platform
