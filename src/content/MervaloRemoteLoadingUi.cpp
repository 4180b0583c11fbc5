/*
 * Turns the content service's status, progress and visibility events into changes on the overlay's
 * controls. The handlers mostly record a target and flags; Update then moves the displayed value
 * each frame, and ApplyDisplayedProgress writes it to the slider and percent texts. Showing and
 * hiding goes through SetVisible, which remembers what it last applied. Subscriptions follow the
 * enabled state: OnEnable adds them and reads the service's current visibility, OnDisable removes
 * them, and SetService moves them while the component is active.
 */
#include "content/MervaloRemoteLoadingUi.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "content/MervaloLocalLoadingScope.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/game_object.h"

namespace Mervalo::Client::RemoteContent {
namespace {

// Runs during static initialisation and ties each field name to its member. The strings are what
// the registry knows the fields by, so renaming a member does not change them.
[[maybe_unused]] const bool kRegistered = [] {
  using U = MervaloRemoteLoadingUi;
  engine::ComponentRegistry::Global()
      .Register<U>(U::kTypeName)
      .Field("service", &U::service)
      .Field("loadingRoot", &U::loadingRoot)
      .Field("progressSlider", &U::progressSlider)
      .Field("percentText", &U::percentText)
      .Field("percentTmpText", &U::percentTmpText)
      .Field("statusText", &U::statusText)
      .Field("statusTmpText", &U::statusTmpText)
      .Field("hideWhenReady", &U::hideWhenReady)
      .Field("hideOnAwake", &U::hideOnAwake)
      .Field("displayedProgressUnitsPerSecond", &U::displayedProgressUnitsPerSecond);
  return true;
}();

// Starts at the object itself, then climbs to the root. The type name must match exactly, and
// components no longer alive are passed over.
bool HasComponentInParentsByTypeName(const engine::GameObject* object, std::string_view name) {
  for (const engine::GameObject* o = object; o != nullptr; o = o->parent())
    for (const auto& c : o->components())
      if (c->IsAlive() && c->TypeName() == name) return true;
  return false;
}

// The tolerance is relative: around 0.5 it is 0.0000005. The tiny lower bound matters at zero,
// where a purely relative tolerance would be 0 and the strict comparison would call 0 and 0
// different.
bool Approximately(float a, float b) {
  const float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                   std::numeric_limits<float>::denorm_min() * 8);
  return std::fabs(b - a) < tolerance;
}

void SwitchActive(engine::GameObject& object, bool visible) {
  if (object.activeSelf() != visible) object.SetActive(visible);
}

}  // namespace

MervaloRemoteLoadingUi::MervaloRemoteLoadingUi() { (void)kRegistered; }

// Also serves as the null check, so callers may dereference the control after a true result.
bool MervaloRemoteLoadingUi::IsLoadingUiReference(const engine::Component* control) const {
  return control != nullptr &&
         !HasComponentInParentsByTypeName(&control->gameObject(), kMarqueeTypeName);
}

// A root without an owning scope is not held back; only an owner that is inactive hides the
// overlay.
bool MervaloRemoteLoadingUi::IsOwnedByInactiveSceneButton() const {
  engine::GameObject* root = loadingRoot.get();
  if (root == nullptr) return false;
  MervaloLocalLoadingScope* scope = MervaloLocalLoadingScope::FindOwner(root);
  return scope != nullptr && !scope->IsActive();
}

void MervaloRemoteLoadingUi::Awake() {
  if (!service) service = MervaloRemoteContentService::Instance();
  if (!loadingRoot) loadingRoot = &gameObject();
  displayedProgress_ = 0;
  targetProgress_ = 0;
  ApplyDisplayedProgress();
  if (hideOnAwake) SetVisible(false);
}

