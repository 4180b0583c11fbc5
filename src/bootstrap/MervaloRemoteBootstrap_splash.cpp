// The splash video step of the boot: a full-screen overlay above everything, a video player
// rendering into a 1280 x 720 target, and a clean-up that runs on every way out, a stopped
// routine included.

#include "base/files.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/text.h"
#include "bootstrap/MervaloRemoteBootstrap.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input.h"
#include "engine/ui/rect_transform.h"

namespace Mervalo::Client::RemoteContent {

namespace {

// Plays one video over the whole screen and returns when it ends, fails, is skipped or reaches its
// time limit. PlaySplashVideoRoutine builds the canvas and player into a SplashOverlay held in its
// own frame, then polls once per frame, first for the preparation and then for the playback.
// Errors and skips only set splashFailed_ and splashSkipRequested_, which the loops test. Since
// the overlay's destructor does the clean-up, each co_return and the destruction of a suspended
// routine take the same path.
constexpr int kSplashSortingOrder = 32767;
constexpr int kRenderWidth = 1280;
constexpr int kRenderHeight = 720;

double RealTime() { return engine::Engine::Current().realtimeSinceStartup(); }

// Anchors at the parent's corners with a zero size delta make the rectangle follow the parent's
// size at any resolution.
void StretchOverParent(engine::ui::RectTransform& rect) {
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.anchoredPosition = {0, 0};
  rect.sizeDelta = {0, 0};
}

}  // namespace

// Everything one run of the splash makes; the destructor takes it all down again.
struct MervaloRemoteBootstrap::SplashOverlay {
  // The destructor asks this reference for the object before destroying it, since the canvas may
  // already be gone by then.
  engine::Ref<engine::GameObject> canvas;
  engine::Ref<engine::ui::RawImage> video;
  // Shared by the overlay, the player and the raw image; the destructor clears all three holds.
  std::shared_ptr<platform::RenderTarget> target;
  std::unique_ptr<platform::VideoPlayer> player;
  std::optional<engine::Event<platform::VideoPlayer&, const std::string&>::Id> errorHandler;

