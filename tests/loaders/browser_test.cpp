// The one gate in front of the system browser: only https addresses, or http on this machine.

#include "platform/browser.h"

#include <gtest/gtest.h>

#include "base/log.h"
#include "platform/fake/recording_browser.h"

namespace platform {
namespace {

TEST(Browser, OpensOnlyHttpsOrLocalHttpAndLogsTheRestWithTheCallersPrefix) {
  const char* opened[] = {"https://mervalo.example/legal/terms.html", "HTTPS://MERVALO.EXAMPLE",
                          "http://127.0.0.1:8080/terms", "http://localhost/x",
                          "http://[::1]:9000/"};
  const char* refused[] = {"",
                           "javascript:alert(document.cookie)//",
                           "file:///etc/passwd",
                           "data:text/html,<script>alert(1)</script>",
                           "mervalo://open",
                           "//mervalo.example/x",
                           "mervalo.example/x",
                           "http://mervalo.example/terms",
                           "https:///nohost",
                           "--help",
                           " https://mervalo.example",
                           "https://mervalo.example/a b",
                           "https://a.test/\nrm"};
  RecordingBrowser browser;
  for (const char* url : opened) {
    CapturingLogSink log;
    browser.Open(url, "[Caller] ");
    EXPECT_TRUE(log.Lines().empty()) << url;
  }
  EXPECT_EQ(browser.opened, std::vector<std::string>(std::begin(opened), std::end(opened)));
  for (const char* url : refused) {
    CapturingLogSink log;
    browser.Open(url, "[Caller] ");
    EXPECT_EQ(log.Texts(LogLevel::Warning),
              (std::vector<std::string>{
                  "[Caller] Not opened: only https addresses (or http on this machine) are "
                  "opened."}))
        << url;
  }
  EXPECT_EQ(browser.opened.size(), std::size(opened));
  // The system browser goes through the same gate: nothing is started for these.
  CapturingLogSink log;
  Browser::Default().Open("--help", "[Caller] ");
  EXPECT_EQ(log.Lines().size(), 1u);
}

}  // namespace
}  // namespace platform