// Removing the handlers before adding them keeps repeated enabling from registering them twice.
// Events raised while disabled were missed, so the visibility is read from the service directly.
void MervaloRemoteLoadingUi::OnEnable() {
  if (!service) service = MervaloRemoteContentService::Instance();
  MervaloRemoteContentService* s = service.get();
  if (s == nullptr) return;
  Unsubscribe(*s);
  Subscribe(*s);
  downloadProgressVisible_ = s->IsDownloadProgressVisible();
  if (downloadProgressVisible_) hideAfterProgressCompletes_ = false;
  SetVisible(downloadProgressVisible_);
}

void MervaloRemoteLoadingUi::OnDisable() {
  if (auto* s = service.get()) Unsubscribe(*s);
}

// Subscriptions move only while this component is active; otherwise just the reference changes and
// OnEnable subscribes later. The old service must be released from its handlers before the
// reference is overwritten.
void MervaloRemoteLoadingUi::SetService(MervaloRemoteContentService* newService) {
  if (service.get() == newService) return;
  const bool listening = isActiveAndEnabled();
  if (listening)
    if (auto* old = service.get()) Unsubscribe(*old);
  service = newService;
  if (listening && newService != nullptr) {
    Subscribe(*newService);
    downloadProgressVisible_ = newService->IsDownloadProgressVisible();
    if (downloadProgressVisible_) hideAfterProgressCompletes_ = false;
    SetVisible(downloadProgressVisible_);
  }
}

void MervaloRemoteLoadingUi::Subscribe(MervaloRemoteContentService& s) {
  s.StatusChanged.Add(this, &MervaloRemoteLoadingUi::HandleStatus);
  s.ProgressChanged.Add(this, &MervaloRemoteLoadingUi::HandleProgress);
  s.DownloadProgressVisibilityChanged.Add(this, &MervaloRemoteLoadingUi::HandleVisibility);
}

// Has to mirror Subscribe entry by entry, or a handler would stay registered after disabling.
void MervaloRemoteLoadingUi::Unsubscribe(MervaloRemoteContentService& s) {
  s.StatusChanged.Remove(this, &MervaloRemoteLoadingUi::HandleStatus);
  s.ProgressChanged.Remove(this, &MervaloRemoteLoadingUi::HandleProgress);
  s.DownloadProgressVisibilityChanged.Remove(this, &MervaloRemoteLoadingUi::HandleVisibility);
}

void MervaloRemoteLoadingUi::SetVisible(bool visible) {
  const bool effective = visible && !IsOwnedByInactiveSceneButton();
  // Compares with the last applied value, not with the objects' real state. The first flag lets an
  // initial hide through, which would otherwise equal the default false and be skipped.
  if (hasAppliedVisibility_ && lastAppliedVisibility_ == effective) return;
  hasAppliedVisibility_ = true;
  lastAppliedVisibility_ = effective;
  engine::GameObject* root = loadingRoot.get();
  if (root != nullptr) SwitchActive(*root, effective);
  // The slider may sit outside the root, so it is switched separately, unless it is on the root
  // object that was just handled.
  if (auto* slider = progressSlider.get();
      IsLoadingUiReference(slider) && &slider->gameObject() != root)
    SwitchActive(slider->gameObject(), effective);
  const engine::Component* texts[] = {percentText.get(), percentTmpText.get(), statusText.get(),
                                      statusTmpText.get()};
  for (const engine::Component* text : texts)
    if (IsLoadingUiReference(text)) SwitchActive(text->gameObject(), effective);
}

// With 0.6 displayed and 0.4 reported, a visible download panel holds the bar at 0.6, even if the
// earlier target was higher. Without the panel the bar drops to 0.4 at once. Higher values only
// move the target and are approached in Update.
void MervaloRemoteLoadingUi::SetProgressTarget(float progress) {
  const float value = std::clamp(progress, 0.0f, 1.0f);
  if (downloadProgressVisible_ && value < displayedProgress_) {
    targetProgress_ = displayedProgress_;
    return;
  }
  targetProgress_ = value;
  if (value < displayedProgress_) {
    displayedProgress_ = value;
    ApplyDisplayedProgress();
  }
}

