#pragma once
// The toast widget: one short message at a time over the screen. Show copies the message template
// under the toast root, places it at one of seven screen positions, shows an optional icon and a
// countdown bar, and the toast ends when its time is up, when it is clicked (HideOnClick, wired
// by the template) or when someone calls Hide. All state is static so that any caller shows and
// hides toasts without a reference to the widget; the last InitializeRuntime binds the root and
// template (held weakly: a Show without both logs a warning and does nothing).
// With a CanvasGroup on the root, toasts fade in (+0.05 opacity per fixed step) and out (-0.08);
// without one they show at full opacity and vanish at once. A pause by pointer (isStoped set by
// pointer enter) ends when the pointer leaves, when the paused root or the event system that
// reported the pointer goes, or when the active scene changes. A toast that expires hides only
// itself when it sits under an earlier root. A duration that is not a finite number counts as
// the default duration. Main thread only.

#include <cstdint>
#include <string>

#include "engine/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_types.h"

enum class MessageScreenPosition : std::int32_t {
  TopLeft = 0,
  TopCenter = 1,
  TopRight = 2,
  Center = 3,
  BottomLeft = 4,
  BottomCenter = 5,
  BottomRight = 6
};

enum class TimerDirection : std::int32_t { LeftToRight = 0, RightToLeft = 1 };

class ToastNotification final : public engine::Component,
                                public engine::ui::PointerEnterHandler,
                                public engine::ui::PointerExitHandler {
 public:
  std::string_view TypeName() const override { return "ToastNotification"; }
  std::unique_ptr<engine::Component> Clone() const override {
    return std::make_unique<ToastNotification>(*this);
  }

  // Instance settings; they take effect through InitializeRuntime.
  engine::Ref<engine::GameObject> _messageTemplate;
  bool _showTimerRender = true;
  bool _darkTheme = true;
  float _minimumMessageTime = 3;
  engine::ui::Vector2 _margin{20, 20};
  bool _stopOnOver = true;
  bool _hideOnClick = true;
  MessageScreenPosition _messageScreenPosition = MessageScreenPosition::TopRight;
  TimerDirection _timerDirection = TimerDirection::LeftToRight;

  // Shared settings and state. Callers may change them before Show.
  static inline bool isStoped = false;
  static inline bool showTimerRender = false;
  static inline TimerDirection timerDirection = TimerDirection::LeftToRight;
  static inline MessageScreenPosition messageScreenPosition = MessageScreenPosition::TopLeft;
  static inline engine::ui::Vector2 margin{0, 0};
  static inline bool darkTheme = false;
  static inline float minimumMessageTime = 3;
  static inline bool hideOnClick = true;
  static inline bool isHiding = false;
  static inline bool isCanvasGroup = false;

  // Binds this object as the toast root and copies the instance settings into the statics.
  void InitializeRuntime();

  // timerInSeconds: > 0 seconds; 0 until hidden; -1 or less minimumMessageTime.
  // iconName: "" none; else the icon's name in any letter case.
  static void Show(const std::string& messageText);
  static void Show(const std::string& messageText, float timerInSeconds);
  static void Show(const std::string& messageText, const std::string& iconName);
  static void Show(const std::string& messageText, float timerInSeconds,
                   const std::string& iconName);
  // Destroys every active child of the root except the bound template.
  static void Hide();

  // The root and template in use (none before InitializeRuntime).
  static engine::GameObject* Root();
  static engine::GameObject* Template();
  // Whether shown toasts stand still: isStoped, after ending a pointer pause that no longer holds.
  static bool IsPaused();
  // minimumMessageTime, or the initial 3 s when it is not a finite number.
  static float DefaultMessageTime();
  // Back to the values before the first InitializeRuntime (for tests).
  static void ResetStatics();

  void OnPointerEnter(const engine::ui::PointerEventData& data) override;
  void OnPointerExit(const engine::ui::PointerEventData& data) override;

 protected:
  void Awake() override { InitializeRuntime(); }
  void FixedUpdate() override;

 private:
  static std::string Capitalize(const std::string& text);

  static inline engine::Ref<engine::GameObject> messageTemplate;
  static inline engine::Ref<engine::GameObject> toastNotification;
  // The pointer pause: who set it, through which event system, in which active scene.
  static inline bool pointerPause_ = false;
  static inline engine::Ref<ToastNotification> pausedBy_;
  static inline engine::Ref<engine::ui::EventSystem> pauseEvents_;
  static inline int pauseScene_ = 0;
};