  // The order matters: the error handler goes first so that stopping cannot report a failure, then
  // player and image let go of the target before it is released. The player itself is freed last.
  // Members may be empty, since the routine can end before all of them are set.
  ~SplashOverlay() {
    if (player) {
      if (errorHandler) player->ErrorReceived.Remove(*errorHandler);
      player->Stop();
      player->targetTexture.reset();
    }
    if (engine::ui::RawImage* image = video.get()) {
      image->texture.reset();
      image->renderTarget.reset();
    }
    target.reset();
    if (engine::GameObject* object = canvas.get()) engine::Destroy(object);
    player.reset();
  }
};

// A blank file name switches the splash off: the routine ends before it creates any object.
std::string MervaloRemoteBootstrap::GetSplashVideoPath() const {
  if (platform::Text::IsBlank(splashVideoFileName)) return "";
  return platform::JoinPath(platform::ReadOnlyDataPath(), splashVideoFileName);
}

// Only sets the flag and logs. The routine notices it at its next check and does the teardown, so
// the player is not destroyed inside its own event.
void MervaloRemoteBootstrap::HandleSplashVideoError(platform::VideoPlayer& player,
                                                    const std::string& message) {
  (void)player;
  splashFailed_ = true;
  platform::Log::Warning("[MervaloRemoteBootstrap] Splash video failed: " + message);
}

bool MervaloRemoteBootstrap::WasSplashSkipPressed() {
  return engine::ui::Input::pointerPresent() && engine::ui::Input::pointerPressedThisFrame();
}

engine::Routine MervaloRemoteBootstrap::PlaySplashVideoRoutine() {
  const std::string path = GetSplashVideoPath();
  if (platform::Text::IsBlank(path)) co_return;

  SplashOverlay overlay;
  engine::GameObject* canvasObject = engine::GameObject::Create("SplashVideoCanvas");
  overlay.canvas = canvasObject;
  StretchOverParent(*canvasObject->AddComponent<engine::ui::RectTransform>());
  auto* canvas = canvasObject->AddComponent<engine::ui::Canvas>();
  canvas->renderMode = engine::ui::RenderMode::ScreenSpaceOverlay;
  canvas->sortingOrder = kSplashSortingOrder;
  auto* scaler = canvasObject->AddComponent<engine::ui::CanvasScaler>();
  scaler->uiScaleMode = engine::ui::ScaleMode::ScaleWithScreenSize;
  scaler->referenceResolution = {1920, 1080};
  scaler->matchWidthOrHeight = 0.5f;
  canvasObject->AddComponent<engine::ui::GraphicRaycaster>();

  // Active from the start, so the screen is black while the video is still being prepared.
  engine::GameObject* black = engine::GameObject::Create("SplashBlackScreen");
  black->SetParent(canvasObject);
  StretchOverParent(*black->AddComponent<engine::ui::RectTransform>());
  black->AddComponent<engine::ui::Image>()->color = engine::ui::Color::Black();

  engine::GameObject* videoObject = engine::GameObject::Create("SplashVideo");
  videoObject->SetParent(canvasObject);
  StretchOverParent(*videoObject->AddComponent<engine::ui::RectTransform>());
  auto* rawImage = videoObject->AddComponent<engine::ui::RawImage>();
  rawImage->color = engine::ui::Color::White();
  overlay.video = rawImage;
  // Kept hidden until the video is ready, because the white image has no render target to show
  // before that.
  videoObject->SetActive(false);

  overlay.target = std::make_shared<platform::RenderTarget>(kRenderWidth, kRenderHeight);
  overlay.player = platform::VideoPlayback::Current().CreatePlayer();
  platform::VideoPlayer& player = *overlay.player;
  player.playOnAwake = false;
  player.url = path;
  player.targetTexture = overlay.target;
  player.isLooping = false;
  player.skipOnDrop = true;
  // The handler goes through this reference and not the bare pointer, so an error arriving after
  // the bootstrap is gone is dropped.
  engine::Ref<MervaloRemoteBootstrap> self(this);
  overlay.errorHandler =
      player.ErrorReceived.Add([self](platform::VideoPlayer& source, const std::string& message) {
        if (MervaloRemoteBootstrap* boot = self.get())
          boot->HandleSplashVideoError(source, message);
      });

  // Both flags are members and may still be set from an earlier run; a leftover failure would end
  // the preparation loop at once.
  splashSkipRequested_ = false;
  splashFailed_ = false;
  co_await engine::NextFrame();

  player.Prepare();
  const double prepareStart = RealTime();
  // Ends on success, on an error or at the time-out, measured in real time. With a time-out of 5
  // and a start at 12.0, the wait stops at the first frame at or after 17.0.
  while (!player.IsPrepared() && !splashFailed_ &&
         RealTime() - prepareStart < splashPrepareTimeoutSeconds)
    co_await engine::NextFrame();
  // Also covers a video that reported an error although it is prepared. The splash is then given
  // up without playing.
  if (!player.IsPrepared() || splashFailed_) co_return;

  rawImage->renderTarget = overlay.target;
  videoObject->SetActive(true);
  player.Play();
  const double playStart = RealTime();
  while (player.IsPlaying() && !splashFailed_ && !splashSkipRequested_) {
    // The press is visible only in its own frame, so it is polled every frame and kept in the
    // flag. The loop then ends at its next condition check, one frame later.
    if (allowSplashSkip && WasSplashSkipPressed()) splashSkipRequested_ = true;
    // Zero or a negative value means no limit, and the video plays to its end.
    if (splashMaxDurationSeconds > 0 && RealTime() - playStart >= splashMaxDurationSeconds) break;
    co_await engine::NextFrame();
  }
}

}  // namespace Mervalo::Client::RemoteContent
