#include "app/screen_state.h"

#include "bootstrap/MervaloRemoteBootstrap.h"
#include "content/MervaloRemoteLoadingUi.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/text.h"
#include "login/MervaloOtpLoginPanel.h"
#include "login/MervaloReferralCodePanel.h"
#include "login/ToastNotification.h"
#include "login/ToastNotificationMessage.h"

namespace shell {
namespace {

bool Shows(const char* objectName) {
  const engine::GameObject* object = engine::GameObject::Find(objectName);
  return object && object->activeInHierarchy();
}

template <class T>
bool AnyActive() {
  for (T* component : engine::FindObjectsByType<T>())
    if (component->isActiveAndEnabled()) return true;
  return false;
}

void Add(std::string& name, const std::string& part) {
  if (!name.empty()) name += '+';
  name += part;
}

}  // namespace

std::string ScreenStateName() {
  std::string name;
  using Mervalo::Client::RemoteContent::MervaloRemoteBootstrap;
  using Mervalo::Client::RemoteContent::MervaloRemoteLoadingUi;
  if (Shows("LobbyRoot")) {
    Add(name, "lobby");
  } else if (Shows("LoginRoot")) {
    Add(name, "login");
  }
  if (Shows("CardTableRoot")) {
    Add(name, "card-table");
    if (const engine::GameObject* o = engine::GameObject::Find("ResultLabel"))
      if (auto* text = o->GetComponent<engine::ui::Text>(); text && !text->text.empty())
        Add(name, "dealt");
  }
  // The phone panel's registration card is part of the login screen; the code card is a panel.
  for (auto* panel : engine::FindObjectsByType<Mervalo::Client::Auth::MervaloOtpLoginPanel>())
    if (panel->isActiveAndEnabled() &&
        (!panel->verificationCard || panel->verificationCard->activeInHierarchy())) {
      Add(name, "otp-panel");
      break;
    }
  if (Shows("MobileKeypad") || Shows("OtpKeypad")) Add(name, "keypad");
  if (AnyActive<Mervalo::Client::UI::MervaloReferralCodePanel>()) Add(name, "referral-panel");
  auto* boot = engine::FindFirstObjectByType<MervaloRemoteBootstrap>();
  if (Shows("LoadingRoot")) {
    if (boot && boot->bootstrapBlocked()) {
      Add(name, "blocked");
    } else {
      std::string percent;
      if (const engine::GameObject* o = engine::GameObject::Find("PercentText"))
        if (auto* text = o->GetComponent<engine::ui::Text>())
          for (char c : text->text)
            if (c >= '0' && c <= '9') percent += c;
      // In quarters, so a moving bar still settles into a few states.
      const int quarter = percent.empty() || percent.size() > 3 ? -1 : std::stoi(percent) / 25 * 25;
      Add(name, quarter < 0 ? "loading" : "loading-" + std::to_string(quarter));
    }
  }
  if (Shows("UpdatePopup")) Add(name, "update-popup");
  if (Shows("SplashVideoCanvas")) Add(name, "splash");
  // A toast counts once it has faded in, so its shot shows it whole.
  if (AnyActive<ToastNotificationMessage>()) {
    const engine::GameObject* root = ToastNotification::Root();
    const auto* group = root ? root->GetComponent<engine::ui::CanvasGroup>() : nullptr;
    if (!group || group->alpha >= 0.99f) Add(name, "toast");
  }
  // The start screen under the boot's overlays is the loading screen without its bar.
  if (name.empty() && Shows("StartScreen")) name = "loading";
  return name.empty() ? "blank" : name;
}

}  // namespace shell
