// The splash step on the fake video: how long it lasts under each setting, skip taps, errors,
// and that every way out leaves no overlay and no player behind.

#include <algorithm>
#include <cmath>

#include "boot/boot_test_support.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input.h"

namespace boottest {
namespace {

using platform::LogLevel;

class SplashTest : public BootFixture {
 protected:
  // Finds the overlay by its object name, so renaming the canvas in the boot component would make
  // the negative checks pass without testing anything.
  bool OverlayExists() const { return engine::GameObject::Find("SplashVideoCanvas") != nullptr; }

  // Seconds from the boot's start until the overlay is gone, in frames of 0.1 s.
  double SplashSeconds(const std::function<void(MervaloRemoteBootstrap&)>& setup) {
    // The defaults are set before the caller's setup, which can therefore override them. The
    // configuration step is off because this fixture installs no HTTP client.
    auto* boot = MakeBoot([&](MervaloRemoteBootstrap& b) {
      b.playSplashVideo = true;
      b.loadRemoteCatalogFromConfig = false;
      setup(b);
    });
    t.Step(0.1);
    const double start = t.engine().realtimeSinceStartup();
    EXPECT_TRUE(t.RunUntil([&] { return !OverlayExists(); }, 1000, 0.1));
    const double seconds = t.engine().realtimeSinceStartup() - start;
    EXPECT_TRUE(t.RunUntil([&] { return !boot->IsBooting(); }, 100, 0.1));
    // Checked after every measured splash: however it ended, its player must have been released.
    EXPECT_TRUE(video.live.empty());
    engine::Destroy(&boot->gameObject());
    t.StepFrames(3);
    return seconds;
  }
};

// The expected time is preparation plus playback, with playback cut at a limit above 0, plus about
// 0.2 s for the frames around it. The slow row gives 2 + 3 + 0.2 = 5.2. A limit of 0 or below
// means no limit, whereas a prepare time-out of 0 means no waiting at all.
TEST_F(SplashTest, LastsAsLongAsTheVideoTheLimitsAndTheTimeOutAllow) {
  struct Case {
    const char* name;
    double duration, prepare;
    bool neverPrepares;
    float prepareTimeout, maxDuration;
    double expected;
  } cases[] = {
      {"30 s video cut at the 10 s default", 30, 0, false, 5, 10, 10.2},
      {"3 s video plays to its end", 3, 0, false, 5, 10, 3.2},
      {"no limit (0) lets a 30 s video end", 30, 0, false, 5, 0, 30.2},
      {"no limit (-1) lets a 12 s video end", 12, 0, false, 5, -1, 12.2},
      {"never ready: ends at the 5 s time-out", 3, 0, true, 5, 10, 5.1},
      {"slow to prepare (2 s) then plays 3 s", 3, 2, false, 5, 10, 5.2},
      {"prepare time-out 0 ends at once", 3, 1, false, 0, 10, 0.1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    video.durationSeconds = c.duration;
    video.prepareSeconds = c.prepare;
    video.neverPrepares = c.neverPrepares;
    const double seconds = SplashSeconds([&](MervaloRemoteBootstrap& b) {
      b.splashPrepareTimeoutSeconds = c.prepareTimeout;
      b.splashMaxDurationSeconds = c.maxDuration;
    });
    // The tolerance is two and a half frames of 0.1 s, small enough to keep the rows' different
    // endings apart.
    EXPECT_NEAR(seconds, c.expected, 0.25);
  }
}

TEST_F(SplashTest, BlankFileNameMakesNoOverlay) {
  auto* boot = MakeBoot([](MervaloRemoteBootstrap& b) {
    b.playSplashVideo = true;
    b.loadRemoteCatalogFromConfig = false;
    b.splashVideoFileName = "  ";
  });
  t.Step();
  EXPECT_FALSE(OverlayExists());
  EXPECT_FALSE(boot->IsBooting());
  // Counts players ever made, so it also rules out one that was created and released within the
  // frame.
  EXPECT_EQ(video.created, 0);
}

TEST_F(SplashTest, AnErrorEndsTheSplashWithItsWarning) {
  video.errorMessage = "Cannot open video file.";
  const double seconds = SplashSeconds([](MervaloRemoteBootstrap&) {});
  // Three frames at most: the error has to end the splash at once, without waiting for the prepare
  // time-out.
  EXPECT_LT(seconds, 0.35);
  EXPECT_TRUE(Logged(LogLevel::Warning,
                     "[MervaloRemoteBootstrap] Splash video failed: Cannot open video file."));
}

TEST_F(SplashTest, AnErrorDuringPlaybackEndsIt) {
  video.durationSeconds = 30;
  video.playbackErrorAfterSeconds = 2;
  // The video lasts 30 s and the default limit is 10 s, so an end near 2 s can only come from the
  // playback error.
  EXPECT_NEAR(SplashSeconds([](MervaloRemoteBootstrap&) {}), 2.2, 0.25);
  EXPECT_TRUE(
      Logged(LogLevel::Warning, "[MervaloRemoteBootstrap] Splash video failed: playback failed"));
}

TEST_F(SplashTest, TapsSkipOnlyWhenAllowed) {
  // Pointer state is static, so a press left by another test could count as a skip here.
  engine::ui::Input::Reset();
  engine::GameObject::Create("EventSystem")->AddComponent<engine::ui::EventSystem>();
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    // Long enough that the splash cannot end by itself before the check, which comes about 1.3 s
    // in.
    video.durationSeconds = 6;
    auto* boot = MakeBoot([&](MervaloRemoteBootstrap& b) {
      b.playSplashVideo = true;
      b.loadRemoteCatalogFromConfig = false;
      b.allowSplashSkip = allowed;
    });
    t.StepFrames(10, 0.1);  // playing by now
    ASSERT_TRUE(OverlayExists());
    engine::ui::Input::QueuePointer({engine::ui::PointerAction::Kind::Move, {10, 10}});
    t.Step(0.1);
    engine::ui::Input::QueuePointer({engine::ui::PointerAction::Kind::Down, {10, 10}});
    t.Step(0.1);  // the press is seen in this frame
    t.Step(0.1);  // and takes effect in the next
    EXPECT_EQ(OverlayExists(), !allowed);
    EXPECT_EQ(boot->splashSkipRequested(), allowed);
    ASSERT_TRUE(t.RunUntil([&] { return !boot->IsBooting(); }, 200, 0.1));
    // Releases the pointer, so that the next round's press is a new one and not the old one still
    // held.
    engine::ui::Input::QueuePointer({engine::ui::PointerAction::Kind::Up, {10, 10}});
    engine::Destroy(&boot->gameObject());
    t.Step();
  }
}

TEST_F(SplashTest, RetryDoesNothingWhileTheBootRuns) {
  video.durationSeconds = 3;
  engine::GameObject* retry = engine::GameObject::Create("Retry");
  engine::DontDestroyOnLoad(retry);  // the lobby replaces the scene
  auto* button = retry->AddComponent<engine::ui::Button>();
  auto* boot = MakeBoot([&](MervaloRemoteBootstrap& b) {
    b.playSplashVideo = true;
    b.loadRemoteCatalogFromConfig = false;
    b.retryButton = button;
  });
  auto* service = boot->gameObject().GetComponent<MervaloRemoteContentService>();
  t.StepFrames(5, 0.1);
  ASSERT_TRUE(OverlayExists());
  button->onClick.Invoke();
  t.Step(0.1);
  EXPECT_FALSE(service->IsBusy());
  EXPECT_TRUE(statuses.empty());  // no lobby before the boot has applied anything

  // The boot opens the lobby itself once; after it ended, Retry opens it again.
  ASSERT_TRUE(t.RunUntil([&] { return !boot->IsBooting() && !service->IsBusy(); }, 200, 0.1));
  const auto opens = [&] {
    return std::count(statuses.begin(), statuses.end(), "Preparing content...");
  };
  EXPECT_GT(opens(), 0);
  const auto afterBoot = opens();
  button->onClick.Invoke();
  // No frame runs between the press and this check, so Retry has to report its first status during
  // the click itself.
  EXPECT_GT(opens(), afterBoot);
}

TEST_F(SplashTest, DestroyingTheBootMidSplashLeavesNothingBehind) {
  video.durationSeconds = 30;
  auto* boot = MakeBoot([](MervaloRemoteBootstrap& b) {
    b.playSplashVideo = true;
    b.loadRemoteCatalogFromConfig = false;
  });
  t.StepFrames(5, 0.1);
  ASSERT_TRUE(OverlayExists());
  ASSERT_EQ(video.live.size(), 1u);
  // The routine is stopped about half a second into the splash and never reaches its normal end,
  // so the clean-up must also happen on destruction.
  engine::Destroy(&boot->gameObject());
  t.StepFrames(2);
  EXPECT_FALSE(OverlayExists());
  EXPECT_TRUE(video.live.empty());
}

}  // namespace
}  // namespace boottest
