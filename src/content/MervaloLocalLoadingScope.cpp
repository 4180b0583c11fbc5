#include "content/MervaloLocalLoadingScope.h"

#include "engine/component_registry.h"
#include "engine/game_object.h"

namespace Mervalo::Client::RemoteContent {
namespace {
[[maybe_unused]] const bool kRegistered = [] {
  engine::ComponentRegistry::Global().Register<MervaloLocalLoadingScope>(
      MervaloLocalLoadingScope::kTypeName);
  return true;
}();
}  // namespace

MervaloLocalLoadingScope::MervaloLocalLoadingScope() { (void)kRegistered; }

void MervaloLocalLoadingScope::SetActive(const MervaloLocalLoadingScope* scope) {
  activeScopeId = scope ? scope->GetInstanceID() : 0;
}

void MervaloLocalLoadingScope::ClearActive(const MervaloLocalLoadingScope* scope) {
  if (scope == nullptr || scope->GetInstanceID() == activeScopeId) activeScopeId = 0;
}

MervaloLocalLoadingScope* MervaloLocalLoadingScope::FindOwner(const engine::GameObject* object) {
  for (const engine::GameObject* o = object; o != nullptr; o = o->parent())
    if (auto* scope = o->GetComponent<MervaloLocalLoadingScope>()) return scope;
  return nullptr;
}

}  // namespace Mervalo::Client::RemoteContent
