#pragma once
// Marks a part of a scene (for example the button whose game is loading): a loading overlay whose
// root lies inside a scope shows only while that scope is the active one. One scope is active at
// a time, kept by instance id; the downloaded game code switches it. A scope destroyed while
// active stays recorded until SetActive or ClearActive changes it.

#include <cstdint>

#include "engine/component.h"

namespace Mervalo::Client::RemoteContent {

class MervaloLocalLoadingScope final : public engine::Component {
 public:
  static constexpr const char* kTypeName = "Mervalo.Client.RemoteContent.MervaloLocalLoadingScope";
  MervaloLocalLoadingScope();
  std::string_view TypeName() const override { return kTypeName; }

  bool IsActive() const { return activeScopeId == GetInstanceID(); }
  static void SetActive(const MervaloLocalLoadingScope* scope);
  // Clears the active scope when `scope` is none or is the active one.
  static void ClearActive(const MervaloLocalLoadingScope* scope);
  // The first scope on the object or its ancestors, nearest first.
  static MervaloLocalLoadingScope* FindOwner(const engine::GameObject* object);

  static inline std::int64_t activeScopeId = 0;
};

}  // namespace Mervalo::Client::RemoteContent
