// The engine's object lifecycle: creation, activation, destruction and memory release.

#include <algorithm>
#include <string>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/scene_manager.h"

namespace engine {
namespace {

// Level by level, with `out` serving as both result and queue: a root with children a and b, where
// a has child c, gives root, a, b, c. Indexing stays valid when push_back reallocates.
void CollectSubtree(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (std::size_t i = out.size() - 1; i < out.size(); ++i)
    for (GameObject* child : out[i]->children()) out.push_back(child);
}

// Depth first, parents before children, siblings in order.
void CollectPreorder(GameObject& root, std::vector<GameObject*>& out) {
  out.push_back(&root);
  for (GameObject* child : root.children()) CollectPreorder(*child, out);
}

}  // namespace

GameObject* Engine::NewObject(std::string name, int sceneHandle) {
  std::unique_ptr<GameObject> object(new GameObject(std::move(name)));
  GameObject* raw = object.get();
  raw->sceneHandle_ = sceneHandle;
  // The object's slot in objects_, which lets Teardown remove it without a search.
  raw->storeIndex_ = objects_.size();
  raw->activeInHierarchy_ = true;
  objects_.push_back(std::move(object));
  scenes_->AddRoot(sceneHandle, raw);
  return raw;
}

void Engine::AttachComponent(GameObject& object, std::unique_ptr<Component> component) {
  Component* raw = component.get();
  raw->gameObject_ = &object;
  object.components_.push_back(std::move(component));
  updates_.added.push_back(raw);
  fixedUpdates_.added.push_back(raw);
  if (!LifecycleSuppressed()) Sync(*raw);
}

// Compares the flags with the callbacks already made and delivers what is due, so repeated calls
// are harmless. Each flag is set before its callback, because a handler can re-enter Sync through
// SetActive and would otherwise get the same callback twice.
void Engine::Sync(Component& c) {
  if (LifecycleSuppressed() || !c.IsAlive() || !c.gameObject_) return;
  GameObject& o = *c.gameObject_;
  if (o.activeInHierarchy_ && !c.awoken_ && !c.dying_ && !o.dying_) {
    c.awoken_ = true;
    Invoke(c, &Component::Awake, "Awake");
    if (!c.IsAlive()) return;
  }
  // Evaluated after Awake, which may have changed the flags: an Awake that deactivates its own
  // object gets no OnEnable.
  bool want = c.awoken_ && c.enabled_ && o.activeInHierarchy_ && !o.dying_ && !c.dying_;
  if (want && !c.enableCalled_) {
    c.enableCalled_ = true;
    Invoke(c, &Component::OnEnable, "OnEnable");
    // OnEnable may have switched the component off again, hence the second look at enableCalled_.
    // startQueued_ keeps later re-enabling from queueing it twice.
    if (!c.started_ && !c.startQueued_ && c.enableCalled_) {
      c.startQueued_ = true;
      startQueue_.push_back(&c);
    }
  } else if (!want && c.enableCalled_) {
    c.enableCalled_ = false;
    Invoke(c, &Component::OnDisable, "OnDisable");
  }
}

// Updates the flags of the whole subtree first and runs callbacks second, so a handler that looks
// at another object in the tree sees its new state.
void Engine::RefreshActivation(GameObject& root) {
  std::vector<GameObject*> objects;
  CollectPreorder(root, objects);
  std::vector<char> was(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    GameObject* o = objects[i];
    was[i] = o->activeInHierarchy_;
    // Preorder guarantees the parent's value is already new here. With an inactive root, a child
    // whose own flag is true still becomes inactive.
    o->activeInHierarchy_ = o->activeSelf_ && (!o->parent_ || o->parent_->activeInHierarchy_);
  }
  for (std::size_t i = 0; i < objects.size(); ++i) {
    GameObject* o = objects[i];
    if (!o->IsAlive()) continue;
    bool deactivated = was[i] && !o->activeInHierarchy_;
    auto components = o->components_.size();
    std::vector<Component*> snapshot;
    snapshot.reserve(components);
    for (auto& c : o->components_) snapshot.push_back(c.get());
    for (Component* c : snapshot) {
      if (deactivated) c->StopAllRoutines();
      Sync(*c);
    }
  }
}

void Engine::SetSceneRecursive(GameObject& object, int sceneHandle) {
  object.sceneHandle_ = sceneHandle;
  for (GameObject* child : object.children_) SetSceneRecursive(*child, sceneHandle);
}

void Engine::QueueDestroy(Object* object) {
  if (!object || !object->IsAlive() || shuttingDown_) return;
  if (auto* go = dynamic_cast<GameObject*>(object)) {
    if (go->destroyQueued_) return;
    go->destroyQueued_ = true;
  } else if (auto* c = dynamic_cast<Component*>(object)) {
    if (c->destroyQueued_) return;
    c->destroyQueued_ = true;
  }
  destroyQueue_.push_back(object);
}

void Engine::RunDestroyQueue() {
  while (!destroyQueue_.empty()) {
    // Takes the batch out before running it: handlers that call Destroy fill a fresh queue, which
    // the outer loop drains in the next round.
    auto queue = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (Object* object : queue) {
      // An earlier entry may have torn this one down, for example a parent queued before its
      // child.
      if (!object->IsAlive()) continue;
      if (auto* go = dynamic_cast<GameObject*>(object)) {
        Teardown(*go);
      } else if (auto* c = dynamic_cast<Component*>(object)) {
        Teardown(*c);
      }
    }
  }
}

void Engine::Teardown(GameObject& root) {
  if (!root.IsAlive() || root.dying_) return;
  std::vector<GameObject*> objects;
  CollectPreorder(root, objects);
  // Marks the whole tree before any handler runs. That makes Sync below choose OnDisable, and
  // makes SetParent and AddComponent refuse these objects.
  for (GameObject* o : objects) o->dying_ = true;
  // OnDisable for everything that was enabled, then OnDestroy for everything that woke.
  for (GameObject* o : objects)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      c->StopAllRoutines();
      Sync(*c);
    }
  for (GameObject* o : objects)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->IsAlive() && c->awoken_ && !c->destroyedCalled_) {
        c->destroyedCalled_ = true;
        Invoke(*c, &Component::OnDestroy, "OnDestroy");
      }
    }
  // Children created under the dying tree by OnDestroy go with it.
  objects.clear();
  // Collected anew, since handlers may have changed the tree since the first walk.
  CollectSubtree(root, objects);
  for (GameObject* o : objects)
    for (auto& c : o->components_) {
      c->StopAllRoutines();
      Kill(*c);
    }
  DetachFromParent(root);
  for (GameObject* o : objects) {
    Kill(*o);
    o->activeInHierarchy_ = false;
    std::size_t index = o->storeIndex_;
    auto owned = std::move(objects_[index]);
    // Fills the hole with the last object: removing A from {A, B, C} puts C in slot 0, updates its
    // storeIndex_ to 0 and shortens the list to {C, B}.
    if (index + 1 != objects_.size()) {
      objects_[index] = std::move(objects_.back());
      objects_[index]->storeIndex_ = index;
    }
    objects_.pop_back();
    // Ownership moves here instead of ending, so raw pointers in the update, start and destroy
    // lists stay readable until CollectGarbage.
    deadObjects_.push_back(std::move(owned));
  }
}

