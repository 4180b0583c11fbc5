// Instantiate: deep copies of object trees.

#include <string>
#include <unordered_map>

#include "base/log.h"
#include "engine/component_registry.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace engine {
namespace {

class CopyMap final : public ReferenceMap {
 public:
  std::unordered_map<const Object*, Object*> copies;
  // nullptr marks a target outside the copied tree; Remap then keeps the reference to the
  // original.
  Object* Find(const Object* original) const override {
    auto it = copies.find(original);
    return it == copies.end() ? nullptr : it->second;
  }
};

}  // namespace

// Works in three steps: copy the tree, remap references once every copy exists, then wake the
// result. Remapping earlier would miss targets that are copied later, such as a parent's reference
// to its child.
GameObject* Instantiate(const GameObject* original, GameObject* parent) {
  if (!original || !original->IsAlive()) return nullptr;
  Engine& engine = Engine::Current();
  if (parent && (!parent->IsAlive() || parent->dying_)) {
    platform::Log::Error("Cannot instantiate under a destroyed object.");
    return nullptr;
  }
  int scene = parent ? parent->sceneHandle_ : engine.scenes_->SceneForNewObjects();
  CopyMap map;
  std::vector<std::pair<Component*, const Component*>> cloned;
  std::vector<GameObject*> created;

  auto copyTree = [&](auto& self, const GameObject& source, GameObject* copyParent) -> GameObject* {
    GameObject* copy = engine.NewObject(source.name_, scene);
    created.push_back(copy);
    copy->activeSelf_ = source.activeSelf_;
    map.copies[&source] = copy;
    for (const auto& component : source.components_) {
      if (!component->IsAlive()) continue;
      const Component& sourceComponent = *component;
      std::unique_ptr<Component> clone = sourceComponent.Clone();
      // The component's own Clone comes first; the registry's clone function for its dynamic type
      // is the fallback.
      if (!clone)
        if (const auto* info = ComponentRegistry::Global().FindByType(typeid(sourceComponent)))
          if (info->clone) clone = info->clone(*component);
      if (!clone) {
        platform::Log::Error(std::string(component->TypeName()) +
                             " cannot be copied; left out of the copy of '" + source.name_ + "'.");
        continue;
      }
      Component* raw = clone.get();
      map.copies[component.get()] = raw;
      engine.AttachComponent(*copy, std::move(clone));
      cloned.emplace_back(raw, component.get());
    }
    // NewObject made the copy a scene root; this moves it under its copied parent, before its own
    // children are copied.
    if (copyParent) copy->SetParent(copyParent);
    for (const GameObject* child : source.children())
      if (child->IsAlive()) self(self, *child, copy);
    return copy;
  };

  // All or nothing: a copy or remap that throws leaves no part of the copy behind (nothing of it
  // has woken yet) and the error goes to the caller.
  GameObject* root = nullptr;
  {
    // While this is in scope, Sync returns at once, so attaching and parenting run no Awake or
    // OnEnable on components whose references still point at the originals.
    Engine::SuppressLifecycle suppress(engine);
    try {
      root = copyTree(copyTree, *original, nullptr);
      root->name_ += "(Clone)";
      // Attached after the whole copy is built. `parent` may lie inside `original`, and linking
      // the copy there earlier would let the walk reach its own output.
      if (parent) root->SetParent(parent);
      for (auto& [copy, source] : cloned) {
        const Component& copied = *copy;
        if (const auto* info = ComponentRegistry::Global().FindByType(typeid(copied)))
          for (const auto& field : info->fields)
            if (field.remap) field.remap(*copy, map);
        copy->RemapReferences(map);
      }
    } catch (...) {
      // Tearing down the first object takes everything linked below it, which the IsAlive test
      // then skips. A copy whose component threw before SetParent is still a separate root and is
      // torn down by itself.
      for (GameObject* object : created)
        if (object->IsAlive()) engine.Teardown(*object);
      throw;
    }
  }
  // Runs after suppression has ended: settles active-in-hierarchy for the tree and delivers the
  // Awake and OnEnable calls held back above.
  engine.RefreshActivation(*root);
  return root;
}

}  // namespace engine
