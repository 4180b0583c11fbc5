#pragma once
// A browser for tests: it opens nothing and records every URL it was asked to open, in order.

#include <string>
#include <vector>

#include "platform/browser.h"

namespace platform {

class RecordingBrowser final : public Browser {
 public:
  void OpenUrl(const std::string& url) override { opened.push_back(url); }
  std::vector<std::string> opened;
};

}  // namespace platform
