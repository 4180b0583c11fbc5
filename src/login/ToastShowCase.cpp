#include "login/ToastShowCase.h"

#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"
#include "engine/ui/input.h"
#include "login/ToastNotification.h"
#include "login/ToastNotificationMessage.h"

ShowCase::ShowCase() {
  OnMessage("ShowMessageDefault", &ShowCase::ShowMessageDefault);
  OnMessage("ShowMessageWhitoutIcon", &ShowCase::ShowMessageWhitoutIcon);
  OnMessage("ShowMessageWithoutTimer", &ShowCase::ShowMessageWithoutTimer);
  OnMessage("ShowMessageNewSetup", &ShowCase::ShowMessageNewSetup);
  OnMessage("ShowCenterMsg", &ShowCase::ShowCenterMsg);
  OnMessage("LeftBottomAndDark", &ShowCase::LeftBottomAndDark);
  OnMessage("BackToHome", &ShowCase::BackToHome);
  OnMessage("GoToCustom", &ShowCase::GoToCustom);
}

void ShowCase::Update() {
  using engine::ui::Input;
  using engine::ui::KeyCode;
  if (Input::GetKeyDown(KeyCode::V)) {
    ToastNotification::Show(
        "Yeah, a simple Key can display a message. And this message doens't have a \"timer\" "
        "display render",
        10);
  }
  if (Input::GetKeyDown(KeyCode::Z)) ToastNotification::Hide();
}

void ShowCase::ShowMessageDefault() {
  ToastNotification::Show("Hey there! How do you like this message? Pretty cool, huh?", 3,
                          "success");
}

void ShowCase::ShowMessageWhitoutIcon() {
  ToastNotification::Show("You don't have to use the icons if you don't want to");
}

void ShowCase::ShowMessageWithoutTimer() {
  ToastNotification::Show(
      "If the timer hits zero, this message will be infinite... click to close it or press Z key",
      0, "info");
}

void ShowCase::ShowMessageNewSetup() {
  ToastNotification::Show(
      "You can go for the light theme, but feel free to spice up your messages too!");
}

void ShowCase::ShowCenterMsg() {
  ToastNotification::messageScreenPosition = MessageScreenPosition::Center;
  ToastNotification::Show(
      "Messages in the center are cool, but be careful with the opacity, it can get in the way");
}

void ShowCase::LeftBottomAndDark() {
  ToastNotification::messageScreenPosition = MessageScreenPosition::BottomRight;
  ToastNotification::darkTheme = true;
  ToastNotification::Show(
      "If the messages start talking back to you, it might be time for a coffee break XD");
}

void ShowCase::BackToHome() { engine::Engine::Current().sceneManager().LoadScene("ShowCase"); }

void ShowCase::GoToCustom() {
  engine::Engine::Current().sceneManager().LoadScene("CustomMessages");
}

namespace {

[[maybe_unused]] const bool kRegistered = [] {
  auto& registry = engine::ComponentRegistry::Global();
  registry.Register<ToastNotification>("ToastNotification")
      .Field("_messageTemplate", &ToastNotification::_messageTemplate)
      .Field("_showTimerRender", &ToastNotification::_showTimerRender)
      .Field("_darkTheme", &ToastNotification::_darkTheme)
      .Field("_minimumMessageTime", &ToastNotification::_minimumMessageTime)
      .Field("_margin", &ToastNotification::_margin)
      .Field("_stopOnOver", &ToastNotification::_stopOnOver)
      .Field("_hideOnClick", &ToastNotification::_hideOnClick)
      .Field("_messageScreenPosition", &ToastNotification::_messageScreenPosition)
      .Field("_timerDirection", &ToastNotification::_timerDirection);
  registry.Register<ToastNotificationMessage>("ToastNotificationMessage")
      .Field("messageTime", &ToastNotificationMessage::messageTime)
      .Field("timerRectTransform", &ToastNotificationMessage::timerRectTransform)
      .Field("leftToRight", &ToastNotificationMessage::leftToRight);
  registry.Register<ShowCase>("ShowCase");
  return true;
}();

}  // namespace
