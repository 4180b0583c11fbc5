// The system browser refuses text that a program could misread before it starts anything.

#include "platform/browser.h"

#include <gtest/gtest.h>

#include "platform/log.h"

namespace platform {
namespace {

TEST(Browser, RefusesWhatIsNotAnAddressWithoutStartingAProgram) {
  const struct {
    const char* url;
    const char* reason;
  } cases[] = {
      {"", "the address is empty"},
      {"--help", "the address begins with '-'"},
      {"https://a.test/\nrm", "the address has control characters"},
  };
  for (const auto& c : cases) {
    CapturingLogSink log;
    Browser::Default().OpenUrl(c.url);
    EXPECT_EQ(log.Texts(LogLevel::Warning),
              (std::vector<std::string>{std::string("[Browser] Could not open URL: ") + c.reason}));
  }
}

}  // namespace
}  // namespace platform
