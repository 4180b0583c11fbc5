/*
 * Shows one toast at a time by cloning the message template under the toast root, and fades that
 * root in and out. InitializeRuntime copies a widget's settings into static state that the static
 * methods work with, so it has to run before Show has a root and template. Show removes what is
 * still on the root, then fills, colours, sizes and places the clone. FixedUpdate moves the
 * opacity and calls Hide when a fade-out ends, while pointer events set a pause that IsPaused
 * checks for staleness.
 */
#include "login/ToastNotification.h"

#include <cmath>

#include "base/log.h"
#include "base/text.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/scene_manager.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "login/ToastNotificationMessage.h"

using engine::GameObject;
using engine::ui::CanvasGroup;
using engine::ui::Color;
using engine::ui::Image;
using engine::ui::RectTransform;
using engine::ui::TextAnchor;
using engine::ui::TextGraphic;
using engine::ui::Vector2;

namespace {

// Passes null through, so a template without some of the named children needs no extra test at the
// call.
RectTransform* RectOf(GameObject* object) {
  return object ? object->GetComponent<RectTransform>() : nullptr;
}

// The value minimumMessageTime starts with.
constexpr float kInitialMinimumMessageTime = 3;

// Gives 0 without an engine. The handle is only compared with an earlier one, to notice a scene
// change during a pointer pause.
int ActiveSceneHandle() {
  engine::Engine* engine = engine::Engine::TryCurrent();
  return engine ? engine->sceneManager().GetActiveScene().handle() : 0;
}

constexpr Color kLightText{0.26f, 0.26f, 0.26f, 1};
constexpr Color kLightBackground{1, 1, 1, 0.78f};
constexpr Color kLightTimer{0.26f, 0.26f, 0.26f, 0.39f};
constexpr Color kLightIcon{0.26f, 0.26f, 0.26f, 0.7f};

}  // namespace

// The last widget to run this becomes the root and its settings replace those of the one before.
// Later edits to the instance fields have no effect until it runs again.
void ToastNotification::InitializeRuntime() {
  messageTemplate = _messageTemplate;
  toastNotification = &gameObject();
  showTimerRender = _showTimerRender;
  darkTheme = _darkTheme;
  minimumMessageTime = _minimumMessageTime;
  margin = _margin;
  hideOnClick = _hideOnClick;
  messageScreenPosition = _messageScreenPosition;
  timerDirection = _timerDirection;
  isCanvasGroup = GetComponent<CanvasGroup>() != nullptr;
  if (RectTransform* rect = GetComponent<RectTransform>()) {
    // Anchor and pivot at the lower left corner: the offsets Show computes are positions of that
    // corner.
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 0};
  }
}

GameObject* ToastNotification::Root() { return toastNotification.get(); }
GameObject* ToastNotification::Template() { return messageTemplate.get(); }

// Puts the shared state back to its starting values and drops the references to root and template.
// Until InitializeRuntime runs again, Show only logs a warning and Hide does nothing.
void ToastNotification::ResetStatics() {
  isStoped = false;
  showTimerRender = false;
  timerDirection = TimerDirection::LeftToRight;
  messageScreenPosition = MessageScreenPosition::TopLeft;
  margin = {0, 0};
  darkTheme = false;
  minimumMessageTime = 3;
  hideOnClick = true;
  isHiding = false;
  isCanvasGroup = false;
  messageTemplate.reset();
  toastNotification.reset();
  pointerPause_ = false;
  pausedBy_.reset();
  pauseEvents_.reset();
  pauseScene_ = 0;
}

// Guards against an infinite or not-a-number setting, for which it gives 3 seconds.
float ToastNotification::DefaultMessageTime() {
  return std::isfinite(minimumMessageTime) ? minimumMessageTime : kInitialMinimumMessageTime;
}

// Asking can also end the pause. A pause set by a caller stays until the caller ends it, but a
// pointer pause lasts only while the widget that set it is active and both the event system and
// the active scene are unchanged.
bool ToastNotification::IsPaused() {
  if (!isStoped) {
    // Cleared here so that a pause a caller sets later is not mistaken for the pointer's.
    pointerPause_ = false;
    return false;
  }
  if (!pointerPause_) return true;  // set by a caller: theirs to end
  const ToastNotification* owner = pausedBy_.get();
  engine::ui::EventSystem* events = pauseEvents_.get();
  const bool holds = owner && owner->isActiveAndEnabled() && events &&
                     events == engine::ui::EventSystem::current() &&
                     ActiveSceneHandle() == pauseScene_;
  if (!holds) {
    // No exit will come for this pointer: the countdown goes on.
    isStoped = false;
    pointerPause_ = false;
    pausedBy_.reset();
    pauseEvents_.reset();
  }
  return isStoped;
}

