// GameObject: hierarchy, activation requests, component queries and messages. The lifecycle
// work itself is the engine's (lifecycle.cpp).

#include <algorithm>
#include <string>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace engine {
namespace {

void CollectPreorder(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (GameObject* child : root.children()) CollectPreorder(*child, out);
}

}  // namespace

GameObject::GameObject(std::string name) : name_(std::move(name)) {}

// Const because children() calls it on read: teardown leaves dead entries in the mutable list, and
// the first read afterwards erases them and clears the flag.
void GameObject::DropDeadChildren() const {
  std::erase_if(children_, [](const GameObject* child) { return !child->IsAlive(); });
  staleChildren_ = false;
}
GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name) {
  Engine& engine = Engine::Current();
  return engine.NewObject(std::move(name), engine.scenes_->SceneForNewObjects());
}

GameObject* GameObject::Find(std::string_view name) {
  for (GameObject* o : Engine::Current().AllObjects(false))
    if (o->name_ == name) return o;
  return nullptr;
}

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  if (!IsAlive()) return;
  Engine::Current().RefreshActivation(*this);
}

void GameObject::SetParent(GameObject* parent) {
  if (parent == parent_ || !IsAlive()) return;
  // During OnDisable and OnDestroy a dying object still counts as alive, so the IsAlive test above
  // does not catch it.
  if (dying_) {
    platform::Log::Error("Cannot move '" + name_ + "' while it is being destroyed.");
    return;
  }
  Engine& engine = Engine::Current();
  if (parent) {
    if (!parent->IsAlive() || parent->dying_) {
      platform::Log::Error("Cannot set a destroyed object as the parent of '" + name_ + "'.");
      return;
    }
    // Climbs from the new parent to its root. Meeting this object on the way would mean a cycle,
    // on which root() and the recursive tree walks would not end.
    for (GameObject* p = parent; p; p = p->parent_)
      if (p == this) {
        platform::Log::Error("Cannot make '" + name_ + "' a child of itself or its descendant.");
        return;
      }
  }
  if (parent_) {
    auto& siblings = parent_->children_;
    // Searches from the back, where the latest children sit. std::next(it).base() turns the
    // reverse iterator into a forward one on the same element: with {a, b, c} and `it` on b,
    // it.base() is c and std::next(it).base() is b.
    auto it = std::find(siblings.rbegin(), siblings.rend(), this);
    if (it != siblings.rend()) siblings.erase(std::next(it).base());
  } else {
    engine.scenes_->RemoveRoot(sceneHandle_, this);
  }
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(this);
    if (parent->sceneHandle_ != sceneHandle_) engine.SetSceneRecursive(*this, parent->sceneHandle_);
  } else {
    engine.scenes_->AddRoot(sceneHandle_, this);
  }
  // Comes last because it can run Awake, OnEnable or OnDisable, and those handlers must find the
  // parent, sibling list and scene already updated.
  engine.RefreshActivation(*this);
}

// childCount() reads through children(), which drops dead entries, so the checked index fits
// children_ directly.
GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)];
}

namespace {
// Gives the live, editable list that holds `o`, purged of dead entries first so positions count
// living siblings. A root uses its scene's list; nullptr means the scene was not found.
std::vector<GameObject*>* SiblingList(GameObject& o, std::vector<GameObject*>* parentChildren) {
  if (parentChildren) {
    o.parent()->children();  // drops torn-down siblings
    return parentChildren;
  }
  auto* scene = Engine::Current().sceneManager().Find(o.scene().handle());
  if (!scene) return nullptr;
  scene->Roots();
  return &scene->roots;
}
}  // namespace

int GameObject::GetSiblingIndex() const {
  auto* list = SiblingList(const_cast<GameObject&>(*this), parent_ ? &parent_->children_ : nullptr);
  if (!list) return 0;
  auto it = std::find(list->begin(), list->end(), this);
  return it == list->end() ? 0 : static_cast<int>(it - list->begin());
}

void GameObject::SetSiblingIndex(int index) {
  auto* list = SiblingList(*this, parent_ ? &parent_->children_ : nullptr);
  if (!list) return;
  auto it = std::find(list->begin(), list->end(), this);
  if (it == list->end()) return;
  list->erase(it);
  // Clamped after the erase, so `index` is the final position and size() means the end. In {a, b,
  // c, d}, moving a to 2 gives {b, c, a, d}; moving it to 9 clamps to 3 and gives {b, c, d, a}.
  index = std::clamp(index, 0, static_cast<int>(list->size()));
  list->insert(list->begin() + index, this);
}

void GameObject::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

GameObject* GameObject::root() {
  GameObject* o = this;
  while (o->parent_) o = o->parent_;
  return o;
}

// Takes one name per round: "a/b" looks for a, then for b under it. The first living match is
// final, so if two children are named a and just the second has a b, the answer is nullptr. A
// trailing slash is ignored.
GameObject* GameObject::FindChild(std::string_view path) const {
  const GameObject* current = this;
  while (!path.empty() && current) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const GameObject* next = nullptr;
    for (GameObject* child : current->children_)
      if (child->IsAlive() && child->name_ == part) {
        next = child;
        break;
      }
    current = next;
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  // An empty path never leaves this object and answers nullptr, as a failed step does.
  return current == this ? nullptr : const_cast<GameObject*>(current);
}

Scene GameObject::scene() const { return Scene(IsAlive() ? sceneHandle_ : 0); }

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  if (!component) return nullptr;
  if (!IsAlive() || dying_) {
    platform::Log::Error("Cannot add a component to the destroyed object '" + name_ + "'.");
    return nullptr;
  }
  Component* raw = component.get();
  // Unless the lifecycle is suppressed, Awake and OnEnable may run inside this call, before the
  // caller gets the pointer.
  Engine::Current().AttachComponent(*this, std::move(component));
  return raw;
}

int GameObject::SendMessage(std::string_view name) {
  // Handlers may add or remove components, which would invalidate iteration over components_.
  // Removed ones keep their memory until garbage collection, so the IsAlive test below can still
  // read them.
  std::vector<Component*> snapshot;
  for (auto& c : components_) snapshot.push_back(c.get());
  int count = 0;
  for (Component* c : snapshot)
    if (c->IsAlive() && c->ReceiveMessage(name)) ++count;
  return count;
}

int GameObject::BroadcastMessage(std::string_view name) {
  std::vector<GameObject*> objects;
  // The receivers are fixed before the first handler runs: objects added by a handler are not
  // visited, and those torn down meanwhile are skipped.
  CollectPreorder(*this, objects);
  int count = 0;
  for (GameObject* o : objects)
    if (o->IsAlive()) count += o->SendMessage(name);
  return count;
}

void Destroy(Object* object) {
  if (Engine* engine = Engine::TryCurrent()) engine->QueueDestroy(object);
}

void DontDestroyOnLoad(GameObject* object) {
  if (!object || !object->IsAlive()) return;
  if (object->parent_) {
    platform::Log::Warning(
        "DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  Engine& engine = Engine::Current();
  int ddol = engine.scenes_->DontDestroyOnLoadScene().handle();
  if (object->sceneHandle_ == ddol) return;
  // Must precede SetSceneRecursive, which overwrites the handle that tells which root list to
  // leave.
  engine.scenes_->RemoveRoot(object->sceneHandle_, object);
  engine.SetSceneRecursive(*object, ddol);
  engine.scenes_->AddRoot(ddol, object);
}

}  // namespace engine
