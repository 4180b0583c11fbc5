// The login flow's status text (persistent and temporary) and its toast widget.

#include <algorithm>
#include <string>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/resources.h"
#include "login/MervaloLoginFlow.h"

namespace Mervalo::Client::Auth {

// Remembers the message as the one to return to when a temporary status ends. ApplyStatusText
// alone leaves that memory untouched.
void MervaloLoginFlow::SetStatus(const std::string& message) {
  persistentStatusMessage_ = message;
  ApplyStatusText(message);
}

void MervaloLoginFlow::ApplyStatusText(const std::string& message) {
  platform::Log::Info("[MervaloLoginFlow] " + message);
  engine::ui::TextGraphic* label = socketStatusLabel.get();
  // When both fields name the same label, the lobby summary owns it and status text must not
  // overwrite it. The message has been logged by then in any case.
  if (label == nullptr || label == lobbySummaryLabel.get()) return;
  // Compares with the text last written here, not with the label's content, so other code writing
  // to this label would go unnoticed.
  if (message == lastAppliedStatusText_) return;
  lastAppliedStatusText_ = message;
  label->text = message;
}

void MervaloLoginFlow::ShowTemporaryStatus(const std::string& message, double durationSeconds) {
  // An inactive component gets no timer: the text is applied directly and stays until the next
  // status replaces it.
  if (!isActiveAndEnabled()) {
    ApplyStatusText(message);
    return;
  }
  // Without this stop, the older routine would end the newer message early. A 3-second message
  // followed by another after 2 seconds would restore the persistent text 1 second into the second
  // one.
  if (transientStatusRoutine_) StopRoutine(transientStatusRoutine_);
  transientStatusRoutine_ = StartRoutine(ShowTemporaryStatusRoutine(message, durationSeconds));
}

engine::Routine MervaloLoginFlow::ShowTemporaryStatusRoutine(std::string message,
                                                             double durationSeconds) {
  ApplyStatusText(message);
  // Shows the message for at least half a second: 0.1 becomes 0.5, while 2 stays 2.
  co_await engine::WaitSeconds(std::max(0.5, durationSeconds));
  // The handle is cleared as the routine finishes, so a later message does not try to stop a
  // routine that has ended.
  transientStatusRoutine_ = {};
  // The persistent text is read now and not at the start, so a SetStatus made during the wait is
  // what remains.
  ApplyStatusText(persistentStatusMessage_);
}

void MervaloLoginFlow::HandleFacebookComingSoon() {
  if (!EnsureToastNotificationReady()) {
    ShowTemporaryStatus(FacebookComingSoonMessage, ToastDurationSeconds);
    return;
  }
  // Set on each call because a toast widget found in the scene is used as it is;
  // EnsureToastNotificationReady configures just the one it creates.
  ToastNotification::messageScreenPosition = MessageScreenPosition::BottomCenter;
  ToastNotification::margin = {0, 42};
  ToastNotification::darkTheme = true;
  ToastNotification::hideOnClick = true;
  ToastNotification::minimumMessageTime = ToastDurationSeconds;
  ToastNotification::showTimerRender = false;
  ToastNotification::Show(FacebookComingSoonMessage, ToastDurationSeconds, "info");
}

// Tries the remembered widget, then one already in the scene, then builds its own. The first
// widget found decides the result: without a template it yields false, and the caller falls back
// to the status text.
bool MervaloLoginFlow::EnsureToastNotificationReady() {
  // A widget without its template shows nothing, so it never counts as ready.
  if (ToastNotification* known = runtimeToastNotification_.get())
    return static_cast<bool>(known->_messageTemplate);
  if (ToastNotification* existing = engine::FindFirstObjectByType<ToastNotification>()) {
    runtimeToastNotification_ = existing;
    return static_cast<bool>(existing->_messageTemplate);
  }
  // The template is kept after the first successful load; after a failed one it stays empty, so
  // the next call tries again.
  if (!toastMessageTemplate_)
    toastMessageTemplate_ = engine::ui::Resources::Load(ToastTemplateResourcePath);
  if (!toastMessageTemplate_) {
    platform::Log::Warning(
        "[MervaloLoginFlow] Loading the toast template from the built-in resources failed.");
    return false;
  }
  engine::ui::Canvas* canvas = nullptr;
  const auto canvases = engine::FindObjectsByType<engine::ui::Canvas>(true);
  for (engine::ui::Canvas* c : canvases)
    if (c->isRootCanvas()) {
      canvas = c;
      break;
    }
  // A root canvas is preferred; a nested one is accepted if no root exists.
  if (canvas == nullptr && !canvases.empty()) canvas = canvases.front();
  if (canvas == nullptr) {
    platform::Log::Warning("[MervaloLoginFlow] No canvas was found for toast notifications.");
    return false;
  }
  engine::GameObject* holder = engine::GameObject::Create("__ToastNotificationMessage__");
  holder->AddComponent<engine::ui::RectTransform>();
  holder->AddComponent<engine::ui::CanvasGroup>();
  ToastNotification* toast = holder->AddComponent<ToastNotification>();
  holder->SetParent(&canvas->gameObject());
  holder->SetAsLastSibling();
  runtimeToastNotification_ = toast;
  toast->_messageTemplate = toastMessageTemplate_;
  toast->_showTimerRender = false;
  toast->_darkTheme = true;
  toast->_minimumMessageTime = ToastDurationSeconds;
  toast->_margin = {0, 42};
  toast->_stopOnOver = false;
  toast->_hideOnClick = true;
  toast->_messageScreenPosition = MessageScreenPosition::BottomCenter;
  toast->_timerDirection = TimerDirection::LeftToRight;
  // Comes after the parent, the template and the options are set, so initialization sees the
  // finished configuration.
  toast->InitializeRuntime();
  return true;
}

}  // namespace Mervalo::Client::Auth