// Gives an icon name the form of the template's child names: "sUCCESS" becomes "Success". The text
// is split by code point, so a first letter of several bytes stays whole.
std::string ToastNotification::Capitalize(const std::string& text) {
  if (text.empty()) return text;
  const std::u32string cps = engine::ui::DecodeUtf8(text);
  const std::string first = engine::ui::EncodeUtf8(cps.substr(0, 1));
  const std::string rest = engine::ui::EncodeUtf8(cps.substr(1));
  return platform::Text::ToUpperInvariant(first) + platform::Text::ToLowerInvariant(rest);
}

void ToastNotification::Show(const std::string& messageText) {
  Show(messageText, minimumMessageTime, "");
}

void ToastNotification::Show(const std::string& messageText, float timerInSeconds) {
  Show(messageText, timerInSeconds, "");
}

void ToastNotification::Show(const std::string& messageText, const std::string& iconName) {
  Show(messageText, minimumMessageTime, iconName);
}

// The other overloads end here. Each call replaces the toast on screen, and parts the template
// lacks are skipped.
void ToastNotification::Show(const std::string& messageText, float timerInSeconds,
                             const std::string& iconName) {
  GameObject* root = toastNotification.get();
  GameObject* source = messageTemplate.get();
  if (!root || !source) {
    // Nothing to show with: the toast on screen, if any, is left as it is.
    platform::Log::Warning(
        "[ToastNotification] No toast root or message template is bound; the message is not "
        "shown.");
    return;
  }
  // Cleared first, because a fade-out still running would go on and remove the new message at its
  // end.
  isHiding = false;
  Hide();
  // Infinite, not-a-number and all values from -1 down take the default time. A time of 0 is kept,
  // and so is -0.5.
  if (!std::isfinite(timerInSeconds) || timerInSeconds <= -1) timerInSeconds = DefaultMessageTime();
  GameObject* copy = engine::Instantiate(source, root);
  if (!copy) return;
  // The clone is switched on explicitly, since the template may be inactive; Hide also skips
  // inactive children, so it would not remove an inactive clone.
  copy->SetActive(true);
  copy->SetName("Message");
  auto* rootGroup = root->GetComponent<CanvasGroup>();
  // Starts the fade-in that FixedUpdate carries out; without a canvas group the toast appears at
  // full opacity.
  if (isCanvasGroup && rootGroup) rootGroup->alpha = 0;

  GameObject* textObject = copy->FindChild("Text");
  GameObject* background = copy->FindChild("Background");
  GameObject* icons = copy->FindChild("Icons");
  GameObject* timer = copy->FindChild("Timer");
  RectTransform* backgroundRect = RectOf(background);
  // The template's background sets the size of the whole toast; this value is later given to the
  // clone and the root as well.
  Vector2 s = backgroundRect ? backgroundRect->size() : Vector2{};

  auto* label = textObject ? textObject->GetComponent<TextGraphic>() : nullptr;
  if (label) {
    label->text = messageText;
    label->alignment = messageScreenPosition == MessageScreenPosition::Center
                           ? TextAnchor::MiddleCenter
                           : TextAnchor::MiddleLeft;
  }

  Image* shownIcon = nullptr;
  if (!iconName.empty() && icons) {
    // An unknown name, or a child without an Image, leaves shownIcon null, and the toast is laid
    // out as one without an icon.
    if (GameObject* icon = icons->FindChild(Capitalize(iconName))) {
      shownIcon = icon->GetComponent<Image>();
      if (shownIcon) shownIcon->SetEnabled(true);
    }
  }
  if (!shownIcon) {
    // The first icon child stands for the width of them all.
    const float iconWidth = icons && icons->childCount() > 0 && RectOf(icons->GetChild(0))
                                ? RectOf(icons->GetChild(0))->size().x
                                : 0;
    // Takes back the room kept for the icon: a 400 wide toast with 40 wide icons becomes 340 wide.
    // The label shrinks to nine tenths and is moved to its anchor.
    s.x -= 1.5f * iconWidth;
    if (backgroundRect) backgroundRect->SetSize(s);
    if (RectTransform* labelRect = RectOf(textObject)) {
      labelRect->SetSize(labelRect->size() * 0.9f);
      labelRect->anchoredPosition = {0, 0};
    }
  }

  auto* timerImage = timer ? timer->GetComponent<Image>() : nullptr;
  // Only the light theme sets colours; the dark theme keeps those of the template.
  if (!darkTheme) {
    if (label) label->color = kLightText;
    if (auto* image = background ? background->GetComponent<Image>() : nullptr) {
      image->color = kLightBackground;
    }
    if (timerImage) timerImage->color = kLightTimer;
    if (shownIcon) shownIcon->color = kLightIcon;
  }

  if (auto* message = copy->GetComponent<ToastNotificationMessage>()) {
    message->timerRectTransform = RectOf(timer);
    message->messageTime = timerInSeconds;
    // Read once for each toast, so changing timerDirection affects the next toast and not the one
    // on screen.
    message->leftToRight = timerDirection == TimerDirection::LeftToRight;
  }
  // A time of 0 has no countdown to draw, so the timer image is off even when timers are enabled.
  if (timerImage) timerImage->SetEnabled(showTimerRender && timerInSeconds != 0);

  RectTransform* rootRect = RectOf(root);
  if (rootRect) rootRect->anchoredPosition = {0, 0};
  if (RectTransform* copyRect = RectOf(copy)) copyRect->SetSize(s);
  if (!rootRect) return;
  rootRect->SetSize(s);

  const float w = s.x, h = s.y, mx = margin.x, my = margin.y;
  // Center is the starting value, which the switch leaves in place for Center and for values it
  // does not list.
  Vector2 anchor{0.5f, 0.5f};
  Vector2 offset{-w / 2, -h / 2};
  switch (messageScreenPosition) {
    case MessageScreenPosition::TopLeft:
      anchor = {0, 1}, offset = {mx, -h - my};
      break;
    case MessageScreenPosition::TopCenter:
      anchor = {0.5f, 1}, offset = {-w / 2, -h - my};
      break;
    case MessageScreenPosition::TopRight:
      // Offsets run from the anchor to the lower left corner. With a 300 x 80 toast and margins 10
      // and 20 this is (-310, -100), so the right edge lies 10 inside the parent and the top edge
      // 20 below its top.
      anchor = {1, 1}, offset = {-w - mx, -h - my};
      break;
    case MessageScreenPosition::BottomLeft:
      anchor = {0, 0}, offset = {mx, my};
      break;
    case MessageScreenPosition::BottomCenter:
      anchor = {0.5f, 0}, offset = {-w / 2, my};
      break;
    case MessageScreenPosition::BottomRight:
      anchor = {1, 0}, offset = {-w - mx, my};
      break;
    default:
      break;  // Center, and any other value
  }
  rootRect->SetAnchors(anchor);
  rootRect->anchoredPosition = offset;
}

