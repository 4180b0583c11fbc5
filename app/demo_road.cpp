#include "app/demo_road.h"

#include "base/log.h"
#include "engine/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "login/MervaloCustomKeyboardKey.h"
#include "login/MervaloLoginFlow.h"
#include "login/MervaloOtpLoginPanel.h"

namespace shell {
namespace {

using Mervalo::Client::Auth::MervaloLoginFlow;
using Mervalo::Client::Auth::MervaloOtpLoginPanel;

engine::GameObject* Shown(const char* name) {
  engine::GameObject* object = engine::GameObject::Find(name);
  return object && object->activeInHierarchy() ? object : nullptr;
}

// Taps a shown, interactable button by its object's name.
bool Tap(const char* name) {
  engine::GameObject* object = Shown(name);
  auto* button = object ? object->GetComponent<engine::ui::Button>() : nullptr;
  if (!button || !button->isActiveAndEnabled() || !button->IsInteractable()) return false;
  platform::Log::Info(std::string("[mervalo-shell] demo: tapping ") + name);
  button->Press();
  return true;
}

bool Select(const char* name) {
  engine::GameObject* object = Shown(name);
  auto* events = engine::ui::EventSystem::current();
  if (!object || !events) return false;
  events->SetSelectedGameObject(object);
  return true;
}

// Presses the key that types `value` on a shown keypad.
bool PressKey(const char* keypad, char value) {
  engine::GameObject* pad = Shown(keypad);
  if (!pad) return false;
  for (engine::GameObject* child : pad->children())
    if (child->name() == std::string(1, value))
      if (auto* key = child->GetComponent<Mervalo::Client::Auth::MervaloCustomKeyboardKey>()) {
        key->OnPointerDown(engine::ui::PointerEventData{});
        return true;
      }
  return false;
}

// The login flow has started (it has a status), is idle and shows the login screen.
bool LoginReady() {
  auto* flow = engine::FindFirstObjectByType<MervaloLoginFlow>();
  return flow && !flow->persistentStatusMessage().empty() && !flow->isBusy() && Shown("LoginRoot");
}

}  // namespace

DemoRoad::DemoRoad(Mode mode, std::string phoneNumber, const OtpCodeTap* codes)
    : mode_(mode), number_(std::move(phoneNumber)), codes_(codes) {}

void DemoRoad::Next(Stage stage, double now, double pause) {
  stage_ = stage;
  readyAt_ = now + pause;
  typed_ = 0;
}

void DemoRoad::TypeOn(const char* keypad, const std::string& text, Stage next, double now) {
  if (typed_ >= text.size()) return Next(next, now, 0.6);
  if (PressKey(keypad, text[typed_])) ++typed_;
  readyAt_ = now + 0.08;  // one key at a time, as a finger types
}

void DemoRoad::Step(double now) {
  if (stage_ == Stage::Done || now < readyAt_) return;
  // The lobby may open at any time (a restored session); the sign-in steps then end. It may also
  // close again (a saved session the backend refused): the road then signs in from the login
  // screen the flow shows, as a player would.
  if (stage_ < Stage::Lobby && Shown("LobbyRoot")) return Next(Stage::Lobby, now, 0);
  if (stage_ >= Stage::Lobby && stage_ < Stage::Done && !Shown("LobbyRoot") && LoginReady()) {
    platform::Log::Info("[mervalo-shell] demo: the login screen is back; signing in again");
    return Next(Stage::ChooseRoad, now, 1.2);
  }
  switch (stage_) {
    case Stage::SignIn:
      // The player reads the login screen for a moment first.
      if (LoginReady()) Next(Stage::ChooseRoad, now, 1.2);
      return;
    case Stage::ChooseRoad:
      if (mode_ == Mode::Phone) return Next(Stage::SelectNumber, now, 0);
      if (Tap("GuestButton")) Next(Stage::Lobby, now, 0);
      return;
    case Stage::SelectNumber:
      if (Select("MobileInput")) Next(Stage::TypeNumber, now, 0.6);
      return;
    case Stage::TypeNumber:
      return TypeOn("MobileKeypad", number_, Stage::SendCode, now);
    case Stage::SendCode:
      if (Tap("SendOtpButton")) Next(Stage::SelectCode, now, 0.3);
      return;
    case Stage::SelectCode:
      if (!codes_ || codes_->latestCode().empty() || !Shown("VerificationCard")) return;
      code_ = codes_->latestCode();
      if (Select("OtpInput")) Next(Stage::TypeCode, now, 0.8);
      return;
    case Stage::TypeCode:
      return TypeOn("OtpKeypad", code_, Stage::Verify, now);
    case Stage::Verify:
      if (Tap("VerifyOtpButton")) Next(Stage::Lobby, now, 0);
      return;
    case Stage::Lobby:
      // The player looks around while the greeting toast passes.
      if (Shown("LobbyRoot") && Shown("PlayButton")) Next(Stage::OpenReferral, now, 5.5);
      return;
    case Stage::OpenReferral:
      if (Tap("ReferButton")) Next(Stage::CloseReferral, now, 1.5);
      return;
    case Stage::CloseReferral:
      if (Tap("CloseReferral") || !Shown("ReferralPanel")) Next(Stage::Play, now, 0.8);
      return;
    case Stage::Play:
      if (Tap("PlayButton")) Next(Stage::Done, now, 0);
      return;
    case Stage::Done:
      return;
  }
}

}  // namespace shell