void MervaloRemoteLoadingUi::Update() {
  if (!Approximately(displayedProgress_, targetProgress_)) {
    // The lower bound keeps the bar moving when the configured speed is zero or negative;
    // otherwise it would never reach its target and the hide after "Ready" would not happen.
    const float speed = std::max(displayedProgressUnitsPerSecond, 0.01f);
    const float step = static_cast<float>(engine::Engine::Current().unscaledDeltaTime()) * speed;
    const float gap = targetProgress_ - displayedProgress_;
    // At speed 0.55 and a 0.02 s frame the step is 0.011. A gap of 0.005 lands exactly on the
    // target, so the bar cannot overshoot and swing back.
    displayedProgress_ =
        std::fabs(gap) <= step ? targetProgress_ : displayedProgress_ + (gap > 0 ? step : -step);
    ApplyDisplayedProgress();
  }
  // Checked after the step, so the overlay can hide in the same frame in which the bar fills. The
  // flag is cleared first, making this a one-time action per "Ready".
  if (hideAfterProgressCompletes_ && displayedProgress_ >= 0.999f) {
    hideAfterProgressCompletes_ = false;
    displayedProgress_ = 1;
    targetProgress_ = 1;
    ApplyDisplayedProgress();
    if (hideWhenReady) SetVisible(false);
  }
}

void MervaloRemoteLoadingUi::ApplyDisplayedProgress() {
  const float p = std::clamp(displayedProgress_, 0.0f, 1.0f);
  if (auto* slider = progressSlider.get(); IsLoadingUiReference(slider)) {
    slider->SetMinValue(0);
    slider->SetMaxValue(1);
    slider->SetValue(p);
  }
  const float scaled = p * 100.0f;
  // In the default rounding mode halves go to the even number, so 0.125 shows 12%. The remembered
  // percent starts at -1, which lets the first 0% be written; the slider above is updated on every
  // call regardless.
  const auto percent = static_cast<std::int32_t>(std::nearbyint(scaled));
  if (percent == lastDisplayedPercent_) return;
  lastDisplayedPercent_ = percent;
  const std::string text = std::to_string(percent) + "%";
  if (auto* t = percentText.get(); IsLoadingUiReference(t)) t->text = text;
  if (auto* t = percentTmpText.get(); IsLoadingUiReference(t)) t->text = text;
}

// Showing the panel again cancels a hide still pending from an earlier "Ready", which would
// otherwise close it during the new download.
void MervaloRemoteLoadingUi::HandleVisibility(bool visible) {
  downloadProgressVisible_ = visible;
  if (visible) hideAfterProgressCompletes_ = false;
  SetVisible(visible);
}

void MervaloRemoteLoadingUi::HandleProgress(float progress) {
  if (IsOwnedByInactiveSceneButton()) {
    SetVisible(false);
    return;
  }
  SetProgressTarget(progress);
  // Repeated on each report because the owning scope may have become active since the last one;
  // the overlay then appears without a new visibility event.
  SetVisible(downloadProgressVisible_);
}

void MervaloRemoteLoadingUi::HandleStatus(const std::string& message) {
  if (IsOwnedByInactiveSceneButton()) {
    SetVisible(false);
    return;
  }
  // A signal rather than a text to show: it fills the bar and leaves the hiding to Update, so the
  // last status stays readable meanwhile. The literal must match the service's message exactly.
  if (message == "Ready") {
    SetProgressTarget(1);
    hideAfterProgressCompletes_ = true;
    return;
  }
  if (message == lastStatusMessage_) return;
  lastStatusMessage_ = message;
  if (auto* t = statusText.get(); IsLoadingUiReference(t)) t->text = message;
  if (auto* t = statusTmpText.get(); IsLoadingUiReference(t)) t->text = message;
}

}  // namespace Mervalo::Client::RemoteContent