// Removes every active child of the root except the template, at once and without a fade. It
// leaves isHiding alone, so callers reset that themselves.
void ToastNotification::Hide() {
  GameObject* root = toastNotification.get();
  if (!root) return;
  GameObject* keep = messageTemplate.get();
  // A copy of the list, so that destroying children cannot disturb the loop.
  const std::vector<GameObject*> children = root->children();
  for (GameObject* child : children) {
    if (!child->activeSelf() || child == keep) continue;
    // Switched off first so that nothing of it runs or catches the pointer until it is gone.
    child->SetActive(false);
    engine::Destroy(child);
  }
}

void ToastNotification::FixedUpdate() {
  // Only the bound root fades: a widget that an InitializeRuntime elsewhere replaced must not
  // end the current toast's fade with its own opacity.
  if (!isCanvasGroup || toastNotification.get() != &gameObject()) return;
  auto* group = GetComponent<CanvasGroup>();
  if (!group) return;
  if (isHiding) {
    // A fade-out from 1 takes 13 fixed steps at 0.08 each; the fade-in below takes about 20 at
    // 0.05.
    group->alpha = std::max(group->alpha - 0.08f, 0.0f);
    if (group->alpha < 0.01f) {
      Hide();
      // From the next step on the emptied root climbs back to full opacity; Show sets it to 0
      // again before a new fade-in.
      isHiding = false;
    }
  } else if (group->alpha < 1) {
    group->alpha = std::min(group->alpha + 0.05f, 1.0f);
  }
}

// Marks the pause as the pointer's and records the widget, event system and scene, which IsPaused
// needs to tell when no exit event can come any more.
void ToastNotification::OnPointerEnter(const engine::ui::PointerEventData&) {
  if (!_stopOnOver) return;
  isStoped = true;
  pointerPause_ = true;
  pausedBy_ = this;
  pauseEvents_ = engine::ui::EventSystem::current();
  pauseScene_ = ActiveSceneHandle();
}

void ToastNotification::OnPointerExit(const engine::ui::PointerEventData&) {
  if (!_stopOnOver) return;
  // Ends the pause whoever set it. pauseScene_ may keep its old value, as it is read only during a
  // pointer pause and each enter sets it anew.
  isStoped = false;
  pointerPause_ = false;
  pausedBy_.reset();
  pauseEvents_.reset();
}
