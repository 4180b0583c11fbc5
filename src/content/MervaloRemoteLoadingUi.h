#pragma once
// The loading overlay: renders the content service's status, progress and panel visibility. The
// bar moves towards its target at a limited speed (unscaled time), never goes back while the
// download panel is shown, and snaps down otherwise; whole percents and status texts are written
// only when they change. After "Ready" the bar completes and the overlay hides (hideWhenReady).
// Controls inside the lobby's announcement marquee are never written or switched; an overlay
// whose root lies inside an inactive MervaloLocalLoadingScope stays hidden.

#include <cstdint>
#include <string>

#include "content/MervaloRemoteContentService.h"
#include "engine/component.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace Mervalo::Client::RemoteContent {

class MervaloRemoteLoadingUi final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.RemoteContent.MervaloRemoteLoadingUi";
  static constexpr const char* kMarqueeTypeName =
      "Mervalo.Client.UI.MervaloLobbyAnnouncementMarquee";
  MervaloRemoteLoadingUi();
  std::string_view TypeName() const override { return kTypeName; }

  engine::Ref<MervaloRemoteContentService> service;
  engine::Ref<engine::GameObject> loadingRoot;
  engine::Ref<engine::ui::Slider> progressSlider;
  engine::Ref<engine::ui::Text> percentText;
  engine::Ref<engine::ui::RichText> percentTmpText;
  engine::Ref<engine::ui::Text> statusText;
  engine::Ref<engine::ui::RichText> statusTmpText;
  bool hideWhenReady = true;
  bool hideOnAwake = true;
  float displayedProgressUnitsPerSecond = 0.55f;

  void SetService(MervaloRemoteContentService* newService);
  void SetVisible(bool visible);

  float DisplayedProgress() const { return displayedProgress_; }
  float TargetProgress() const { return targetProgress_; }

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Subscribe(MervaloRemoteContentService& s);
  void Unsubscribe(MervaloRemoteContentService& s);
  void HandleStatus(const std::string& message);
  void HandleProgress(float progress);
  void HandleVisibility(bool visible);
  void SetProgressTarget(float progress);
  void ApplyDisplayedProgress();
  bool IsLoadingUiReference(const engine::Component* control) const;
  bool IsOwnedByInactiveSceneButton() const;

  bool hasAppliedVisibility_ = false;
  bool lastAppliedVisibility_ = false;
  bool downloadProgressVisible_ = false;
  std::int32_t lastDisplayedPercent_ = -1;
  std::string lastStatusMessage_;
  float displayedProgress_ = 0;
  float targetProgress_ = 0;
  bool hideAfterProgressCompletes_ = false;
};

}  // namespace Mervalo::Client::RemoteContent
