// Avatar downloads from a local HTTPS server, through the real client pumped by the engine.

#include <gtest/gtest.h>

#include "base/errors.h"
#include "devserver/server.h"
#include "game_services/MervaloAvatarUtility.h"
#include "support/engine_test_support.h"
#include "support/parted_http_peer.h"
#include "support/ui_png_writer.h"

namespace Mervalo::Client::UI {
namespace {

using platform::Sprite;

std::string AsText(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// The code under test finds its settings and client through static SetCurrent slots, so the
// fixture installs its own and keeps the previous ones. Members are built in declaration order:
// server supplies settings, and settings are current before http is made.
class AvatarDownloadTest : public ::testing::Test {
 protected:
  AvatarDownloadTest()
      : settings(server.ClientSettings()),
        previousSettings(platform::HttpSettings::SetCurrent(&settings)),
        http(t.clock()),
        previousClient(platform::HttpClient::SetCurrent(&http)) {
    // The engine runs this hook, which moves transfers on; that is how RunUntil and Step get to
    // see a download complete.
    pump = t.engine().AddPump([this] {
      http.Pump();
      http.Wait(1);
    });
    const auto png = testsupport::MakePng(2, 1, {255, 0, 0, 255, 0, 0, 255, 255});  // red, blue
    server.Route("GET", "/avatar.png", [png](const devserver::Request&) {
      return devserver::Response{200, AsText(png), {{"Content-Type", "image/png"}}};
    });
    server.Route("GET", "/garbage", [](const devserver::Request&) {
      return devserver::Response{200, "not an image at all", {{"Content-Type", "image/png"}}};
    });
    server.Route("GET", "/huge.png", [](const devserver::Request&) {
      return devserver::Response{
          200, AsText(testsupport::PngHeaderOnly(20000, 20000)), {{"Content-Type", "image/png"}}};
    });
  }
  // The body runs before the members are destroyed, so both slots let go of settings and http
  // while these still exist.
  ~AvatarDownloadTest() override {
    platform::HttpClient::SetCurrent(previousClient);
    platform::HttpSettings::SetCurrent(previousSettings);
  }

  // Returns the task whether it succeeded or failed. The wait is checked with EXPECT because
  // ASSERT can't be used in a function that returns a value; callers judge the outcome.
  engine::Task<std::shared_ptr<Sprite>> Download(const std::string& path) {
    auto task = MervaloAvatarUtility::DownloadSpriteAsync(server.BaseUrl() + path);
    EXPECT_TRUE(t.RunUntil([&] { return task.IsCompleted(); }, 20000, 0.001));
    return task;
  }

  engine::testing::TestEngine t;
  devserver::Server server;
  platform::HttpSettings settings;
  const platform::HttpSettings* previousSettings;
  platform::CurlHttpClient http;
  platform::HttpClient* previousClient;
  // Declared last and so destroyed first, while http and the engine are still there.
  engine::HookRegistration pump;
};

TEST_F(AvatarDownloadTest, APngBecomesASprite) {
  auto task = Download("/avatar.png");
  const std::shared_ptr<Sprite> sprite = task.Result();
  ASSERT_TRUE(sprite);
  EXPECT_EQ(sprite->GetTexture()->Width(), 2);
  EXPECT_EQ(sprite->GetTexture()->GetPixel(1, 0), (platform::Color32{0, 0, 255, 255}));
  EXPECT_EQ(sprite->PivotX(), 0.5f);
  EXPECT_EQ(sprite->PixelsPerUnit(), 100.0f);
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].method, "GET");
}

TEST_F(AvatarDownloadTest, A404FailsWithTheClientsErrorText) {
  auto task = Download("/missing.png");
  ASSERT_TRUE(task.IsFaulted());
  try {
    (void)task.Result();
    FAIL();
  } catch (const platform::InvalidOperationError& e) {
    EXPECT_EQ(std::string(e.what()), "HTTP/1.1 404 Not Found");
  }
}

TEST_F(AvatarDownloadTest, GarbageAndOversizedImagesGiveNoSprite) {
  EXPECT_EQ(Download("/garbage").Result(), nullptr);
  // The header claims 20000 x 20000: refused from the header, nothing decoded.
  EXPECT_EQ(Download("/huge.png").Result(), nullptr);
}

TEST_F(AvatarDownloadTest, AServerThatSendsNothingFailsAfterThirtySeconds) {
  server.SetScript("GET", "/avatar.png", devserver::Script::Stall());
  auto task = MervaloAvatarUtility::DownloadSpriteAsync(server.BaseUrl() + "/avatar.png");
  // Time may be stepped only once the request has arrived, or the connect limit would end the task
  // first. Then 16 + 13.5 = 29.5 s leaves it open, and 0.5 s more makes 30 s.
  ASSERT_TRUE(t.RunUntil([&] { return server.RequestCount() == 1; }, 20000, 0));
  t.Step(16);  // connected: the 15 s connect limit no longer applies
  t.Step(13.5);
  EXPECT_FALSE(task.IsCompleted());
  t.Step(0.5);
  ASSERT_TRUE(task.IsFaulted());
  try {
    (void)task.Result();
    ADD_FAILURE() << "no exception";
  } catch (const platform::InvalidOperationError& e) {
    EXPECT_STREQ(e.what(), "Request timeout");
  }
}

// Turns the outcome into text, so one comparison checks both that the task threw and what it said.
// Another exception type escapes and fails the test.
std::string ErrorOf(const engine::Task<std::shared_ptr<Sprite>>& task) {
  try {
    (void)task.Result();
  } catch (const platform::InvalidOperationError& e) {
    return e.what();
  }
  return "no exception";
}

TEST_F(AvatarDownloadTest, AnswersAboveEightMebibytesAreRefused) {
  server.Route("GET", "/big.png", [](const devserver::Request&) {
    // 8 << 20 is 8388608, so the body has 8388609 bytes, one over the limit; status 200 doesn't
    // help it.
    return devserver::Response{
        200, std::string((8 << 20) + 1, 'x'), {{"Content-Type", "image/png"}}};
  });
  auto task = Download("/big.png");
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_EQ(ErrorOf(task), "Response too large");
}

TEST_F(AvatarDownloadTest, ATrickleThatNeverStallsStillEndsAfterFortyFiveSeconds) {
  testsupport::PartedHttpPeer peer({"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n1", "2", "3"});
  auto task = MervaloAvatarUtility::DownloadSpriteAsync(peer.Url() + "avatar.png");
  ASSERT_TRUE(t.RunUntil([&] { return peer.Stage() == 1; }, 20000, 0));
  // Two rounds of 20 s make 40 s, each ended by a byte that restarts the stall count. The stage
  // check and the extra frames let the client take in that byte before time moves on.
  for (int part = 1; part <= 2; ++part) {
    t.Step(20);  // 20 s without a byte: the 30 s stall limit is not reached
    peer.Release(part);
    ASSERT_TRUE(t.RunUntil([&] { return peer.Stage() == part + 1; }, 20000, 0));
    t.StepFrames(3, 0);
  }
  EXPECT_FALSE(task.IsCompleted());
  t.Step(4.5);  // 44.5 s in all
  EXPECT_FALSE(task.IsCompleted());
  t.Step(0.5);
  ASSERT_TRUE(task.IsFaulted());
  EXPECT_EQ(ErrorOf(task), "Request timeout");
}

TEST_F(AvatarDownloadTest, OnlyHttpAndHttpsAreSent) {
  // The engine isn't stepped between call and check, so a refused address has to come back as an
  // already failed task. The zero counts below show that nothing was queued or sent.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "not a url", ""}) {
    auto task = MervaloAvatarUtility::DownloadSpriteAsync(url);
    ASSERT_TRUE(task.IsFaulted()) << url;
    EXPECT_THROW((void)task.Result(), platform::InvalidOperationError);
  }
  EXPECT_EQ(http.InFlight(), 0u);
  EXPECT_EQ(server.RequestCount(), 0u);
}

}  // namespace
}  // namespace Mervalo::Client::UI