// The dead root stays in its parent's children (or its scene's roots) until that list is next
// read or the frame's garbage is collected: removing each of many roots at once is linear so.
void Engine::DetachFromParent(GameObject& root) {
  if (GameObject* parent = root.parent_) {
    if (!parent->staleChildren_) staleChildren_.push_back(parent);
    parent->staleChildren_ = true;
    root.parent_ = nullptr;
  } else if (auto* scene = scenes_->Find(root.sceneHandle_)) {
    if (!scene->staleRoots) staleRoots_.push_back(scene->handle);
    scene->staleRoots = true;
  }
}

void Engine::Kill(Component& c) {
  c.MarkDead();
  c.dead_ = true;
  garbage_ = true;
}

void Engine::Kill(GameObject& o) {
  o.MarkDead();
  garbage_ = true;
}

void Engine::CompactLists() {
  // Parents listed here are alive or wait in deadObjects_, so their memory is still there.
  for (GameObject* parent : staleChildren_) parent->children();
  staleChildren_.clear();
  for (int handle : staleRoots_)
    if (const auto* scene = scenes_->Find(handle)) scene->Roots();
  staleRoots_.clear();
}

void Engine::Teardown(Component& c) {
  if (!c.IsAlive() || c.dying_) return;
  c.dying_ = true;
  c.StopAllRoutines();
  // With dying_ set, this delivers OnDisable if OnEnable had run, and so OnDisable comes before
  // OnDestroy.
  Sync(c);
  if (c.awoken_ && !c.destroyedCalled_) {
    c.destroyedCalled_ = true;
    Invoke(c, &Component::OnDestroy, "OnDestroy");
  }
  // Catches routines started by the OnDisable or OnDestroy handlers.
  c.StopAllRoutines();
  Kill(c);
  auto& list = c.gameObject_->components_;
  for (auto it = list.begin(); it != list.end(); ++it)
    if (it->get() == &c) {
      deadComponents_.push_back(std::move(*it));
      list.erase(it);
      break;
    }
}

void Engine::CollectGarbage() {
  if (!garbage_) return;
  garbage_ = false;
  // Everything up to the two clear() calls must come before them: the list clean-up reads flags
  // inside dead objects and components, whose memory those calls release.
  CompactLists();
  auto dead = [](const Component* c) { return c->dead_; };
  Compact(updates_, &Component::skipsUpdate_);
  Compact(fixedUpdates_, &Component::skipsFixedUpdate_);
  std::erase_if(updates_.added, dead);
  std::erase_if(fixedUpdates_.added, dead);
  std::erase_if(startQueue_, dead);
  std::erase_if(routines_, [](const auto& s) { return s->finished; });
  deadComponents_.clear();
  deadObjects_.clear();
}

}  // namespace engine
