#pragma once
// GameObject: a node of a scene: name, own active flag, active-in-hierarchy, parent and ordered
// children, components, the scene it belongs to. Objects are owned by the current Engine and
// handed out as raw pointers for the current frame or as Ref<GameObject> for longer.
// - Create puts a new active root object into the active scene.
// - Destroy (engine::Destroy) is deferred to the end of the frame; the whole subtree goes.
// - SetActive / SetParent run OnEnable/OnDisable/Awake as active-in-hierarchy changes; an object
//   becoming inactive stops the routines of its components.
// - Instantiate (engine::Instantiate) deep-copies an object with its children and components and
//   remaps references that point inside the copied tree to the copies.
// - Component queries return the first match in a fixed order: components in order of adding,
//   children depth first in sibling order.

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component.h"
#include "engine/object.h"
#include "engine/ref.h"
#include "engine/scene.h"

namespace engine {

class GameObject;
void DontDestroyOnLoad(GameObject* object);
GameObject* Instantiate(const GameObject* original, GameObject* parent);

class GameObject final : public Object {
 public:
  static GameObject* Create(std::string name = "New Game Object");
  // The first object active in the hierarchy with this name, in the order of
  // Engine::AllObjects; nullptr when none.
  static GameObject* Find(std::string_view name);
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool value);

  GameObject* parent() const { return parent_; }
  // Appends this object to `parent`'s children (nullptr: a root of its scene). Refused with an
  // error line when `parent` is this object or one of its descendants.
  void SetParent(GameObject* parent);
  const std::vector<GameObject*>& children() const {
    if (staleChildren_) DropDeadChildren();
    return children_;
  }
  int childCount() const { return static_cast<int>(children().size()); }
  GameObject* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  GameObject* root();
  // The child (direct) with this name, or a path "a/b/c" of names; nullptr when none.
  GameObject* FindChild(std::string_view path) const;

  Scene scene() const;

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component* AddComponent(std::unique_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (c->IsAlive())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (c->IsAlive())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Searches this object, then its descendants depth first. Inactive objects are skipped unless
  // includeInactive.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (GameObject* child : children())
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, includeInactive);
    return out;
  }
  // Searches this object, then its ancestors nearest first.
  template <class T>
  T* GetComponentInParent(bool includeInactive = false) const {
    for (const GameObject* o = this; o; o = o->parent_) {
      if (!includeInactive && !o->activeInHierarchy_) continue;
      if (auto* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Runs the handler for `name` on every component of this object that registered one (inactive
  // objects and disabled components included; no receiver needed). Returns how many ran.
  int SendMessage(std::string_view name);
  // The same on this object and every descendant.
  int BroadcastMessage(std::string_view name);

 private:
  friend class Engine;
  friend class SceneManager;
  friend void DontDestroyOnLoad(GameObject*);
  friend GameObject* Instantiate(const GameObject*, GameObject*);
  explicit GameObject(std::string name);
  void DropDeadChildren() const;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (c->IsAlive())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (GameObject* child : children()) child->CollectInChildren(out, includeInactive);
  }

  std::string name_;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyQueued_ = false;
  bool dying_ = false;
  GameObject* parent_ = nullptr;
  // Torn-down children stay listed until the list is next read (see Engine::DetachFromParent).
  mutable std::vector<GameObject*> children_;
  mutable bool staleChildren_ = false;
  std::vector<std::unique_ptr<Component>> components_;
  int sceneHandle_ = 0;
  std::size_t storeIndex_ = 0;
};

// Destroys a GameObject (with its subtree) or a Component at the end of the frame.
void Destroy(Object* object);
template <class T>
void Destroy(const Ref<T>& ref) {
  Destroy(ref.get());
}
// Keeps a root object (and its subtree) across single scene loads.
void DontDestroyOnLoad(GameObject* object);
inline void DontDestroyOnLoad(Component* component) {
  if (component && component->IsAlive()) DontDestroyOnLoad(&component->gameObject());
}
// A deep copy of `original` under `parent` (nullptr: a root of the active scene). The copy's
// name is the original's followed by "(Clone)". Answers nullptr for a dead original. All or
// nothing: when a component's copy or remap throws, no part of the copy is left and the error
// propagates to the caller.
GameObject* Instantiate(const GameObject* original, GameObject* parent = nullptr);

// Maps originals to their copies while Instantiate remaps references.
class ReferenceMap {
 public:
  virtual ~ReferenceMap() = default;
  virtual Object* Find(const Object* original) const = 0;
  template <class T>
  Ref<T> Remap(const Ref<T>& ref) const {
    T* target = ref.get();
    if (!target) return ref;
    Object* copy = Find(target);
    return copy ? Ref<T>(static_cast<T*>(copy)) : ref;
  }
};

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent(bool includeInactive) const {
  return gameObject_->GetComponentInParent<T>(includeInactive);
}

}  // namespace engine
