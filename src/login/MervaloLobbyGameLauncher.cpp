/*
 * Connects a button to the content service and, by polling each frame, shows one greeting when the
 * lobby has been entered.
 */
#include "login/MervaloLobbyGameLauncher.h"

#include "base/log.h"
#include "content/MervaloRemoteContentService.h"
#include "engine/component_registry.h"
#include "login/MervaloLoginFlow.h"
#include "login/ToastNotification.h"

namespace Mervalo::Client::UI {

void MervaloLobbyGameLauncher::Start() {
  if (!button) return;
  // The listener holds a reference it checks at each click, so a click after this component is
  // gone does nothing.
  engine::Ref<MervaloLobbyGameLauncher> self(this);
  button->onClick.AddListener([self] {
    if (auto* launcher = self.get()) launcher->Open();
  });
}

void MervaloLobbyGameLauncher::Update() {
  if (greeted_ || greeting.empty()) return;
  auto* flow = engine::FindFirstObjectByType<Mervalo::Client::Auth::MervaloLoginFlow>();
  // A scene without a login flow does not hold the greeting back; a flow that has not entered the
  // lobby is asked again next frame.
  if (flow && !flow->isLobbyEntered()) return;
  greeted_ = true;
  ToastNotification::Show(greeting, 4, "info");
}

void MervaloLobbyGameLauncher::Open() {
  platform::Log::Info("[MervaloLobbyGameLauncher] Opening " + sceneName);
  // Without a service the click is logged but opens nothing.
  if (auto* service = RemoteContent::MervaloRemoteContentService::Instance())
    service->OpenScene(sceneName, true);
}

namespace {
[[maybe_unused]] const bool kRegistered = [] {
  using L = MervaloLobbyGameLauncher;
  engine::ComponentRegistry::Global()
      .Register<L>(L::kTypeName)
      .Field("sceneName", &L::sceneName)
      .Field("button", &L::button)
      .Field("greeting", &L::greeting);
  return true;
}();
}  // namespace

}  // namespace Mervalo::Client::UI
